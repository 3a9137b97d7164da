#include "framework/scene/scene.hpp"
