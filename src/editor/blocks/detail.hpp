#pragma once
// Small helpers the block renderers share: the base flag, colours in the
// framework's form and element ids of block pieces.

#include <cstdint>
#include <string>
#include <string_view>

#include "core/flags/flags.hpp"
#include "core/theme/theme.hpp"
#include "src/editor/view.hpp"
#include "src/ui/widgets.hpp"

namespace velto::render::detail {

inline bool feishu() { return themes::FEISHU_BASE.load(std::memory_order_relaxed); }
// A UI token, adapted.
inline fw::Hsla tok(theme::UiToken t) { return ui::fw_color(theme::token_color(t)); }
// #RRGGBB at `alpha`, adapted.
inline fw::Hsla tinted(std::uint32_t rgb, float alpha) {
    return ui::fw_color(theme::adapt_color(theme::hex_hsla(rgb, alpha)));
}
inline fw::ElementId piece_id(std::string_view name, model::BlockId id) {
    return fw::ElementId(std::string(name), static_cast<std::int64_t>(id));
}
// A listener that stops the event where it is and runs
// `fn(editor, event, cx)` as an update of the editor, while it lives.
template <class F>
auto stop_and_update(fw::WeakEntity<editor::Editor> weak, F fn) {
    return [weak = std::move(weak), fn = std::move(fn)](const auto& event, fw::Window&, fw::App& app) {
        app.stop_propagation();
        (void)weak.update(app, [&](editor::Editor& ed, editor::EditorContext& cx) { fn(ed, event, cx); });
    };
}
// A collapsed text selection in this block, with no block selection over it.
inline bool caret_in(const editor::Editor& ed, model::BlockId id) {
    const auto& sel = ed.core.selection;
    return !ed.core.block_selection && sel.is_collapsed() && sel.head.block == id;
}

}  // namespace velto::render::detail
