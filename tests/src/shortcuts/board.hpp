#pragma once
// A window that shows a workspace's settings page, until the workspace's own
// frame mounts it. It carries the workspace's focus, its key-down hand-off to
// the recorder and the "Editor" key context, so pressed keys reach the
// recorder or fire a bound action as in the window. Shared by the tests and
// the benchmarks.

#include <memory>

#include "framework/app/elements.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/workspace.hpp"

namespace shortcut_board {

using BoldAction = velto::shortcuts::CatalogueAction<velto::shortcuts::action_index("editor::Bold")>;

struct Board {
    fw::Entity<velto::app::Workspace> ws;
    std::shared_ptr<int> bold = std::make_shared<int>(0);

    fw::AnyElement render(fw::Window& window, fw::Context<Board>& cx) {
        auto drawn = ws.update(cx.app(), [&](velto::app::Workspace& w, fw::Context<velto::app::Workspace>& wcx) {
            return fw::into_any(
                fw::div()
                    .size_full()
                    .flex_row()
                    .key_context("Editor")
                    .track_focus(w.focus_handle)
                    .capture_key_down(
                        wcx.listener([](velto::app::Workspace& w, const fw::KeyDownEvent& e, fw::Window&,
                                        fw::Context<velto::app::Workspace>& cx) { w.record_shortcut_key(e, cx); }))
                    .on_action<BoldAction>([count = bold](const auto&, fw::Window&, fw::App&) { ++*count; })
                    .bg(velto::ui::rgb_color(0xFFFFFF))
                    .text_color(velto::ui::rgb_color(velto::ui::TEXT_COLOR))
                    .child(w.render_settings_page(window, wcx)));
        });
        return drawn ? std::move(*drawn) : fw::into_any(fw::div());
    }
};

}  // namespace shortcut_board
