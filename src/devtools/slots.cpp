/*
 * Two process-wide slots, one for queued dialog paths and one for clipboard content, let a script
 * answer in place of the desktop. Script steps fill them, and ScriptedServices looks in them
 * before it turns to the services it wraps. A path list is used up by the first dialog that asks,
 * while clipboard content stays and is copied at each read. ScriptedPlatform forwards its calls to
 * the wrapped platform, except that services() hands out its own ScriptedServices.
 */
#include "src/devtools/slots.hpp"

#include <mutex>
#include <utility>

namespace velto::devtools {

namespace {

struct PathSlot {
    std::mutex mutex;
    // Unset means nothing is queued; a set but empty list is an answer in itself.
    std::optional<std::vector<std::filesystem::path>> paths;
};

struct ClipboardSlot {
    std::mutex mutex;
    std::optional<ScriptedClipboard> content;
};

// The function-local static is built on the first call, which C++ makes thread-safe, so the slot
// does not depend on the initialization order of other statics.
PathSlot& queued_paths() {
    static PathSlot slot;
    return slot;
}

ClipboardSlot& clipboard_slot() {
    static ClipboardSlot slot;
    return slot;
}

}  // namespace

std::optional<std::vector<std::filesystem::path>> take_queued_path() {
    auto& slot = queued_paths();
    std::lock_guard lock(slot.mutex);
    // Moving out of an optional would leave it set with a moved-from list, and the next dialog
    // would take that as an empty answer; the exchange leaves it unset.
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
    // The copy is made before the lock is released, so the caller's strings are its own.
    return slot.content;
}

ScriptedClipboard merge_clipboard(std::optional<ScriptedClipboard> previous, std::string_view kind,
                                  std::string content) {
    // Starting from the previous content keeps the other part: text "a" followed by an html clip
    // gives both.
    ScriptedClipboard next = previous.value_or(ScriptedClipboard{});
    if (kind == "html") next.html = std::move(content);
    else next.text = std::move(content);
    return next;
}

void fill_scripted_clipboard(std::string_view kind, std::string content) {
    auto& slot = clipboard_slot();
    std::lock_guard lock(slot.mutex);
    // Reading, merging and storing under one lock keeps two fills from losing each other's part.
    // The moved-from content is overwritten in the same statement, so no reader sees it.
    slot.content = merge_clipboard(std::move(slot.content), kind, std::move(content));
}

void clear_slots() {
    {
        // The inner block releases the path lock before the clipboard lock is taken, so the two
        // are not held together and cannot deadlock.
        auto& slot = queued_paths();
        std::lock_guard lock(slot.mutex);
        slot.paths.reset();
    }
    auto& slot = clipboard_slot();
    std::lock_guard lock(slot.mutex);
    slot.content.reset();
}

std::optional<fw::ClipboardItem> ScriptedServices::read_from_clipboard() {
    auto scripted = scripted_clipboard();
    if (!scripted) return inner_.read_from_clipboard();
    // Once html is set it decides the kind of item; the text goes along with it, even when empty.
    if (scripted->html) return fw::ClipboardItem::from_html(std::move(scripted->text), std::move(*scripted->html));
    return fw::ClipboardItem::from_text(std::move(scripted->text));
}

void ScriptedServices::prompt_for_paths(const fw::PathPromptOptions& options,
                                        std::function<void(fw::PathsAnswer)> answer) {
    auto queued = take_queued_path();
    if (!queued) return inner_.prompt_for_paths(options, std::move(answer));
    // A queued answer is delivered before this call returns, so the callback must be ready to run
    // at once.
    answer(std::move(*queued));
}

void ScriptedServices::prompt_for_new_path(const fw::NewPathOptions& options,
                                           std::function<void(fw::NewPathAnswer)> answer) {
    auto queued = take_queued_path();
    if (!queued) return inner_.prompt_for_new_path(options, std::move(answer));
    // An unset path is the answer for a cancelled dialog. The empty check comes first because
    // front() on an empty list is undefined.
    if (queued->empty() || queued->front().empty()) return answer(std::optional<std::filesystem::path>());
    std::filesystem::path chosen = std::move(queued->front());
    // A folder is taken as the dialog's Save there: the suggested name in it.
    std::error_code ec;
    // With "/tmp/out" an existing folder and "Notes.md" suggested, the answer is
    // "/tmp/out/Notes.md"; filename() drops any folders in the suggestion. The error_code overload
    // gives false instead of throwing when the path cannot be examined.
    if (!options.suggested_name.empty() && std::filesystem::is_directory(chosen, ec))
        chosen /= std::filesystem::path(options.suggested_name).filename();
    answer(std::optional<std::filesystem::path>(std::move(chosen)));
}

namespace {

class ScriptedPlatform : public fw::Platform {
public:
    explicit ScriptedPlatform(std::unique_ptr<fw::Platform> inner)
        : inner_(std::move(inner)), services_(inner_->services()) {}
    void run(std::function<void()> launched) override { inner_->run(std::move(launched)); }
    void quit() override { inner_->quit(); }
    fw::Instant now() const override { return inner_->now(); }
    std::int64_t now_millis() const override { return inner_->now_millis(); }
    void schedule_wake(fw::Instant at) override { inner_->schedule_wake(at); }
    void set_wake_handler(std::function<void()> handler) override { inner_->set_wake_handler(std::move(handler)); }
    void post(std::function<void()> fn) override { inner_->post(std::move(fn)); }
    std::unique_ptr<fw::PlatformWindow> open_window(const fw::WindowOptions& options) override {
        return inner_->open_window(options);
    }
    fw::Appearance appearance() const override { return inner_->appearance(); }
    void activate() override { inner_->activate(); }
    void hide() override { inner_->hide(); }
    fw::PlatformServices& services() override { return services_; }

private:
    // Must stay declared before services_, which holds a reference into it: members are built in
    // this order and destroyed in reverse.
    std::unique_ptr<fw::Platform> inner_;
    ScriptedServices services_;
};

}  // namespace

std::unique_ptr<fw::Platform> with_scripted_services(std::unique_ptr<fw::Platform> inner) {
    return std::make_unique<ScriptedPlatform>(std::move(inner));
}

}  // namespace velto::devtools
