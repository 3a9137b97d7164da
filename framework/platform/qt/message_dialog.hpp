#pragma once
// A modal message with one button, for what must be said when no window of
// the program can say it (a start-up that cannot go on). Names no Qt type.

#include <string_view>

namespace fw::platform::qt {

// Returns once the user has dismissed it; at once on an offscreen display. Runs inside the platform's run,
// where the Qt application exists.
void show_error_dialog(std::string_view title, std::string_view text);

}  // namespace fw::platform::qt
