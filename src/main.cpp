#include "core/update/update.hpp"
#include "framework/platform/qt/message_dialog.hpp"
#include "framework/platform/qt/qt_platform.hpp"
#include "src/devtools/runner.hpp"
#include "src/devtools/slots.hpp"
#include "src/guides/guides.hpp"
#include "src/quick_note/quick_note.hpp"
#include "src/workspace/startup.hpp"

#include <cstdlib>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

// Large pastes and imports build hundreds of megabytes of small blocks, and on
// virtual machines the first touch of each fresh 4 KB page costs more than
// building what goes in it. The allocator backs its heap with 2 MB pages when
// asked through the environment, which it reads only at start (before main,
// so asking from here is too late), and the program starts itself again once
// with the request added. A setting the user made is kept; a failed start
// again goes on as it is.
// The variable is a list of entries joined by ':'. The request is one entry;
// a value holding the setting's name is the user's own choice.
#ifdef VELTO_MIMALLOC
constexpr const char* LARGE_PAGES_VARIABLE = "MIMALLOC_LARGE_OS_PAGES";
constexpr std::string_view LARGE_PAGES_REQUEST = "1";
constexpr std::string_view LARGE_PAGES_SETTING = "";  // the variable holds nothing else: any value
#else
constexpr const char* LARGE_PAGES_VARIABLE = "GLIBC_TUNABLES";
constexpr std::string_view LARGE_PAGES_REQUEST = "glibc.malloc.hugetlb=1";
constexpr std::string_view LARGE_PAGES_SETTING = "glibc.malloc.hugetlb";
#endif

// Where `entry` stands in `value` as a whole entry of the list.
std::size_t find_entry(std::string_view value, std::string_view entry) {
    for (std::size_t at = value.find(entry); at != std::string_view::npos; at = value.find(entry, at + 1)) {
        const std::size_t end = at + entry.size();
        if ((at == 0 || value[at - 1] == ':') && (end == value.size() || value[end] == ':')) return at;
    }
    return std::string_view::npos;
}

void restart_with_large_pages(char** argv) {
    const char* current = std::getenv(LARGE_PAGES_VARIABLE);
    std::string value = current ? current : "";
    if (auto at = find_entry(value, LARGE_PAGES_REQUEST); current && at != std::string::npos) {
        // Started again: the allocator has read the request, and the programs
        // this one runs (a browser for a link, a thumbnailer) do not inherit it.
        std::size_t from = at, to = at + LARGE_PAGES_REQUEST.size();
        if (from > 0) --from;
        else if (to < value.size()) ++to;
        value.erase(from, to - from);
        if (value.empty()) ::unsetenv(LARGE_PAGES_VARIABLE);
        else ::setenv(LARGE_PAGES_VARIABLE, value.c_str(), 1);
        return;
    }
    if (current && value.find(LARGE_PAGES_SETTING) != std::string::npos) return;
    value = value.empty() ? std::string(LARGE_PAGES_REQUEST) : value + ":" + std::string(LARGE_PAGES_REQUEST);
    if (::setenv(LARGE_PAGES_VARIABLE, value.c_str(), 1) != 0) return;
    // Started by its own path, so the process keeps its name (one started
    // through the /proc link is called "exe").
    std::string self(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
    self.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    ::execv(self.empty() ? "/proc/self/exe" : self.c_str(), argv);
}

}  // namespace

int main(int argc, char** argv) {
    restart_with_large_pages(argv);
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
