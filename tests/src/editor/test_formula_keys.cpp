// The formula editor inside the workspace, with the key tables start-up
// binds: a chord the formula field does not use reaches the workspace.

#include "src/editor/handle.hpp"
#include "src/shortcuts/shortcuts.hpp"
#include "src/workspace/startup.hpp"
#include "tests/src/editor/editor_fixture.hpp"
#include "tests/src/workspace/workspace_fixture.hpp"

namespace {

using namespace workspace_test;
using namespace velto::editor;
using namespace velto::editor::testing;

class FormulaKeys : public WorkspaceTest {};

TEST_F(FormulaKeys, NewDocumentKeyLeavesTheFormulaAndMakesADocument) {
    (void)add_document("Formula", "", 100);
    open_library();
    velto::text::install_app_services(velto::text::testing::fake_services());
    velto::main::bind_default_key_tables(t.app());
    // The default tables are bound first, so load_shortcuts gets a keymap that already holds them.
    t.app().set_global(velto::shortcuts::load_shortcuts(t.app().keymap(), t.app().actions(), root / "shortcuts.json"));
    auto ws = open_window();
    const auto first = read(ws).open_id();
    ASSERT_TRUE(first);
    // A shared_ptr of its own keeps the first document's handle alive, so that its text can still
    // be read after the workspace has moved on to the new document.
    const std::shared_ptr<app::EditorHandle> handle = read(ws).editor();
    auto editor = editor_of(*handle);
    ASSERT_TRUE(editor);
    std::optional<TextPos> at;
    (void)editor->update(t.app(), [&](Editor& e, EditorContext& cx) {
        // The formula goes in through the core at the start of the empty body, which bypasses the
        // editor's typing path, so after_edit has to be called by hand below.
        e.core.selection = Selection::caret({e.core.document.blocks[0].id, 0});
        at = e.core.insert_math("x^2");
        e.after_edit(cx);
    });
    t.run_until_idle();
    ASSERT_TRUE(at);
    (void)editor->update(t.app(),
                         [&](Editor& e, EditorContext& cx) { e.open_formula_editor(at->block, at->offset, cx); });
    t.run_until_idle();
    const auto& formula = std::get<overlays::popover::Formula>(editor->read(t.app()).overlay);
    // The chord proves something only if the formula field really holds the focus when it is
    // pressed.
    ASSERT_TRUE(formula.latex.entity.read(t.app()).focus_handle.is_focused(*t.window()));

    ASSERT_TRUE(t.simulate_keystrokes("cmd-n"));
    t.run_until_idle();
    ASSERT_TRUE(read(ws).open_id());
    EXPECT_NE(*read(ws).open_id(), *first) << "a new document is open";
    t.simulate_text("y");
    t.run_until_idle();
    // size() counts bytes, so a "y" that strayed into the old document would make this four.
    EXPECT_EQ(handle->document(t.app()).blocks[0].text.text.size(), 3u) << "the formula object alone";
    EXPECT_EQ(editor->read(t.app()).core.math_at(at->block, at->offset), std::optional<std::string>("x^2"))
        << "what is typed next does not go into the formula";
}

}  // namespace
