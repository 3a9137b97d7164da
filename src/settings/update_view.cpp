/*
 * Turns the updater's status into a settings row with an optional button, and into a small pill
 * for the states worth showing outside settings. update_view and pill_view only choose wording
 * from the status and the current language; the render functions read the status, build elements
 * from those views and attach the clicks. hash_update_pill feeds the same pill view into a key, so
 * it has to keep covering whatever the pill draws. Clicks go back to the updater, which changes
 * the status that the next render reads.
 */
#include <fmt/format.h>

#include "core/flags/flags.hpp"
#include "src/settings/settings.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "src/update/update.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::settings {

namespace {

using i18n::english;
// Takes the Chinese text first. The language is read at each call, so text already built does not
// follow a later switch.
std::string pick_text(std::string_view zh, std::string_view en) { return std::string(english() ? en : zh); }

// The id serves both as the element id and as the value the click handler compares. Both labels
// are kept because the language is known only at run time.
struct Button {
    std::string_view id;
    std::string_view zh;
    std::string_view en;
};
// Changing this id or the download one means changing the comparisons in render_update_section
// too. The install id is not compared there; it is what the final else handles.
constexpr Button CHECK{"update-check", "检查更新", "Check Now"};
constexpr Button DOWNLOAD{"update-download", "下载更新", "Download"};
constexpr Button INSTALL{"update-install", "重启以更新", "Restart to Update"};

// Sets the button id and label together. render_update_section tests only the id before it reads
// the label, so a view must have both or neither.
UpdateView with_button(std::string title, std::optional<std::string> detail, const Button& b) {
    return {std::move(title), std::move(detail), std::string(b.id), pick_text(b.zh, b.en)};
}

// Returns the chosen text unchanged; the capitals are those of the arguments.
std::string title_case(std::string_view zh, std::string_view en) { return pick_text(zh, en); }

// Acts on Ready and Available alone. Any other status falls through, which is what makes a click
// on the "Downloading…" pill harmless.
void click_status(const update::UpdateStatus& status, fw::App& app) {
    if (std::holds_alternative<update::Ready>(status)) update::launch_installer(app);
    else if (std::holds_alternative<update::Available>(status)) update::start_download(app);
}

}  // namespace

UpdateView update_view(const update::UpdateStatus& status) {
    const std::string software = title_case("软件更新", "Software update");
    // The lambda is compiled once for each status type, and if constexpr drops the branches that
    // do not apply, so s.manifest is needed only where it is used. The stated return type is
    // required because some branches return a braced list.
    return std::visit(
        [&](const auto& s) -> UpdateView {
            using S = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<S, update::Idle>) {
                return with_button(software, std::nullopt, CHECK);
            } else if constexpr (std::is_same_v<S, update::Unsupported>) {
                return with_button(software,
                                   pick_text("这个版本不能自动更新，请从网站下载新版本。",
                                             "This copy cannot update itself. Download new versions from the website."),
                                   CHECK);
            } else if constexpr (std::is_same_v<S, update::Checking>) {
                // Without a button, a second check cannot be started from this row while one is
                // running.
                return {title_case("正在检查更新…", "Checking for updates…"), std::nullopt, std::nullopt, std::nullopt};
            } else if constexpr (std::is_same_v<S, update::UpToDate>) {
                return with_button(title_case("已是最新版本", "velto.md is up to date"), std::nullopt, CHECK);
            } else if constexpr (std::is_same_v<S, update::Available>) {
                const auto& v = s.manifest.version;
                return with_button(
                    english() ? fmt::format("Version {} is available", v) : fmt::format("新版本 {} 可用", v),
                    std::nullopt, DOWNLOAD);
            } else if constexpr (std::is_same_v<S, update::Downloading>) {
                const auto& v = s.manifest.version;
                return {english() ? fmt::format("Downloading {}…", v) : fmt::format("正在下载 {}…", v), std::nullopt,
                        std::nullopt, std::nullopt};
            } else if constexpr (std::is_same_v<S, update::Ready>) {
                const auto& v = s.manifest.version;
                return with_button(english() ? fmt::format("{} is ready to install", v) : fmt::format("{} 已准备好", v),
                                   pick_text("重启后完成更新，打开的文档会先保存。",
                                             "velto.md restarts to finish; open documents are saved first."),
                                   INSTALL);
            } else if constexpr (std::is_same_v<S, update::InstallPending>) {
                const auto& v = s.manifest.version;
                return {
                    english() ? fmt::format("{} installs when velto.md quits", v) : fmt::format("{} 将在退出后安装", v),
                    std::nullopt, std::nullopt, std::nullopt};
            } else {
                // Catches whichever types are not named above and needs a message member. A new
                // status type without one fails to compile here; one that has it would be shown as
                // a failure until it gets its own branch. The check button doubles as the retry.
                return with_button(title_case("更新失败", "Update failed"), s.message, CHECK);
            }
        },
        status);
}

