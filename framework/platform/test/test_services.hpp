#pragma once
// The test platform's desktop services: in-memory and inspectable. Dialogs
// wait until the test answers them; everything else is recorded.

#include <deque>

#include "framework/app/services.hpp"

namespace fw {

class TestServices : public PlatformServices {
public:
    std::optional<ClipboardItem> read_from_clipboard() override { return clipboard; }
    // An item without entries empties the clipboard, as on the real one.
    void write_to_clipboard(const ClipboardItem& item) override {
        if (refuse_clipboard_writes) return;
        clipboard = item.entries.empty() ? std::nullopt : std::optional<ClipboardItem>(item);
    }

    // Records addresses that pass the same check the real platform applies.
    std::expected<void, std::string> open_url(std::string_view url) override;
    std::expected<void, std::string> reveal_path(const std::filesystem::path& path) override;

    void prompt_for_paths(const PathPromptOptions& options, std::function<void(PathsAnswer)> answer) override;
    void prompt_for_new_path(const NewPathOptions& options, std::function<void(NewPathAnswer)> answer) override;

    std::vector<Display> displays() override { return display_list; }

    void set_menus(const std::vector<Menu>& list, std::function<void(ActionId)> chosen) override;

    void show_notification(const Notification& notification, std::function<void(NotificationAnswer)> done) override;

    void hide_other_apps() override { ++hide_other_apps_requests; }
    void unhide_other_apps() override { ++unhide_other_apps_requests; }

    // --- what tests look at and drive ---
    std::optional<ClipboardItem> clipboard;
    // On: writes leave the clipboard as it was, as when another program holds it.
    bool refuse_clipboard_writes = false;
    std::vector<std::string> opened_urls;
    std::vector<std::filesystem::path> revealed_paths;
    // One 1920 x 1080 display at the origin, work area without a 32 px panel.
    std::vector<Display> display_list{Display{0, "test-0", {{0, 0}, {1920, 1080}}, {{0, 32}, {1920, 1048}}, 1.f, true}};
    std::vector<Menu> menus;
    std::vector<Notification> notifications;
    // Off: notifications answer NOTIFICATIONS_UNAVAILABLE, as without a desktop service.
    bool notifications_available = true;
    int hide_other_apps_requests = 0;
    int unhide_other_apps_requests = 0;

    bool has_path_prompt() const { return !path_prompts_.empty(); }
    bool has_new_path_prompt() const { return !new_path_prompts_.empty(); }
    // The options of the oldest unanswered dialog.
    const PathPromptOptions* path_prompt() const;
    const NewPathOptions* new_path_prompt() const;
    // Answers the oldest unanswered dialog; false when none waits.
    bool answer_path_prompt(PathsAnswer answer);
    bool answer_new_path_prompt(NewPathAnswer answer);

    // The user picks the first action item with this label, or with this
    // action; false when the menu bar has none.
    bool choose_menu_item(std::string_view label);
    bool choose_menu_action(ActionId action);

private:
    bool choose(const std::function<bool(const MenuAction&)>& match);
    std::deque<std::pair<PathPromptOptions, std::function<void(PathsAnswer)>>> path_prompts_;
    std::deque<std::pair<NewPathOptions, std::function<void(NewPathAnswer)>>> new_path_prompts_;
    std::function<void(ActionId)> menu_chosen_;
    std::uint32_t next_notification_id_ = 1;
};

}  // namespace fw
