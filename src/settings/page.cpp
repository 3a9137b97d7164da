/*
 * Builds the settings page, its navigation list and the corner buttons from the host's state and
 * the installed preferences. render_settings picks the body by the section in SettingsState, while
 * render_settings_nav_block marks that same section in the list. Nothing drawn here is kept
 * between renders except the application icon, which is decoded once in the background and shared
 * by the process. Clicks go through the host's handle to the setters or to open_settings_section,
 * and their result appears when the page is rendered again.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <mutex>

#include "core/flags/flags.hpp"
#include "core/store/files.hpp"
#include "framework/assets/assets.hpp"
#include "src/settings/settings.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"
#include "core/i18n/i18n.hpp"

namespace velto::settings {

namespace {

constexpr std::uint32_t PAGE_SECONDARY_TEXT = 0x737477;
constexpr std::uint32_t SECTION_TITLE = 0x333739;
constexpr std::string_view APP_ICON_PATH = "branding/app-icon.png";
// Twice the 88 at which app_icon draws the image, which leaves two pixels per unit on a display
// with a scale of 2.
constexpr int APP_ICON_PIXELS = 176;
// Fills in the sentence in library_section and controls nothing else on this page.
constexpr int TRASH_DAYS = 30;

using i18n::english;
// Chosen at each call, so text follows a language change at the next render. It returns one of its
// arguments, not a copy, so those must outlive the use; string literals do.
std::string_view pick_view(std::string_view zh, std::string_view en) { return english() ? en : zh; }
fw::Hsla page_text_color() { return ui::rgb_color(ui::TEXT_COLOR); }

// A click listener that reaches the host through its handle.
fw::Listener<fw::ClickEvent> on_host(Host& host, std::function<void(Host&)> fn) {
    // The listener outlives this render, so it holds the handle and not the Host reference. The
    // answer whether the host was reached is dropped: there is nothing left to do for a click
    // without its host.
    return [ref = host.handle(), fn = std::move(fn)](const fw::ClickEvent&, fw::Window&, fw::App& app) {
        (void)ref(app, fn);
    };
}

struct NavEntryLook {
    std::string_view zh;
    std::string_view en;
    std::string_view icon;
    std::string_view debug;
};

// Indexed by the numeric value of SettingsSection, so the order here must follow the enum. The
// last column goes into element ids and is separate from the English title: the section titled
// Documents has Library there.
constexpr std::array<NavEntryLook, 5> SECTION_LOOKS = {{
    {"通用", "General", "view-settings", "General"},
    {"外观", "Appearance", "palette", "Appearance"},
    {"快捷键", "Shortcuts", "keyboard", "Shortcuts"},
    {"文档库", "Documents", "storage", "Library"},
    {"关于", "About", "info", "About"},
}};

// A byte outside the table reads as the last section.
const NavEntryLook& look_of(SettingsSection section) {
    // With five entries the index is capped at 4, so a value of 200 gives the About entry.
    return SECTION_LOOKS[std::min<std::size_t>(static_cast<std::size_t>(section), SECTION_LOOKS.size() - 1)];
}

// The order of the navigation list. The empty entry stands for the trash, which is a page of its
// own and not a settings section.
constexpr std::array<std::optional<SettingsSection>, 6> NAV_ENTRIES = {SettingsSection::General,
                                                                       SettingsSection::Appearance,
                                                                       SettingsSection::Shortcuts,
                                                                       SettingsSection::Library,
                                                                       std::nullopt,
                                                                       SettingsSection::About};

// ---- the application icon, decoded once off the UI thread ----

struct AppIcon {
    // Guards the fields below, which are used by both the render and the completion of the decode.
    std::mutex mutex;
    // Set at the first request and not cleared, so a failed decode is not tried again at each
    // render.
    bool started = false;
    bool done = false;
    // Also null while the decode is running; app_icon treats both cases alike and draws from the
    // path.
    std::shared_ptr<const fw::Bitmap> bitmap;  // null when decoding failed
};

AppIcon& APP_ICON() {
    // A local static is initialised once, even with several threads, and lasts until the program
    // ends, so the completion can use it without capturing anything.
    static AppIcon icon;
    return icon;
}

// An area-averaging reduction: every source pixel counts with the share of
// it that falls in the target pixel, so the small icon stays smooth.
fw::Bitmap scale_down(const fw::Bitmap& src, int w, int h) {
    // Four bytes per pixel, row by row. Both w and h must be above zero, as they are divisors
    // below. The cast comes first so that the product is computed in size_t rather than int.
    fw::Bitmap out{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 4)};
    // Source pixels per target pixel: reducing 264 to 176 gives 1.5.
    const double sx = static_cast<double>(src.width) / w;
    const double sy = static_cast<double>(src.height) / h;
    for (int y = 0; y < h; ++y) {
        const double y0 = y * sy, y1 = (y + 1) * sy;
        for (int x = 0; x < w; ++x) {
            // The stretch of the source that this target pixel covers. At a ratio of 1.5, target 1
            // covers 1.5 to 3, which is half of source pixel 1 and the whole of pixel 2.
            const double x0 = x * sx, x1 = (x + 1) * sx;
            double acc[4] = {0, 0, 0, 0}, total = 0;
            // Rounding the end up includes a pixel that is covered in part. The limit by the
            // source height stops a rounding error in y1 from reaching a row past the end; the
            // inner loop does the same for columns.
            for (int yy = static_cast<int>(y0); yy < std::min(src.height, static_cast<int>(std::ceil(y1))); ++yy) {
                const double wy = std::min<double>(yy + 1, y1) - std::max<double>(yy, y0);
                for (int xx = static_cast<int>(x0); xx < std::min(src.width, static_cast<int>(std::ceil(x1))); ++xx) {
                    const double wx = std::min<double>(xx + 1, x1) - std::max<double>(xx, x0);
                    const double weight = wx * wy;
                    const std::uint8_t* p = &src.rgba[(static_cast<std::size_t>(yy) * src.width + xx) * 4];
                    // Colour weighs by alpha, so transparent edges do not darken.
                    const double a = p[3] * weight;
                    acc[0] += p[0] * a;
                    acc[1] += p[1] * a;
                    acc[2] += p[2] * a;
                    acc[3] += a;
                    total += weight;
                }
            }
            std::uint8_t* q = &out.rgba[(static_cast<std::size_t>(y) * w + x) * 4];
            // Dividing by the summed alpha undoes the weighting. An opaque pixel with red 255
            // beside a fully transparent one of equal weight gives red 255 and not 128. With no
            // alpha at all there is no colour to recover, so 0 is stored.
            for (int c = 0; c < 3; ++c) q[c] = acc[3] > 0 ? static_cast<std::uint8_t>(acc[c] / acc[3] + 0.5) : 0;
            // Alpha is averaged over the covered area, transparent parts included: in the same
            // example (255 + 0) / 2 + 0.5 gives 128.
            q[3] = total > 0 ? static_cast<std::uint8_t>(acc[3] / total + 0.5) : 0;
        }
    }
    return out;
}

// Runs on the background task and returns null for each failure it detects: no asset, no decoder,
// a failed decode, or sizes that do not match the pixel data.
std::shared_ptr<const fw::Bitmap> decode_app_icon(fw::ImageDecoder decoder) {
    auto bytes = fw::assets::load(APP_ICON_PATH);
    if (!bytes || !decoder) return nullptr;
    auto decoded = decoder(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    // scale_down indexes the pixels from width and height without checking, so the buffer must
    // have exactly width * height * 4 bytes.
    if (!decoded || decoded->width <= 0 || decoded->height <= 0 ||
        decoded->rgba.size() != static_cast<std::size_t>(decoded->width) * decoded->height * 4)
        return nullptr;
    // An image that already fits is kept as it is and not enlarged.
    if (decoded->width <= APP_ICON_PIXELS && decoded->height <= APP_ICON_PIXELS)
        return std::make_shared<const fw::Bitmap>(std::move(*decoded));
    return std::make_shared<const fw::Bitmap>(scale_down(*decoded, APP_ICON_PIXELS, APP_ICON_PIXELS));
}

// Returns at once with whatever is ready. The first call starts the decode and draws from the
// path; when the decode ends, the windows are refreshed, and the render that follows finds the
// bitmap.
fw::AnyElement app_icon(fw::App& app) {
    AppIcon& icon = APP_ICON();
    std::shared_ptr<const fw::Bitmap> ready;
    {
        // Covers the check and the start together, so two callers cannot both start a decode. The
        // completion locks the same mutex, which is not recursive, so it has to run after this
        // block has ended.
        std::lock_guard lock(icon.mutex);
        if (!icon.started) {
            icon.started = true;
            // image_decoder() is evaluated here, on the calling thread, and the task works with
            // the captured result.
            app.background([decoder = fw::image_decoder()] { return decode_app_icon(decoder); },
                           [](std::shared_ptr<const fw::Bitmap> bitmap, fw::App& app) {
                               {
                                   std::lock_guard lock(APP_ICON().mutex);
                                   APP_ICON().bitmap = std::move(bitmap);
                                   APP_ICON().done = true;
                               }
                               // Outside the lock, so a render that follows from the refresh can
                               // take the mutex in app_icon.
                               for (const auto& w : app.windows())
                                   (void)w.update(app, [](fw::Window& win, fw::App&) { win.refresh(); });
                           })
                .detach();
        }
        // Copying the pointer under the lock lets the image be built without holding it.
        ready = icon.bitmap;
    }
    fw::Img image = ready ? fw::img(ready) : fw::img(std::filesystem::path(APP_ICON_PATH));
    return fw::into_any(ui::with_element_id(std::move(image).size(88), "settings-app-icon"));
}

// ---- sections ----

fw::Div column(float gap = 28) { return fw::div().w_full().flex_col().gap(gap); }

// The controls show the installed record. A click therefore moves a switch only after its write
// has succeeded and the page is drawn again; after a failed write it stays where it was.
fw::AnyElement general_section(Host& host, const Preferences& prefs) {
    // Each language is named in itself whatever language is in effect, so these do not go through
    // pick_view. The order is the one set_language expects: index 1 is English.
    static constexpr std::string_view LANGUAGES[] = {"简体中文", "English"};
    auto ref = host.handle();
    std::vector<fw::AnyElement> rows;
    rows.push_back(fw::into_any(
        row(pick_view("界面语言", "Interface language"), std::nullopt,
            fw::into_any(segmented("lang", LANGUAGES, prefs.english ? 1 : 0, [ref](std::size_t i, fw::App& app) {
                (void)ref(app, [i](Host& h) { set_language(h, i); });
            })))));
    rows.push_back(fw::into_any(
        row(pick_view("自动下载网络图片", "Download web images"),
            pick_view("关闭后不联网，网络图片显示为占位，点击单独加载。",
                      "When off the app stays offline; web images show a placeholder you can "
                      "click to load."),
            fw::into_any(toggle_switch("pref-remote", prefs.remote_images).on_click(on_host(host, [](Host& h) {
                toggle_remote_images(h);
            }))))));
    rows.push_back(fw::into_any(
        row(pick_view("自动检查更新", "Check for updates automatically"),
            pick_view("只读取一份版本信息，不发送任何数据；新版本由你决定何时下载安装。",
                      "Reads a version file and sends nothing about you; you decide when to download and install."),
            fw::into_any(toggle_switch("pref-update", prefs.auto_update).on_click(on_host(host, [](Host& h) {
                toggle_auto_update(h);
            }))))));
    return fw::into_any(column().child(section(std::nullopt, std::move(rows))));
}

// The reverse of the table in set_appearance. A value other than light and dark selects the first
// segment.
std::size_t appearance_index(std::string_view appearance) {
    if (appearance == "light") return 1;
    if (appearance == "dark") return 2;
    return 0;
}

// The frame has a fixed height and clips what is taller. An entry without a loaded theme leaves it
// empty at the same height, so the rows below stay in place.
fw::AnyElement preview_block(const themes::ThemeEntry& entry) {
    auto frame = fw::div()
                     .id("theme-preview-frame")
                     .w_full()
                     .h(360)
                     .relative()
                     .rounded(8)
                     .border(1)
                     .border_color(ui::black_alpha(0.08f))
                     .overflow_hidden()
                     .shadow(ui::small_shadow());
    if (entry.theme) std::move(frame).child(theme_preview(entry, 0.78f));
    return fw::into_any(
        fw::div().w_full().p(16).flex_row().justify_center().bg(ui::black_alpha(0.045f)).child(std::move(frame)));
}

fw::AnyElement appearance_section(Host& host, const Preferences& prefs) {
    // A copy that ends with this render. The listeners below take just its name, by value, and the
    // theme functions receive that name at the click.
    const themes::ThemeEntry entry = current_theme_entry();
    const std::vector<std::string> errors = themes::load_errors();
    // The English name needs both the English interface and a theme that has one; otherwise the
    // plain display name is used.
    const std::string label = english() && entry.display_name_en ? *entry.display_name_en : entry.display_name;
    SettingsState& st = host.settings_state();
    auto ref = host.handle();

    // The order must match set_appearance and appearance_index, which know the choices by index
    // alone.
    const std::array<std::string_view, 3> looks = {pick_view("跟随系统", "System"), pick_view("浅色", "Light"),
                                                   pick_view("深色", "Dark")};
    std::vector<fw::AnyElement> rows;
    rows.push_back(fw::into_any(row(pick_view("外观", "Appearance"), std::nullopt,
                                    fw::into_any(segmented("appearance", looks, appearance_index(prefs.appearance),
                                                           [ref](std::size_t i, fw::App& app) {
                                                               (void)ref(app, [i](Host& h) { set_appearance(h, i); });
                                                           })))));
    // Whether the menu is open is read from theme_menu in SettingsState, since the picker itself
    // is built anew at each render.
    auto picker = fw::div()
                      .relative()
                      .flex_none()
                      .child(dropdown_button("theme-picker", label, st.theme_menu.has_value())
                                 .on_click(on_host(host, [name = entry.name](Host& h) { picker_click(h, name); })))
                      .child(ui::Tooltip::anchor_recorder(st.theme_picker_bounds));
    rows.push_back(
        fw::into_any(row(pick_view("文档主题", "Document theme"), std::nullopt, fw::into_any(std::move(picker)))));
    rows.push_back(preview_block(entry));

    auto actions = fw::div().flex_row().items_center().gap(8);
    // An unedited built-in theme has nothing to restore or delete, so it gets no such button. In
    // the other cases remove_theme does the work, and the label says Restore for an edited theme
    // and Delete for one that is not.
    if (entry.edited || !entry.builtin_css) {
        std::move(actions).child(
            keycap_with_id("theme-remove", entry.edited ? pick_view("恢复默认", "Restore") : i18n::tr("删除"))
                .on_click(on_host(host, [name = entry.name](Host& h) { remove_theme(h, name); })));
    }
    std::move(actions)
        .child(button("theme-duplicate", pick_view("复制为新主题", "Duplicate"))
                   .on_click(on_host(host, [name = entry.name](Host& h) { duplicate_theme(h, name); })))
        .child(button("theme-edit", pick_view("编辑 CSS", "Edit CSS"))
                   .on_click(on_host(host, [name = entry.name](Host& h) { edit_theme_css(h, name); })));
    // Kept in a local because row takes a view; row copies the text into its element before this
    // string ends.
    const std::string description = css_description(entry, store::library_root());
    rows.push_back(
        fw::into_any(row(pick_view("主题 CSS", "Theme CSS"), description, fw::into_any(std::move(actions)))));

    auto group = fw::div().w_full().flex_col().gap(8).child(section(std::nullopt, std::move(rows)));
    // Load errors and the problems of the current theme go below the card and not into it, so they
    // get no divider.
    for (auto& line : theme_messages(errors, entry.problems)) std::move(group).child(std::move(line));
    return fw::into_any(column().child(std::move(group)));
}

fw::AnyElement library_section(Host& host) {
    const std::string root = store::library_root().string();
    std::vector<fw::AnyElement> rows;
    rows.push_back(
        fw::into_any(row(pick_view("文档库文件夹", "Documents folder"), root,
                         fw::into_any(button("reveal-library", pick_view("在文件管理器中显示", "Show in File Manager"))
                                          .on_click([](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                                              // Asked again at the click: the folder may have moved.
                                              (void)app.reveal_path(store::library_root());
                                          })))));
    const std::string kept = english() ? fmt::format("Deleted documents are kept for {} days.", TRASH_DAYS)
                                       : fmt::format("删除的文档保留 {} 天后自动清除。", TRASH_DAYS);
    rows.push_back(fw::into_any(
        row(i18n::tr("回收站"), kept,
            fw::into_any(button("open-trash", pick_view("打开", "Open")).on_click(on_host(host, [](Host& h) {
                h.set_page(PAGE_TRASH);
                h.redraw();
            }))))));
    return fw::into_any(column(8).child(section(std::nullopt, std::move(rows))));
}

fw::AnyElement about_section(Host& host) {
    auto header =
        fw::div()
            .w_full()
            .pt(24)
            .flex_col()
            .items_center()
            .gap(10)
            .child(app_icon(host.app()))
            .child(fw::div().text_size(20).line_height(26).font_weight(600).child(std::string("velto.md")))
            .child(fw::div()
                       .id("settings-version")
                       .text_size(13)
                       .line_height(18)
                       .text_color(ui::rgb_color(PAGE_SECONDARY_TEXT))
                       .child(fmt::format("{} {}", pick_view("版本", "Version"), update::PROGRAM_VERSION)))
            .child(fw::div()
                       .text_size(13)
                       .line_height(20)
                       .text_color(ui::rgb_color(PAGE_SECONDARY_TEXT))
                       .child(std::string(pick_view("本地优先的笔记应用：无需账号，文档就是你电脑上的文件。",
                                                    "Local-first notes: no account, your documents are files on "
                                                    "your computer."))));
    std::vector<fw::AnyElement> rows;
    rows.push_back(render_update_section(host.app()));
    return fw::into_any(column().child(std::move(header)).child(section(std::nullopt, std::move(rows))));
}

// Overrides under the key "global" do not count, so they alone do not bring up the Reset all
// button. Without a Shortcuts global there is nothing to reset.
bool has_own_bindings(fw::App& app) {
    auto* s = app.try_global<shortcuts::Shortcuts>();
    if (!s) return false;
    return std::ranges::any_of(s->overrides, [](const auto& kv) { return kv.first != "global"; });
}

fw::AnyElement title_row(Host& host, fw::Window& window, SettingsSection shown) {
    auto header = fw::div().flex_row().items_center().gap(16).child(
        fw::div().flex_1().min_w(0).p_x(4).text_size(22).line_height(28).font_weight(600).child(
            std::string(section_title(shown))));
    if (shown == SettingsSection::Shortcuts) {
        // A header supplied by the host takes the place of the Reset all button, which appears
        // only when there is none and some binding has been changed.
        if (auto own = host.shortcuts_header(window)) {
            std::move(header).child(std::move(*own));
        } else if (has_own_bindings(host.app())) {
            std::move(header).child(fw::div().flex_none().flex_row().items_center().gap(8).child(
                keycap_with_id("shortcuts-reset-all", pick_view("全部恢复默认", "Reset all"))
                    .on_click(on_host(host, [](Host& h) { h.reset_all_shortcuts(); }))));
        }
    }
    return fw::into_any(std::move(header));
}

}  // namespace

std::string_view section_title(SettingsSection section) {
    const NavEntryLook& look = look_of(section);
    return pick_view(look.zh, look.en);
}

std::span<const std::optional<SettingsSection>> nav_entries() { return NAV_ENTRIES; }

// Uses the fixed debug name, so an id stays the same when the language changes: the Documents
// entry is settings-nav-Some(Library), and the trash is settings-nav-None.
std::string nav_id(std::optional<SettingsSection> entry) {
    if (!entry) return "settings-nav-None";
    return fmt::format("settings-nav-Some({})", look_of(*entry).debug);
}

// Stacks the rows in a bordered card, with the title above it if there is one. Clipping the card
// keeps row backgrounds and dividers inside its corners of radius 12.
fw::Div section(std::optional<std::string> title, std::vector<fw::AnyElement> rows) {
    auto outer = fw::div().w_full().flex_col().gap(8);
    if (title) {
        std::move(outer).child(fw::div()
                                   .p_x(4)
                                   .text_size(13)
                                   .line_height(18)
                                   .font_weight(600)
                                   .text_color(ui::rgb_color(SECTION_TITLE))
                                   .child(std::move(*title)));
    }
    auto card = fw::div()
                    .w_full()
                    .flex_col()
                    .rounded(12)
                    .border(1)
                    .border_color(ui::black_alpha(0.08f))
                    .overflow_hidden()
                    .bg(ui::surface_fill());
    for (auto& r : section_rows(std::move(rows))) std::move(card).child(std::move(r));
    return std::move(outer).child(std::move(card));
}

fw::Div corner_button(std::string_view id, bool sidebar_visible, std::string_view icon) {
    return fw::div()
        .id(fw::ElementId(id))
        .flex_none()
        .size(28)
        .flex_row()
        .items_center()
        .justify_center()
        .rounded(8)
        .cursor_pointer()
        .hover(ui::background_refinement(ui::black_alpha(sidebar_visible ? 0.045f : 0.06f)))
        .child(ui::icon(icon, 17, ui::fw_color(theme::adapt_color(theme::hex_hsla(ui::TEXT_COLOR, 0.6f)))));
}

fw::AnyElement render_corner_buttons(Host& host) {
    const bool visible = host.sidebar_visible();
    auto collapse = corner_button("settings-collapse", visible, visible ? "panel-left-close" : "panel-left-open")
                        .on_click(on_host(host, [](Host& h) {
                            // Reads the state at the click and not the captured value from the
                            // render, so the toggle is right even if the sidebar has changed
                            // since.
                            h.set_sidebar_visible(!h.sidebar_visible());
                            h.redraw();
                        }));
    auto home = corner_button("settings-home", visible, "home").on_click(on_host(host, [](Host& h) {
        h.set_page(PAGE_HOME);
        h.redraw();
    }));
    return fw::into_any(
        fw::div()
            .flex_row()
            .items_center()
            .ml(4)
            .gap(4)
            .child(ui::tooltip(std::move(collapse),
                               visible ? pick_view("收起侧栏", "Hide sidebar") : pick_view("展开侧栏", "Show sidebar"),
                               shortcuts::shortcut_hint("workspace::ToggleSidebar", "⌘ + ]")))
            .child(ui::tooltip(std::move(home), pick_view("返回主页", "Home"),
                               shortcuts::shortcut_hint("workspace::GoHome", "⌘ + ⌥ + Home"))));
}

// Feeds the hasher with what render_corner_buttons depends on: sidebar state, language and the two
// shortcut hints. A new input there must be added here too, or the key stays equal while the
// buttons look different. The fallback hints must also be the same in both places.
void hash_corner_buttons(fw::KeyHasher& h, Host& host) {
    h.flag(host.sidebar_visible()).flag(english());
    h.text(shortcuts::shortcut_hint("workspace::ToggleSidebar", "⌘ + ]"));
    h.text(shortcuts::shortcut_hint("workspace::GoHome", "⌘ + ⌥ + Home"));
}

// Builds one row per entry. A section is marked when its value equals active, and the empty entry
// when trash_active is set, so the caller decides whether a row is marked at all.
std::vector<fw::AnyElement> render_settings_nav(Host& host, std::span<const std::optional<SettingsSection>> entries,
                                                std::uint8_t active, bool trash_active) {
    std::vector<fw::AnyElement> rows;
    for (const auto& entry : entries) {
        const bool on = entry ? static_cast<std::uint8_t>(*entry) == active : trash_active;
        std::string_view title = entry ? section_title(*entry) : i18n::tr("回收站");
        std::string_view icon = entry ? look_of(*entry).icon : "bin";
        auto r = fw::div()
                     .id(fw::ElementId(nav_id(entry)))
                     .h(30)
                     .flex_row()
                     .items_center()
                     .pl(6)
                     .pr(4)
                     .rounded(9)
                     .text_size(13)
                     .line_height(20)
                     .cursor_pointer();
        if (on) {
            std::move(r).bg(ui::black_alpha(0.072f)).text_color(page_text_color());
        } else {
            // hover_tint returns a new element, so the result is assigned back. The marked row
            // skips this and keeps its steady fill.
            r = ui::hover_tint(
                std::move(r).text_color(ui::fw_color(theme::adapt_color(theme::hex_hsla(ui::TEXT_COLOR, 0.85f)))));
        }
        const fw::Hsla icon_color =
            on ? ui::rgb_color(0x303335) : ui::fw_color(theme::adapt_color(theme::hex_hsla(ui::TEXT_COLOR, 0.6f)));
        std::move(r)
            .child(fw::div().flex_none().size(20).mr(9).flex_row().items_center().justify_center().child(
                ui::icon(icon, 18, icon_color)))
            .child(std::string(title))
            // Rows act on the press.
            .on_mouse_down(fw::MouseButton::Left,
                           [ref = host.handle(), entry](const fw::MouseDownEvent&, fw::Window&, fw::App& app) {
                               (void)ref(app, [entry](Host& h) {
                                   // A press on the section already shown still goes through
                                   // open_settings_section, so it scrolls back to the top and
                                   // closes the theme menu.
                                   if (entry) {
                                       open_settings_section(h, *entry);
                                   } else {
                                       h.set_page(PAGE_TRASH);
                                       h.redraw();
                                   }
                               });
                           });
        rows.push_back(fw::into_any(std::move(r)));
    }
    return rows;
}

fw::AnyElement render_settings_nav_block(Host& host) {
    const SettingsState& st = host.settings_state();
    const bool on_settings = host.page() == PAGE_SETTINGS;
    // 0xFF matches none of the listed sections. SettingsState keeps its section while another page
    // is open, and without this value that section would stay marked there.
    const std::uint8_t active = on_settings ? static_cast<std::uint8_t>(st.section) : 0xFF;
    auto list = fw::div().flex_col().gap(1);
    for (auto& r : render_settings_nav(host, nav_entries(), active, host.page() == PAGE_TRASH))
        std::move(list).child(std::move(r));
    return fw::into_any(fw::div()
                            .id("settings-nav")
                            .pt(8)
                            .p_x(14)
                            .flex_col()
                            .child(fw::div().h(34).pl(4).pt(5).child(fw::div()
                                                                         .p_x(4)
                                                                         .text_size(13)
                                                                         .line_height(20)
                                                                         .font_weight(600)
                                                                         .text_color(ui::rgb_color(SECTION_TITLE))
                                                                         .child(std::string(i18n::tr("设置")))))
                            .child(std::move(list)));
}

fw::AnyElement render_settings(Host& host, fw::Window& window) {
    // One copy serves the whole render, so the sections shown in it agree on the values.
    const Preferences prefs = preferences_get();
    SettingsState& st = host.settings_state();
    const SettingsSection shown = st.section;

    auto top = fw::div().h(48).flex_shrink_0().flex_row().items_center();
    // The corner buttons appear here just while the sidebar is hidden. The strip keeps its height
    // of 48 either way, so the title does not move when the sidebar is toggled.
    if (!host.sidebar_visible()) std::move(top).pl(16).child(render_corner_buttons(host));

    // Stays in place for a value that no case handles; title_row then shows the last section's
    // title, as look_of does for such a value.
    fw::AnyElement body = fw::into_any(fw::div());
    switch (shown) {
    case SettingsSection::General: body = general_section(host, prefs); break;
    case SettingsSection::Appearance: body = appearance_section(host, prefs); break;
    case SettingsSection::Shortcuts:
        // The host supplies this section's content and may have none, in which case the title
        // stands alone.
        if (auto content = host.shortcuts_content(window)) body = std::move(*content);
        else body = fw::into_any(fw::div());
        break;
    case SettingsSection::Library: body = library_section(host); break;
    case SettingsSection::About: body = about_section(host); break;
    }

    // The shortcuts list gets 760 of width and the other sections 640; on a wider window the
    // column is centred by the container below.
    auto col = fw::div()
                   .w_full()
                   .max_w(shown == SettingsSection::Shortcuts ? 760 : 640)
                   .flex_col()
                   .gap(28)
                   .child(title_row(host, window, shown))
                   .child(std::move(body));
    // The top strip is outside the scrolling part and stays put. The content needs the minimum
    // height of 0 to become smaller than its children, which is what makes it scroll. It tracks
    // st.scroll, the object that open_settings_section sets back to the top.
    return fw::into_any(
        fw::div()
            .id("settings-page")
            .flex_1()
            .min_w(0)
            .h_full()
            .flex_col()
            .bg(ui::rgb_color(0xFFFFFF))
            .text_color(page_text_color())
            .font_family(".SystemUIFont")
            .child(std::move(top))
            .child(fw::div()
                       .id("settings-content")
                       .flex_1()
                       .min_h(0)
                       .overflow_y_scroll()
                       .track_scroll(st.scroll)
                       .child(fw::div().w_full().flex_col().items_center().p_x(32).pb(64).child(std::move(col)))));
}

}  // namespace velto::settings
