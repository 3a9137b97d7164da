#pragma once
// The one popover the editor has open, as a value: one struct per popover
// holding what that popover needs, in a variant. Opening a popover replaces
// the whole value and closing it sets `popover::None`. A popover's text
// field, scroll position and subscriptions are its own: made when it opens
// and dropped with it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "core/model/model.hpp"
#include "framework/app/app.hpp"
#include "framework/app/element.hpp"
#include "src/input/text_field.hpp"

namespace velto::overlays {

// What an open emoji picker sets: a callout's icon or the document's.
enum class EmojiTarget : std::uint8_t { Callout, DocIcon };

// A highlighted row of -1: nothing highlighted.
inline constexpr std::uint64_t NO_ROW = ~std::uint64_t{0};
// The block menu's insert submenu, the one with a highlighted row.
inline constexpr std::uint64_t INSERT_SUBMENU = 2;

// A text field an open popover owns, with the editor's subscription to its
// events; dropping it ends the subscription. It is how a popover works, not
// which popover is open, so it takes no part in equality.
struct OwnedField {
    fw::Entity<input::TextField> entity;
    fw::Subscription events;
    bool operator==(const OwnedField&) const { return true; }
};
// The scroll position of a popover's list, likewise its own.
struct OwnedScroll {
    std::shared_ptr<fw::ScrollHandle> handle = fw::scroll_handle();
    bool operator==(const OwnedScroll&) const { return true; }
};

// The insert list's own state, for the menu that shows it (the typed slash
// menu, the gutter's insert menu, the block menu's insert submenu): its
// scroll position and the size picker's pointed rows and columns, (0, 0) for
// none. A menu opened anew starts from the top with nothing pointed.
struct InsertList {
    OwnedScroll scroll;
    std::pair<std::uint32_t, std::uint32_t> size_hover{0, 0};
    bool operator==(const InsertList&) const { return true; }
};

namespace popover {

struct None {
    bool operator==(const None&) const = default;
};
// The gutter's plus menu of `block`.
struct InsertMenu {
    model::BlockId block = 0;
    std::uint64_t row = NO_ROW;
    InsertList list;
    bool operator==(const InsertMenu&) const = default;
};
// The gutter's grip menu of `block`; `submenu_row` and `insert_list` count
// only in the insert submenu.
struct BlockMenu {
    model::BlockId block = 0;
    std::optional<std::uint64_t> submenu;
    std::uint64_t submenu_row = 0;
    InsertList insert_list;
    bool operator==(const BlockMenu& o) const {
        return block == o.block && submenu == o.submenu && (submenu != INSERT_SUBMENU || submenu_row == o.submenu_row);
    }
};
// The toolbars' drop-downs and panels, which carry nothing.
struct TurnInto {
    bool operator==(const TurnInto&) const = default;
};
// The ordered-number menu; (x, y) is its top-left corner in layer
// coordinates, fixed at opening. A NaN corner never equals itself. While
// `editing`, `number` is the field a new start is typed in.
struct Numbering {
    bool editing = false;
    model::BlockId block = 0;
    float x = 0;
    float y = 0;
    std::uint64_t depth = 0;
    OwnedField number;
    bool operator==(const Numbering&) const = default;
};
struct Align {
    bool operator==(const Align&) const = default;
};
struct ColorPanel {
    bool operator==(const ColorPanel&) const = default;
};
// The link panel over bytes [start, end) of `block`; `url_only` keeps the
// text. Its text and address fields and what they held when it opened are
// its own; only the range and the flag say which panel it is.
struct LinkPanel {
    bool url_only = false;
    model::BlockId block = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    OwnedField text;
    OwnedField url;
    std::string opening_text;
    std::string opening_url;
    bool operator==(const LinkPanel& o) const {
        return url_only == o.url_only && block == o.block && start == o.start && end == o.end;
    }
};
struct MoreMenu {
    bool operator==(const MoreMenu&) const = default;
};
struct CodeLanguage {
    model::BlockId block = 0;
    std::uint64_t row = 0;
    OwnedField search;
    OwnedScroll list;
    bool operator==(const CodeLanguage&) const = default;
};
struct CalloutPalette {
    model::BlockId block = 0;
    bool operator==(const CalloutPalette&) const = default;
};
// The document icon's picker has no target block; `highlight` is the
// highlighted cell of the grid and `edited` whether the search was pressed
// or typed in since the picker opened.
struct EmojiPicker {
    EmojiTarget target_kind = EmojiTarget::Callout;
    model::BlockId target = 0;
    std::uint64_t highlight = 0;
    OwnedField search;
    OwnedScroll grid;
    bool edited = false;
    bool operator==(const EmojiPicker& o) const {
        return target_kind == o.target_kind && (target_kind == EmojiTarget::DocIcon || target == o.target) &&
               highlight == o.highlight;
    }
};
struct CellBackground {
    bool operator==(const CellBackground&) const = default;
};
// The inline object at byte `offset` of `block`.
struct Formula {
    model::BlockId block = 0;
    std::uint64_t offset = 0;
    OwnedField latex;
    bool operator==(const Formula&) const = default;
};
struct CoverMenu {
    bool operator==(const CoverMenu&) const = default;
};
struct CoverPanel {
    std::uint8_t tab = 0;
    OwnedScroll gallery;
    bool operator==(const CoverPanel&) const = default;
};
struct ButtonPanel {
    model::BlockId block = 0;
    std::uint64_t offset = 0;
    bool operator==(const ButtonPanel&) const = default;
};
struct Reminder {
    model::BlockId block = 0;
    std::uint64_t offset = 0;
    bool operator==(const Reminder&) const = default;
};

}  // namespace popover

enum class PopoverTag : std::uint8_t {
    None,
    InsertMenu,
    BlockMenu,
    TurnInto,
    Numbering,
    Align,
    ColorPanel,
    LinkPanel,
    MoreMenu,
    CodeLanguage,
    CalloutPalette,
    EmojiPicker,
    CellBackground,
    Formula,
    CoverMenu,
    CoverPanel,
    ButtonPanel,
    Reminder,
};

struct Popover
    : std::variant<popover::None, popover::InsertMenu, popover::BlockMenu, popover::TurnInto, popover::Numbering,
                   popover::Align, popover::ColorPanel, popover::LinkPanel, popover::MoreMenu, popover::CodeLanguage,
                   popover::CalloutPalette, popover::EmojiPicker, popover::CellBackground, popover::Formula,
                   popover::CoverMenu, popover::CoverPanel, popover::ButtonPanel, popover::Reminder> {
    using variant::variant;
    using variant::operator=;

    // Equal when both are the same popover and its own == agrees.
    bool operator==(const Popover& o) const {
        return static_cast<const variant&>(*this) == static_cast<const variant&>(o);
    }

    PopoverTag tag() const { return static_cast<PopoverTag>(index()); }
    template <class T>
    bool is() const {
        return std::holds_alternative<T>(*this);
    }
    template <class T>
    T* as() {
        return std::get_if<T>(this);
    }
    template <class T>
    const T* as() const {
        return std::get_if<T>(this);
    }
    bool is_none() const { return is<popover::None>(); }
    // The insert or block menu, the two the gutter handle opens.
    bool is_gutter_menu() const { return is<popover::InsertMenu>() || is<popover::BlockMenu>(); }
    // Whether this is the insert or block menu of `id` (the gutter's toggles).
    bool is_gutter_menu_of(model::BlockId id) const { return is_gutter_menu() && block() == id; }
    // The block menu with its insert submenu open.
    bool in_insert_submenu() const {
        const auto* menu = as<popover::BlockMenu>();
        return menu && menu->submenu == INSERT_SUBMENU;
    }
    // The emoji picker of the document's icon.
    bool picks_doc_icon() const {
        const auto* picker = as<popover::EmojiPicker>();
        return picker && picker->target_kind == EmojiTarget::DocIcon;
    }
    // The block the popover belongs to, 0 for the popovers without one.
    model::BlockId block() const {
        return std::visit(
            [](const auto& p) -> model::BlockId {
                if constexpr (requires { p.block; }) return p.block;
                else return 0;
            },
            static_cast<const variant&>(*this));
    }
};

static_assert(std::variant_size_v<Popover::variant> == static_cast<std::size_t>(PopoverTag::Reminder) + 1);
static_assert(
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(PopoverTag::EmojiPicker), Popover::variant>,
                   popover::EmojiPicker>);

}  // namespace velto::overlays
