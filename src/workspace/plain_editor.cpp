/*
 * Puts a simple title-and-blocks editor behind the EditorHandle interface, so a holder of the
 * handle can load, read and change a document without knowing the view behind it. PlainHandle
 * keeps the entity, and its setters change the PlainEditor inside entity_.update. Edits through
 * type_text and set_title emit a Changed event, which reaches whoever called subscribe on the
 * handle. Reading mode rests on a copy of the document taken when it begins: later changes are
 * found by comparing with that copy and undone from it. make_editor prefers a factory registered
 * as a global and falls back to this editor.
 */
#include <chrono>

#include "core/i18n/i18n.hpp"
#include "core/model/model.hpp"
#include "framework/app/window.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/widgets.hpp"
#include "src/workspace/editor_handle.hpp"

namespace velto::app {

namespace {

class PlainHandle final : public EditorHandle {
public:
    explicit PlainHandle(fw::Entity<PlainEditor> e) : entity_(std::move(e)) {}

    fw::EntityId entity_id() const override { return entity_.id(); }
    fw::AnyView view() const override { return fw::AnyView(entity_); }
    fw::Subscription subscribe(fw::App& app,
                               std::function<void(const editor::EditorEvent&, fw::App&)> handler) override {
        // The event arrives as an untyped pointer, so the cast in the handler is valid only while
        // it names the same type as the typeid given here. Change both together.
        return app.add_event_handler(entity_.id(), typeid(editor::EditorEvent),
                                     [handler = std::move(handler)](fw::App& app, const void* e) {
                                         handler(*static_cast<const editor::EditorEvent*>(e), app);
                                     });
    }
    const model::Document& document(const fw::App& app) const override { return entity_.read(app).core.document; }
    editor::EditorCore clone_core(const fw::App& app) const override { return entity_.read(app).core.clone(); }
    void load_core_state(fw::App& app, const editor::EditorCore& core) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            ed.core = core.clone();
            // The selection came with the copied core, so it is checked against the document
            // before anything draws or edits with it.
            ed.core.validate_selection();
            // In reading mode the loaded document becomes the new reference. With the old snapshot
            // left in place, revert_read_mode_changes would take the load for an edit and put the
            // former document back.
            if (ed.reading) ed.read_snapshot = ed.core.document;
            cx.notify();
        });
    }
    bool read_mode(const fw::App& app) const override { return entity_.read(app).reading; }
    void set_read_mode(fw::App& app, bool on) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            // Setting the mode it already has must do nothing: a second "on" would take a fresh
            // snapshot, and changes made since the first could no longer be reverted.
            if (ed.reading == on) return;
            ed.reading = on;
            ed.read_snapshot = on ? std::optional(ed.core.document) : std::nullopt;
            cx.notify();
        });
    }
    bool revert_read_mode_changes(fw::App& app) override {
        auto r = entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            // False means nothing was put back: not in reading mode, no snapshot, or a document
            // still equal to it. The comparison covers the whole document.
            if (!ed.reading || !ed.read_snapshot || *ed.read_snapshot == ed.core.document) return false;
            // The snapshot is copied in, not moved, so it stays as the reference for the next
            // stray change.
            ed.core.replace_document(*ed.read_snapshot);
            // Stays set until take_notice clears it.
            ed.core.notice = "当前为阅读模式，请切换为编辑模式后重试";
            cx.notify();
            return true;
        });
        return r.value_or(false);
    }
    void set_subpages(fw::App& app, std::vector<DocEntry> pages) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            // An unchanged list costs no redraw.
            if (ed.subpages == pages) return;
            ed.subpages = std::move(pages);
            cx.notify();
        });
    }
    void refresh_doc_index(fw::App& app, std::vector<DocEntry> docs, std::vector<BackReference> refs,
                           bool refs_hidden) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            ed.docs = std::move(docs);
            ed.refs = std::move(refs);
            ed.refs_hidden = refs_hidden;
            cx.notify();
        });
    }
    // Asks for no redraw, since render does not show the time.
    void set_modified_time(fw::App& app, std::uint64_t secs) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>&) { ed.modified_secs = secs; });
    }
    void reveal_block(fw::App& app, model::BlockId id) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            // An unknown id leaves both the scroll request and the selection as they were.
            if (!ed.core.block(id)) return;
            ed.scroll_request = id;
            // A hidden block still gets the scroll request, but the caret stays where it was
            // rather than going into text that is not shown.
            if (!ed.core.is_hidden(id)) ed.core.selection = editor::Selection::caret({id, 0});
            cx.notify();
        });
    }
    bool take_notice(fw::App& app) override {
        auto r = entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            // Read before the reset, which would otherwise make the answer false each time. The
            // caller learns only that there was a notice, not its text.
            bool had = ed.core.notice.has_value();
            ed.core.notice.reset();
            if (had) cx.notify();
            return had;
        });
        return r.value_or(false);
    }
    void focus(fw::Window& window, fw::App& app) override { entity_.read(app).focus_handle.focus(window); }
    void open_find(fw::Window&, fw::App& app, bool replace) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            ed.find_open = true;
            ed.find_replace = replace;
            cx.notify();
        });
    }
    void set_page_width(fw::App& app, store::PageWidth width) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            ed.width = width;
            cx.notify();
        });
    }
    void set_title(fw::App& app, std::string_view title) override {
        (void)entity_.update(app, [&](PlainEditor& ed, fw::Context<PlainEditor>& cx) {
            // Leaving here keeps an unchanged title from making a checkpoint or telling
            // subscribers of a change.
            if (ed.core.document.title.text == title) return;
            // Comes before the assignment, while the document still has its old title.
            ed.core.checkpoint(editor::EditKind::Structural);
            ed.core.document.title = model::RichText::plain(title);
            // A selection made in the old title may not fit a shorter new one, so it is checked
            // before subscribers hear of the change.
            ed.core.validate_selection();
            cx.emit(editor::EditorEvent{editor::event::Changed{}});
            cx.notify();
        });
    }

    // Not part of EditorHandle; plain_editor_of reaches it after its cast.
    const fw::Entity<PlainEditor>& entity() const { return entity_; }

