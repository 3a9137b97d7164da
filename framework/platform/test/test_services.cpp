/*
 * Records what an app asks of the desktop and lets the test play the user's part. File dialogs
 * queue up with their callbacks until the test answers them, oldest first. Menus are stored with
 * one handler, which choosing an item calls. Notifications are answered before the call returns.
 */
#include "framework/platform/test/test_services.hpp"

namespace fw {

std::expected<void, std::string> TestServices::open_url(std::string_view url) {
    // A refused address returns the check's own error and is not recorded.
    if (auto ok = check_open_url(url); !ok) return ok;
    opened_urls.emplace_back(url);
    return {};
}

std::expected<void, std::string> TestServices::reveal_path(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::unexpected(std::string("不是绝对路径：") + path.string());
    revealed_paths.push_back(path);
    return {};
}

void TestServices::prompt_for_paths(const PathPromptOptions& options, std::function<void(PathsAnswer)> answer) {
    path_prompts_.emplace_back(options, std::move(answer));
}

void TestServices::prompt_for_new_path(const NewPathOptions& options, std::function<void(NewPathAnswer)> answer) {
    new_path_prompts_.emplace_back(options, std::move(answer));
}

const PathPromptOptions* TestServices::path_prompt() const {
    return path_prompts_.empty() ? nullptr : &path_prompts_.front().first;
}

const NewPathOptions* TestServices::new_path_prompt() const {
    return new_path_prompts_.empty() ? nullptr : &new_path_prompts_.front().first;
}

bool TestServices::answer_path_prompt(PathsAnswer answer) {
    if (path_prompts_.empty()) return false;
    // The callback is taken out and its entry removed before it is called, so a callback that
    // opens another dialog finds the answered one already gone.
    auto fn = std::move(path_prompts_.front().second);
    path_prompts_.pop_front();
    if (fn) fn(std::move(answer));
    return true;
}

bool TestServices::answer_new_path_prompt(NewPathAnswer answer) {
    if (new_path_prompts_.empty()) return false;
    auto fn = std::move(new_path_prompts_.front().second);
    new_path_prompts_.pop_front();
    if (fn) fn(std::move(answer));
    return true;
}

void TestServices::set_menus(const std::vector<Menu>& list, std::function<void(ActionId)> chosen) {
    menus = list;
    menu_chosen_ = std::move(chosen);
}

// Tries the direct items of each menu in order and stops at the first match. A match returns true
// even if no handler was set.
bool TestServices::choose(const std::function<bool(const MenuAction&)>& match) {
    for (const auto& menu : menus)
        for (const auto& item : menu.items)
            if (const auto* a = std::get_if<MenuAction>(&item); a && match(*a)) {
                // The handler may call set_menus and replace the list being walked, so the loop
                // must not go on after this call.
                if (menu_chosen_) menu_chosen_(a->action);
                return true;
            }
    return false;
}

bool TestServices::choose_menu_item(std::string_view label) {
    return choose([&](const MenuAction& a) { return a.label == label; });
}

bool TestServices::choose_menu_action(ActionId action) {
    return choose([&](const MenuAction& a) { return a.action == action; });
}

void TestServices::show_notification(const Notification& notification, std::function<void(NotificationAnswer)> done) {
    // Starts as the failure and is overwritten only when notifications are on. Ids count recorded
    // notifications: the first answers 1, the second 2, and a refused one uses up no number.
    NotificationAnswer answer = std::unexpected(std::string(NOTIFICATIONS_UNAVAILABLE));
    if (notifications_available) {
        notifications.push_back(notification);
        answer = next_notification_id_++;
    }
    if (done) done(std::move(answer));
}

}  // namespace fw
