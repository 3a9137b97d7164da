/*
 * Supplies colours, labels and link checks for inline buttons, and lets the editor press, activate
 * and edit objects embedded in text. A press stores the object under the pointer in
 * pressed_inline; activation takes it out and acts only if the pointer is still over that object.
 * The edit panel keeps its state in button_panel: opening fills it from the stored button, field
 * events and action picks change an edited copy, and the live preview reads that copy. Saving
 * checks the label and link before it writes to the document, and closes the panel first.
 */
#include "src/editor/button.hpp"

#include <algorithm>
#include <array>
#include <filesystem>

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "core/utf8/utf8.hpp"
#include "core/media/media.hpp"
#include "core/store/files.hpp"
#include "src/editor/link/link.hpp"
#include "src/editor/reminder.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::button {

namespace {

// The order must match HUE_TABLE, which is indexed by position here. Neutral comes last because it
// has no row there; button_colors handles it before the lookup.
constexpr std::array<std::string_view, 8> HUES = {"red",  "orange",  "green",  "wathet",
                                                  "blue", "carmine", "purple", "neutral"};

struct Hue {
    std::uint32_t s, p, h, r, f, g, d;
};
// D is the darker hover and pressed text of orange and wathet; 0 elsewhere.
constexpr Hue HUE_TABLE[] = {
    {0xE7000B, 0xFFE2E2, 0xFFC9C9, 0xFFA2A2, 0xFF6467, 0xFB2C36, 0},
    {0xF54900, 0xFFEDD4, 0xFFD6A8, 0xFFB86A, 0xFF8904, 0xFF6900, 0xCA3500},
    {0x009966, 0xD0FAE5, 0xA4F4CF, 0x5EE9B5, 0x00D492, 0x00BC7D, 0},
    {0x0092B8, 0xCEFAFE, 0xA2F4FD, 0x53EAFD, 0x00D3F3, 0x00B8DB, 0x007595},
    {0x2F74E0, 0xE3EDFD, 0xC6DAFC, 0x9CC0FA, 0x5D99F8, 0x3A85F7, 0},
    {0xE60076, 0xFCE7F3, 0xFCCEE8, 0xFDA5D5, 0xFB64B6, 0xF6339A, 0},
    {0x7F22FE, 0xEDE9FE, 0xDDD6FF, 0xC4B4FF, 0xA684FF, 0x8E51FF, 0},
};

// Fills the result by position, so the order of the values at each call must follow the members of
// ButtonChipColors.
text::ButtonChipColors of(std::array<std::uint32_t, 7> v) {
    return {ui::rgb_color(v[0]), ui::rgb_color(v[1]), ui::rgb_color(v[2]), ui::rgb_color(v[3]),
            ui::rgb_color(v[4]), ui::rgb_color(v[5]), ui::rgb_color(v[6])};
}

}  // namespace

// The result is a known tone and hue joined by a dash. "deep-red" passes through, while "red",
// "light-pink" and an empty name become "light-blue". button_colors relies on this for its table
// lookup.
std::string normalize_color_name(std::string_view name) {
    if (name == "light-origin") return "light-orange";
    if (name == "deep-origin") return "deep-orange";
    for (std::string_view tone : {"light-", "deep-"})
        if (name.starts_with(tone) && std::ranges::find(HUES, name.substr(tone.size())) != HUES.end())
            return std::string(name);
    return "light-blue";
}

text::ButtonChipColors button_colors(std::string_view raw) {
    const std::string name = normalize_color_name(raw);
    const auto dash = name.find('-');
    const bool deep = name.substr(0, dash) == "deep";
    // A view into the local name, which therefore has to stay alive and unchanged while hue is
    // used. "deep-purple" has its dash at 4 and gives "purple".
    const std::string_view hue = std::string_view(name).substr(dash + 1);
    if (hue == "neutral") {
        return deep ? of({0xFFFFFF, 0x303335, 0xFFFFFF, 0x5D6064, 0xFFFFFF, 0x141517, 0xF1F2F3})
                    : of({0x1F2225, 0xF1F2F3, 0x1F2225, 0xEAEBEB, 0x1F2225, 0xC9CACB, 0xF1F2F3});
    }
    // The name is normalised and neutral has already returned, so the search finds one of the hues
    // that have a row. "green" is at index 2.
    const auto& t = HUE_TABLE[std::ranges::find(HUES, hue) - HUES.begin()];
    if (deep) {
        // The adapter keeps a deep hue deep in the dark appearance but turns
        // white into near black: the label stays white, unadapted, as on
        // every other deep fill. (A deep neutral fill turns light instead, so
        // its adapted, dark label is the one that reads.)
        text::ButtonChipColors c = of({0xFFFFFF, t.g, 0xFFFFFF, t.f, 0xFFFFFF, t.s, t.p});
        c.text = c.hover_text = c.pressed_text = fw::white();
        return c;
    }
    // A zero in the last column falls back to the normal text colour: light-orange uses 0xCA3500
    // here, light-red its own 0xE7000B.
    const std::uint32_t strong = t.d ? t.d : t.s;
    return of({t.s, t.p, strong, t.h, strong, t.r, t.p});
}

