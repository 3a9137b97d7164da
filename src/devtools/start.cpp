/*
 * Runs the script named by the environment variable KZV_SCRIPT, when there is one, by passing its
 * text to run_devtools_script. The runner also gets the function that saves and quits, and one
 * that tells whether a failed save is holding up the quit.
 */
#include <fmt/format.h>

#include <cstdio>
#include <cstdlib>

#include "core/utf8/utf8.hpp"
#include "src/devtools/runner.hpp"
#include "src/workspace/workspace.hpp"

namespace velto::devtools {

namespace {

// A failed save during the quit leaves its window's dialog up.
bool quit_held(fw::App& app) {
    for (const auto& ws : app::workspaces(app)) {
        const auto& confirm = ws.read(app).pending_confirm;
        if (confirm && std::holds_alternative<app::confirm::SaveFailed>(*confirm)) return true;
    }
    return false;
}

}  // namespace

void start_script(fw::Window& window, fw::App& app) {
    const char* path = std::getenv("KZV_SCRIPT");
    // An unset variable means an ordinary run, so nothing is reported.
    if (!path || !utf8::is_valid(path)) return;
    auto text = read_text_file(path);
    if (!text) {
        std::fprintf(stderr, "%s\n", fmt::format("devtools: cannot read {}", path).c_str());
        return;
    }
    run_devtools_script(std::move(*text), window.handle(), app, {app::save_all_and_quit, quit_held});
}

}  // namespace velto::devtools
