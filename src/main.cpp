#include "core/update/update.hpp"
#include "framework/platform/qt/qt_platform.hpp"
#include "src/devtools/runner.hpp"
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
    return velto::main::run_main([] { return fw::platform::qt::make_platform(); });
}