std::optional<std::string> web_link(std::string_view link) { return link::openable_url(link); }

// Returns the message in its source language for the caller to translate, or nothing when the
// label is acceptable. Trimming serves only the emptiness test; surrounding spaces still count
// towards the length.
std::optional<std::string_view> label_error(std::string_view label) {
    if (utf8::trim_space(label).empty()) return "按钮不能为空";
    // Characters, not bytes: one lead byte per scalar value.
    const auto chars = std::ranges::count_if(label, [](unsigned char c) { return (c & 0xC0) != 0x80; });
    // Exactly 200 characters pass and 201 fail. A two-character Chinese label is six bytes but
    // counts as 2.
    if (chars > 200) return "按钮文字不能超过 200 个字";
    return std::nullopt;
}

// Returns the untranslated text, which is also the key given to i18n::tr. The final return covers
// a value outside the listed actions.
std::string_view default_label(model::ButtonAction action) {
    switch (action) {
    case model::ButtonAction::OpenLink: return "打开超链接";
    case model::ButtonAction::DuplicatePage: return "创建副本";
    case model::ButtonAction::FollowPage: return "关注文档更新";
    }
    return "打开超链接";
}

// Accepts the source text as well as its translation, so a default label stored untranslated is
// still recognised.
bool is_default_label(std::string_view text, model::ButtonAction action) {
    const std::string_view raw = default_label(action);
    return text == raw || text == i18n::tr(raw, true);
}

// Changes the field alone. The caller has to refresh the panel's edited label and error itself, as
// pick_button_action does.
void set_default_label(const fw::Entity<input::TextField>& field, model::ButtonAction action, fw::App& app) {
    (void)field.update(app, [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
        f.set_text(fcx, i18n::tr(default_label(action)));
    });
}

// All four edges count as inside, and the first match wins, with a block's chips tried before its
// boxed chips. The returned index serves as the object's offset in the block's text when it is
// activated.
std::optional<std::pair<model::BlockId, std::size_t>> inline_object_at(const text::LayoutMap& layouts, fw::Point p) {
    // Placements are in window coordinates already.
    for (const auto& [block, layout] : layouts)
        for (const auto* list : {&layout.chips, &layout.boxed_chips})
            for (const auto& chip : *list)
                if (p.x >= chip.x && p.x <= chip.x + chip.width && p.y >= chip.y && p.y <= chip.y + chip.height)
                    return std::pair{block, static_cast<std::size_t>(chip.index)};
    return std::nullopt;
}

void install_object_services(text::TextServices& services) {
    services.button_colors = [](std::string_view name) { return button_colors(name); };
    services.reminder_date_label = [](const model::Reminder& r, std::int64_t now) {
        return reminder::reminder_date_label(r, now);
    };
    services.reminder_chip_color = [](std::int64_t event, std::int64_t now) {
        return reminder::chip_color(event, now);
    };
}

}  // namespace velto::button