private:
    fw::Entity<PlainEditor> entity_;
};

}  // namespace

// Does not look at the reading flag: text typed in reading mode enters the core too, and
// revert_read_mode_changes can take it back.
void PlainEditor::type_text(std::string_view text, fw::Context<PlainEditor>& cx) {
    core.insert_text(text);
    cx.emit(editor::EditorEvent{editor::event::Changed{}});
    cx.notify();
}

fw::AnyElement PlainEditor::render(fw::Window&, fw::Context<PlainEditor>& cx) {
    const auto& doc = core.document;
    auto page = fw::div()
                    .id("plain-editor")
                    .key_context(reading ? shortcuts::key_context::EDITOR_READ_ONLY : shortcuts::key_context::EDITOR)
                    .track_focus(focus_handle)
                    .on_key_down(cx.listener(
                        [](PlainEditor& ed, const fw::KeyDownEvent& e, fw::Window&, fw::Context<PlainEditor>& cx) {
                            // As the editor does: a plain E in reading mode asks for editing.
                            const auto& k = e.keystroke;
                            // Any modifier lets the key pass on, so Ctrl+E still reaches other
                            // handlers.
                            if (!ed.reading || k.key != "e" || k.control || k.alt || k.platform || k.shift) return;
                            cx.stop_propagation();
                            // Only a request: the reading flag stays set until
                            // set_read_mode(false) is called.
                            cx.emit(editor::EditorEvent{editor::event::ReadingMode{false}});
                        }))
                    .flex()
                    .flex_col()
                    .gap(6)
                    .w_full()
                    .max_w(760)
                    .p_x(48)
                    .p_y(40);
    page.child(fw::div()
                   .id("plain-editor-title")
                   .text_size(30)
                   .font_weight(700)
                   .line_height(40)
                   .text_color(ui::rgb_color(doc.title.text.empty() ? 0xBBBFC4 : ui::TEXT_COLOR))
                   .child(doc.title.text.empty() ? std::string(i18n::tr("未命名文档")) : doc.title.text));
    std::size_t n = 0;
    model::walk_blocks(doc.blocks, [&](const model::Block& block) {
        // The walk itself goes on, but from the 401st block the callback adds nothing. Blocks are
        // added in walk order, all in one column with no indent.
        if (n >= 400) return;  // a plain preview; the real editor lays out everything
        ++n;
        page.child(
            fw::div().text_size(15).line_height(24).text_color(ui::rgb_color(ui::TEXT_COLOR)).child(block.text.text));
    });
    return fw::into_any(std::move(page));
}

std::shared_ptr<EditorHandle> make_plain_editor(EditorInit init, fw::App& app) {
    auto entity = app.make<PlainEditor>([&](fw::Context<PlainEditor>&) {
        PlainEditor ed(std::move(init.document));
        if (init.row) {
            ed.reading = init.row->reading;
            ed.modified_secs = init.row->modified;
            // Opening straight into reading mode bypasses set_read_mode, so the snapshot is taken
            // here; without it nothing could be reverted.
            if (ed.reading) ed.read_snapshot = ed.core.document;
        }
        return ed;
    });
    return std::make_shared<PlainHandle>(std::move(entity));
}

std::optional<fw::Entity<PlainEditor>> plain_editor_of(const EditorHandle& handle) {
    // A handle of another kind, such as one from a registered factory, fails the cast and gives
    // nullopt.
    if (auto* plain = dynamic_cast<const PlainHandle*>(&handle)) return plain->entity();
    return std::nullopt;
}

std::shared_ptr<EditorHandle> make_editor(EditorInit init, fw::Window& window, fw::App& app) {
    // The global may be absent or hold an empty function, and both lead to the fallback. init is
    // moved only on the path that returns, so the fallback receives it whole.
    if (auto* g = app.try_global<EditorFactoryGlobal>(); g && g->make) return g->make(std::move(init), window, app);
    return make_plain_editor(std::move(init), app);
}

}  // namespace velto::app
