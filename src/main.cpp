#include "core/update/update.hpp"
#include "framework/platform/qt/message_dialog.hpp"
#include "framework/platform/qt/qt_platform.hpp"
#include "src/devtools/runner.hpp"
#include "src/devtools/slots.hpp"
#include "src/guides/guides.hpp"
#include "src/quick_note/quick_note.hpp"
#include "src/workspace/startup.hpp"

#ifdef VELTO_MIMALLOC
#include <mimalloc.h>
#endif

#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

#ifndef VELTO_MIMALLOC
// Large pastes and imports build hundreds of megabytes of small blocks, and on
// virtual machines the first touch of each fresh 4 KB page costs more than
// building what goes in it. The C library's allocator backs its heap with
// 2 MB pages when asked through its tunables, which it reads only at start,
// so the program starts itself again once with the request added. Any
// tunables the user set are kept; a failed start again goes on as it is.
void restart_with_large_pages(char** argv) {
    constexpr std::string_view REQUEST = "glibc.malloc.hugetlb=1";
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    std::string value = tunables ? tunables : "";
    if (auto at = value.find(REQUEST); at != std::string::npos) {
        // Started again: the allocator has read the request, and the programs
        // this one runs (a browser for a link, a thumbnailer) do not inherit it.
        std::size_t from = at, to = at + REQUEST.size();
        if (from > 0 && value[from - 1] == ':') --from;
        else if (to < value.size() && value[to] == ':') ++to;
        value.erase(from, to - from);
        if (value.empty()) ::unsetenv("GLIBC_TUNABLES");
        else ::setenv("GLIBC_TUNABLES", value.c_str(), 1);
        return;
    }
    if (value.find("glibc.malloc.hugetlb") != std::string::npos) return;
    value = value.empty() ? std::string(REQUEST) : value + ":" + std::string(REQUEST);
    if (::setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
    ::execv("/proc/self/exe", argv);
}
#endif

}  // namespace

int main(int argc, char** argv) {
#ifdef VELTO_MIMALLOC
    // Large pastes and imports touch hundreds of megabytes of fresh pages;
    // the allocator backs its segments with 2 MB pages where the system
    // offers them, as the restart below asks of the C library's.
    mi_option_enable(mi_option_large_os_pages);
#else
    restart_with_large_pages(argv);
#endif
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