namespace velto::editor {

bool Editor::press_inline_object(fw::Point point) {
    // A formula's chip is left to the formula press, which opens its editor.
    if (const auto hit = hit_test(point); hit && formula_at(hit->block, point)) return false;
    // A miss stores nothing, so a later activation returns at once.
    pressed_inline = button::inline_object_at(*layout, point);
    return pressed_inline.has_value();
}

void Editor::activate_inline_object(fw::Point point, EditorContext& cx) {
    // The press is consumed whatever happens next. The second lookup must give the same block and
    // offset, so pressing one chip and releasing over another does nothing.
    const auto pressed = std::exchange(pressed_inline, std::nullopt);
    if (!pressed || button::inline_object_at(*layout, point) != pressed) return;
    const auto [block, offset] = *pressed;
    if (auto file = core.file_object_at(block, offset)) {
        // A file whose source is a token is not resolved to a local path, so it ends in the same
        // message as a path that cannot be resolved.
        const auto path = file->source.kind == "token" ? std::nullopt : store::resolve_local_path(file->source.value);
        if (!path) {
            show_toast(ToastLevel::Error, i18n::tr("文件不存在"), cx);
            return;
        }
        // The preview refuses missing files, folders and anything that could run.
        if (auto shown = file::quick_look(*path); !shown) show_toast(ToastLevel::Error, i18n::tr(shown.error()), cx);
        return;
    }
    if (auto mention = core.mention_at(block, offset)) {
        // A mention opens only when cached_pair has something for its document; otherwise the
        // click is still consumed.
        if (text::cached_pair(mention->doc_id)) cx.emit(EditorEvent{event::OpenDocument{mention->doc_id}});
        return;
    }
    if (core.reminder_at(block, offset)) {
        open_reminder_popover(block, offset, cx);
        return;
    }
    const auto b = core.button_at(block, offset);
    if (!b) return;
    switch (b->action) {
    case model::ButtonAction::OpenLink: open_link(b->target, cx); return;
    case model::ButtonAction::DuplicatePage: cx.emit(EditorEvent{event::DuplicateDocument{}}); return;
    case model::ButtonAction::FollowPage: show_toast(ToastLevel::Error, i18n::tr("当前位置暂不支持该功能"), cx); return;
    }
}

}  // namespace velto::editor

namespace velto::editor {

void Editor::open_button_panel(BlockId block, std::size_t offset, EditorContext& cx) {
    const auto b = core.button_at(block, offset);
    if (!b) return;
    hide_inline_card(cx);
    hide_link_card(cx);
    auto& p = button_panel;
    // The fields are made once and reused. Subscribing on each opening would add another pair of
    // handlers, and one event would then be handled several times.
    if (!p.label_field) {
        const auto field = [&](std::string_view placeholder) {
            return cx.app().make<input::TextField>([placeholder](fw::Context<input::TextField>&) {
                auto f = input::TextField::create(placeholder);
                // Lets on_button_panel_field_event receive Tab and Shift-Tab and move the focus
                // between the two fields.
                f.tab_events = true;
                return f;
            });
        };
        p.label_field = field("请输入按钮");
        p.link_field = field("请输入链接地址");
        subscriptions.push_back(
            cx.subscribe(p.label_field, [](Editor& ed, const auto&, const input::TextFieldEvent& e,
                                           EditorContext& ecx) { ed.on_button_panel_field_event(e, true, ecx); }));
        subscriptions.push_back(
            cx.subscribe(p.link_field, [](Editor& ed, const auto&, const input::TextFieldEvent& e, EditorContext& ecx) {
                ed.on_button_panel_field_event(e, false, ecx);
            }));
    }
    (void)p.label_field.update(cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) {
        // The label is filled in selected, so typing replaces it.
        f.update_set_text_selected(fcx, b->label);
    });
    (void)p.link_field.update(
        cx.app(), [&](input::TextField& f, fw::Context<input::TextField>& fcx) { f.set_text(fcx, b->target); });
    // The initial copy stays as it was for the unchanged test in save_button_panel, while the
    // edited one follows the user's changes.
    p.initial = *b;
    p.edited = *b;
    p.block = block;
    p.offset = offset;
    p.label_error.reset();
    p.link_invalid = false;
    p.action_menu_open = false;
    core.block_selection.reset();
    pressing = false;
    // The overlay carries the button's position too, and button_panel_preview compares it before
    // showing anything.
    overlay = popover::ButtonPanel{block, offset};
    if (auto* w = cx.app().window(window_id)) p.label_field.read(cx.app()).focus_handle.focus(*w);
    cx.notify();
}

void Editor::on_button_panel_field_event(input::TextFieldEvent e, bool label, EditorContext& cx) {
    auto& p = button_panel;
    switch (e) {
    case input::TextFieldEvent::Changed:
        if (p.open() && label) {
            const std::string& text = p.label_field.read(cx.app()).text;
            p.label_error = button::label_error(text);
            // The error is judged on the full text but the edited copy is cut. With 205 characters
            // typed, the error shows and the preview gets the first 200.
            p.edited.label = strings::take_chars(text, 200);
        } else if (p.open()) {
            // Typing only clears the link error; the address is judged when the panel is saved.
            p.link_invalid = false;
        }
        cx.notify();
        break;
    case input::TextFieldEvent::Submit: save_button_panel(cx); break;
    case input::TextFieldEvent::Cancel:
        // Cancel works in two stages: the first closes an open action menu, the next closes the
        // panel.
        if (p.open() && p.action_menu_open) {
            p.action_menu_open = false;
            cx.notify();
        } else {
            close_button_panel(cx);
        }
        break;
    case input::TextFieldEvent::Tab:
    case input::TextFieldEvent::ShiftTab:
        // Only the link action has a second field to move to.
        if (p.open() && p.edited.action == model::ButtonAction::OpenLink) {
            // With two fields, the next and the previous are the same one, so both keys share this
            // branch.
            const auto& other = label ? p.link_field : p.label_field;
            (void)other.update(
                cx.app(), [](input::TextField& f, fw::Context<input::TextField>& fcx) { f.update_select_all(fcx); });
            if (auto* w = cx.app().window(window_id)) other.read(cx.app()).focus_handle.focus(*w);
        }
        cx.notify();
        break;
    default: cx.notify(); break;
    }
}

