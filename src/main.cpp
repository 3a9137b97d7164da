#include "core/update/update.hpp"
#include "framework/platform/qt/message_dialog.hpp"
#include "framework/platform/qt/qt_platform.hpp"
#include "src/devtools/runner.hpp"
#include "src/devtools/slots.hpp"
#include "src/guides/guides.hpp"
#include "src/quick_note/quick_note.hpp"
#include "src/workspace/startup.hpp"

int main(int argc, char** argv) {
    // A restart that installs a downloaded update runs before anything else
    // and never opens the library.
    if (auto rc = velto::update::handle_apply_update(argc, argv)) return *rc;
    // A new, empty library gets the starter guides before it opens.
    velto::main::startup_hooks().install_guides = velto::guides::install_guides;
    velto::main::startup_hooks().quick_note_init = velto::quick_note::init;
    // KZV_SCRIPT drives each new main window through a developer script.
    velto::main::startup_hooks().start_script = velto::devtools::start_script;
    velto::main::startup_hooks().show_fatal_error = [](const std::string& text) {
        // A scripted run has no one to press the button.
        if (!velto::main::script_mode()) fw::platform::qt::show_error_dialog("velto.md", text);
    };
    return velto::main::run_main([] {
        auto platform = fw::platform::qt::make_platform();
        // A script's clipboard and dialog answers stand in for the desktop's.
        if (velto::main::script_mode()) platform = velto::devtools::with_scripted_services(std::move(platform));
        return platform;
    });
}