// Gives nothing for states that need no pill, such as Idle, Checking or a failure. The last field
// says whether the pill is clickable and must agree with click_status, so it is true for Available
// and Ready only. For Available with version 1.4.0 in English, the label is "Update" and the
// tooltip "Download velto.md 1.4.0".
std::optional<PillView> pill_view(const update::UpdateStatus& status) {
    const bool en = english();
    if (const auto* s = std::get_if<update::Available>(&status)) {
        const auto& v = s->manifest.version;
        return PillView{pick_text("更新", "Update"),
                        en ? fmt::format("Download velto.md {}", v) : fmt::format("下载 velto.md {}", v), true};
    }
    if (const auto* s = std::get_if<update::Downloading>(&status)) {
        const auto& v = s->manifest.version;
        return PillView{pick_text("正在下载…", "Downloading…"),
                        en ? fmt::format("Downloading {}…", v) : fmt::format("正在下载 {}…", v), false};
    }
    if (const auto* s = std::get_if<update::Ready>(&status)) {
        const auto& v = s->manifest.version;
        return PillView{pick_text("重启以更新", "Restart to Update"),
                        en ? fmt::format("Restart into {}; open documents are saved first", v)
                           : fmt::format("重启后更新到 {}，打开的文档会先保存", v),
                        true};
    }
    if (const auto* s = std::get_if<update::InstallPending>(&status)) {
        const auto& v = s->manifest.version;
        return PillView{
            pick_text("退出后更新", "Updates on quit"),
            en ? fmt::format("{} installs when velto.md quits", v) : fmt::format("velto.md 退出后安装 {}", v), false};
    }
    return std::nullopt;
}

fw::AnyElement render_update_section(fw::App& app) {
    const UpdateView view = update_view(update::current_status(app));
    // An empty element fills the control slot when the status offers no button.
    fw::AnyElement control = fw::into_any(fw::div());
    if (view.button_id) {
        // The handler gets its own copy of the id, since view is gone by the time of a click.
        const std::string id = *view.button_id;
        control = fw::into_any(
            button(id, *view.button_label).on_click([id](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                // Each operation looks at the status again, so a late click does nothing.
                if (id == "update-check") update::check_now(true, app);
                else if (id == "update-download") update::start_download(app);
                else update::launch_installer(app);
            }));
    }
    // Borrows the text from view, which lives until the row has been built.
    std::optional<std::string_view> detail;
    if (view.detail) detail = *view.detail;
    return fw::into_any(row(view.title, detail, std::move(control)).id("update-section"));
}

void hash_update_pill(fw::KeyHasher& h, fw::App& app) {
    // A click acts on the kind of status alone.
    const update::UpdateStatus status = update::current_status(app);
    // The tag alone would miss a new version of the same kind: going from Available 1.4.0 to
    // Available 1.5.0 leaves tag and label equal, and only the tooltip changes the hash.
    h.u64(update::tag(status));
    if (auto view = pill_view(status)) h.text(view->label).text(view->tooltip).flag(view->clickable);
}

// Anything drawn here that does not come from the label, tooltip or clickable flag must also be
// added to hash_update_pill, or a change in it would not alter the key.
std::optional<fw::AnyElement> render_update_pill(fw::App& app) {
    const update::UpdateStatus status = update::current_status(app);
    auto view = pill_view(status);
    if (!view) return std::nullopt;
    // The click handler is attached in every visible state and holds a copy of the status the pill
    // was drawn from.
    auto pill = fw::div()
                    .id("update-pill")
                    .flex_none()
                    .h(24)
                    .p_x(10)
                    .flex_row()
                    .items_center()
                    .rounded_full()
                    .text_size(12)
                    .line_height(16)
                    .font_weight(500)
                    .on_click([status](const fw::ClickEvent&, fw::Window&, fw::App& app) { click_status(status, app); })
                    .child(view->label);
    // The flag decides only the look: accent colour, hover style and pointer when clickable, muted
    // grey otherwise.
    if (view->clickable) {
        pill = pill_hover_style(
            std::move(pill).bg(ui::rgb_color(ui::ACCENT_COLOR)).text_color(fw::white()).cursor_pointer());
    } else {
        std::move(pill).bg(ui::black_alpha(0.045f)).text_color(ui::rgb_color(0x737477));
    }
    return fw::into_any(ui::Tooltip::attach(std::move(pill), view->tooltip, ui::TooltipPlacement::Below));
}

}  // namespace velto::settings
