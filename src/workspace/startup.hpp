#pragma once
// The program's entry and start-up order. Later steps read what earlier
// ones installed, so the order in start_app is binding: every default key
// table is bound before the user's shortcuts are loaded, because loading
// captures the defaults from the keymap.

#include <expected>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "core/store/store.hpp"
#include "framework/app/app.hpp"
#include "framework/app/window.hpp"

namespace velto::main {

// What modules built later plug into start-up; each does nothing until set.
struct StartupHooks {
    // Installs the built-in guides into a new library folder.
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> install_guides;
    // Attaches the developer script runner to a new main window.
    std::function<void(fw::Window&, fw::App&)> start_script;
    std::function<void(fw::App&)> quick_note_init;
    // Tells why the program cannot start, before it ends: standard error is
    // not seen by a user who started it from the desktop.
    std::function<void(const std::string&)> show_fatal_error;
    // Default key tables of further contexts (the context tables of popovers
    // and dialogs), bound after "TextField", "Editor", "EditorRO" and
    // "Lightbox" and before the workspace's, all before the user's shortcuts
    // are loaded.
    std::vector<std::function<void(fw::App&)>> key_tables;
};
StartupHooks& startup_hooks();

// Step 1: the text system with the math fonts, and the asset loader that
// serves the embedded files and the formulas' SVGs.
void install_text_and_assets();
// Whether KZV_SCRIPT is present, even empty.
bool script_mode();

// Step 2 of start-up: "TextField", "Editor" and "EditorRO", "Lightbox", the
// hooks' tables, then the workspace's and the context-free bindings.
void bind_default_key_tables(fw::App& app);
// The launch callback. `library`, when given, is the library being opened
// meanwhile (its index read while the platform starts); else it opens here.
using OpeningLibrary = std::future<std::expected<store::Store, std::string>>;
void start_app(fw::App& app, bool script, OpeningLibrary library = {});
std::expected<fw::WindowHandle, std::string> open_main_window(fw::App& app, bool script);
void open_window_if_none(fw::App& app);
// The saved main-window size with each side at least 480, else 1280 × 800.
fw::Size main_window_size(const std::optional<std::array<float, 2>>& saved);

// Runs the application; returns the exit status.
int run_main(std::function<std::unique_ptr<fw::Platform>()> make_platform);

}  // namespace velto::main
