#include "src/devtools/slots.hpp"

#include <mutex>
#include <utility>

namespace velto::devtools {

namespace {

struct PathSlot {
    std::mutex mutex;
    std::optional<std::vector<std::filesystem::path>> paths;
};

struct ClipboardSlot {
    std::mutex mutex;
    std::optional<ScriptedClipboard> content;
};

PathSlot& queued_paths() {
    static PathSlot slot;
    return slot;
}

ClipboardSlot& clipboard_slot() {
    static ClipboardSlot slot;
    return slot;
}

}  // namespace

std::atomic<std::uint64_t>& editor_render_nanos() {
    static std::atomic<std::uint64_t> nanos{0};
    return nanos;
}

std::optional<std::vector<std::filesystem::path>> take_queued_path() {
    auto& slot = queued_paths();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.paths, std::nullopt);
}

void queue_paths(std::vector<std::filesystem::path> paths) {
    auto& slot = queued_paths();
    std::lock_guard lock(slot.mutex);
    slot.paths = std::move(paths);
}

std::optional<ScriptedClipboard> scripted_clipboard() {
    auto& slot = clipboard_slot();
    std::lock_guard lock(slot.mutex);
    return slot.content;
}

ScriptedClipboard merge_clipboard(std::optional<ScriptedClipboard> previous, std::string_view kind,
                                  std::string content) {
    ScriptedClipboard next = previous.value_or(ScriptedClipboard{});
    if (kind == "html") next.html = std::move(content);
    else next.text = std::move(content);
    return next;
}

void fill_scripted_clipboard(std::string_view kind, std::string content) {
    auto& slot = clipboard_slot();
    std::lock_guard lock(slot.mutex);
    slot.content = merge_clipboard(std::move(slot.content), kind, std::move(content));
}

void clear_slots() {
    {
        auto& slot = queued_paths();
        std::lock_guard lock(slot.mutex);
        slot.paths.reset();
    }
    auto& slot = clipboard_slot();
    std::lock_guard lock(slot.mutex);
    slot.content.reset();
}

}  // namespace velto::devtools