void Editor::pick_button_action(model::ButtonAction action, EditorContext& cx) {
    auto& p = button_panel;
    if (!p.open()) return;
    p.action_menu_open = false;
    if (action != p.edited.action) {
        // The old action is kept because the label is tested against that action's default. An
        // untouched "打开超链接" becomes "创建副本" when DuplicatePage is picked, while a label the user
        // wrote stays.
        const model::ButtonAction before = std::exchange(p.edited.action, action);
        p.link_invalid = false;
        if (button::is_default_label(p.label_field.read(cx.app()).text, before)) {
            button::set_default_label(p.label_field, action, cx.app());
            const std::string& text = p.label_field.read(cx.app()).text;
            p.label_error = button::label_error(text);
            p.edited.label = strings::take_chars(text, 200);
        }
        (void)p.link_field.update(cx.app(), [](input::TextField& f, fw::Context<input::TextField>& fcx) {
            // The address is dropped on each change of action, so switching back to OpenLink
            // starts with an empty field.
            f.set_text(fcx, std::string_view{});
        });
    }
    if (auto* w = cx.app().window(window_id)) p.label_field.read(cx.app()).focus_handle.focus(*w);
    cx.notify();
}

// Gives the edited button only for the exact block and offset being edited, and only while the
// overlay is still this panel; otherwise the stored button is drawn.
std::optional<text::LiveButton> Editor::button_panel_preview(BlockId block, std::size_t offset) const {
    const auto& p = button_panel;
    if (!p.open() || p.block != block || p.offset != offset || overlay != popover::ButtonPanel{block, offset})
        return std::nullopt;
    return text::LiveButton{offset, p.edited.label, p.edited.target, p.edited.color, p.edited.action};
}

void Editor::save_button_panel(EditorContext& cx) {
    auto& p = button_panel;
    if (!p.open()) return;
    // Read from the fields, not from the edited copy, whose label may be cut and whose target does
    // not follow typing.
    const std::string label = p.label_field.read(cx.app()).text;
    const std::string link = p.link_field.read(cx.app()).text;
    p.label_error = button::label_error(label);
    p.action_menu_open = false;
    const auto web = button::web_link(link);
    // Other actions ignore the link. For OpenLink this check also guarantees that web holds a
    // value when it is dereferenced below.
    p.link_invalid = p.edited.action == model::ButtonAction::OpenLink && !web;
    // Both checks have run by now, so a bad label and a bad link are reported together and the
    // panel stays open.
    if (p.label_error || p.link_invalid) {
        cx.notify();
        return;
    }
    // Starts from the edited copy to keep its colour and action. The target becomes the address
    // web_link returned, or empty for actions without a link.
    model::InlineButton made = p.edited;
    made.label = label;
    made.target = p.edited.action == model::ButtonAction::OpenLink ? *web : std::string();
    // The comparison has to come before close_button_panel, which clears the initial copy. Block
    // and offset are copied out first as well.
    const bool unchanged = made == *p.initial;
    const BlockId block = p.block;
    const std::size_t offset = p.offset;
    close_button_panel(cx);
    // An unchanged button causes no edit, so after_edit does not run.
    if (unchanged) return;
    core.update_button(block, offset, made);
    after_edit(cx);
}

void Editor::close_button_panel(EditorContext& cx) {
    auto& p = button_panel;
    if (!p.open()) return;
    p.initial.reset();
    // If another popover has taken the overlay in the meantime, it is left open.
    if (overlay.is<popover::ButtonPanel>()) close_popover();
    core.selection = Selection::caret({p.block, p.offset + 3});
    focus_self(cx);
    restart_cursor_blink(cx);
    cx.notify();
}

}  // namespace velto::editor
