/*
 * Lets the workspace work with an editor through the app::EditorHandle interface, without knowing
 * the Editor type. Queries read the entity, and changes go through entity_.update, which supplies
 * the Editor together with the context it needs to notify. make_editor_handle creates the editor,
 * fills in what the init data carries and wraps the entity; editor_of goes the other way, for code
 * that needs the Editor itself.
 */
#include "src/editor/handle.hpp"

#include "src/editor/render/render.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace {

// Keeps no state besides the entity, so its answers come from the editor as it is at the time of
// the call.
class Handle final : public app::EditorHandle {
public:
    explicit Handle(fw::Entity<Editor> e) : entity_(std::move(e)) {}

    fw::EntityId entity_id() const override { return entity_.id(); }
    fw::AnyView view() const override { return fw::AnyView(entity_); }
    // The app passes events as untyped pointers. The cast back holds because the handler is
    // registered under the type id of EditorEvent for this entity.
    fw::Subscription subscribe(fw::App& app, std::function<void(const EditorEvent&, fw::App&)> handler) override {
        return app.add_event_handler(entity_.id(), typeid(EditorEvent),
                                     [handler = std::move(handler)](fw::App& app, const void* e) {
                                         handler(*static_cast<const EditorEvent*>(e), app);
                                     });
    }
    // A reference into the live editor, so later edits show through it; clone_core gives a
    // separate copy.
    const model::Document& document(const fw::App& app) const override { return entity_.read(app).core.document; }
    EditorCore clone_core(const fw::App& app) const override { return entity_.read(app).core.clone(); }
    void load_core_state(fw::App& app, const EditorCore& core) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) { ed.load_core_state(core, cx); });
    }
    bool read_mode(const fw::App& app) const override { return entity_.read(app).read_mode; }
    void set_read_mode(fw::App& app, bool on) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) { ed.set_read_mode(on, cx); });
    }
    bool revert_read_mode_changes(fw::App& app) override {
        auto r = entity_.update(app, [](Editor& ed, EditorContext& cx) { return ed.revert_read_mode_changes(cx); });
        // If the update yields no result, the answer is that nothing was reverted.
        return r.value_or(false);
    }
    void set_subpages(fw::App& app, std::vector<app::DocEntry> pages) override {
        std::vector<SubPage> list;
        list.reserve(pages.size());
        // The entries were passed by value, so their strings can be moved out instead of copied.
        for (auto& p : pages) list.push_back({std::move(p.id), std::move(p.title), std::move(p.icon)});
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) { ed.set_subpages(std::move(list), cx); });
    }
    void refresh_doc_index(fw::App& app, std::vector<app::DocEntry> docs, std::vector<app::BackReference> refs,
                           bool refs_hidden) override {
        // The library keeps seconds; the mention list orders by milliseconds.
        std::vector<DocSummary> summaries;
        summaries.reserve(docs.size());
        // Both times are scaled, so a document modified at second 12 is listed with 12000.
        for (auto& d : docs)
            summaries.push_back(
                {std::move(d.id), std::move(d.title), std::move(d.icon), d.modified * 1000, d.opened * 1000});
        std::vector<Backlink> backlinks;
        backlinks.reserve(refs.size());
        for (auto& r : refs) backlinks.push_back({std::move(r.source_id), std::move(r.mention)});
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) {
            // The editor gets its own document id back, so a refresh of the index does not change
            // which document it stands for.
            ed.refresh_doc_index(ed.doc_directory.doc_id, std::move(summaries), std::move(backlinks), refs_hidden, cx);
        });
    }
    void set_modified_time(fw::App& app, std::uint64_t secs) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) {
            // An unchanged time returns before notify and so causes no redraw.
            if (ed.modified_secs == secs) return;
            ed.modified_secs = secs;
            cx.notify();
        });
    }
    void reveal_block(fw::App& app, model::BlockId id) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) {
            if (!ed.core.block(id)) return;
            ed.pending_scroll = PendingScroll{PendingScroll::Block, id, 0, 0};
            // A hidden block is still made the scroll target, but the caret stays where it was
            // rather than going into text that is not shown.
            if (!ed.core.is_hidden(id)) {
                ed.core.block_selection.reset();
                ed.core.selection = Selection::caret({id, 0});
            }
            cx.notify();
        });
    }
    // Removes the toast and tells whether it was still visible. One that has already faded is
    // cleared as well but gives false, and with no toast nothing is notified.
    bool take_notice(fw::App& app) override {
        auto r = entity_.update(app, [](Editor& ed, EditorContext& cx) {
            auto& toast = ed.image.toast;
            // Worked out before the reset, which discards the time the toast was shown.
            const bool showing = toast && ui::toast_opacity(ui::toast_elapsed(toast->shown_at, cx.now())).has_value();
            if (!toast) return false;
            toast.reset();
            // The toast's task goes with it, so it does not run on for a toast that has been
            // taken.
            ed.image.toast_task.cancel();
            cx.notify();
            return showing;
        });
        return r.value_or(false);
    }
    void focus(fw::Window& window, fw::App& app) override { entity_.read(app).focus_handle.focus(window); }
    void set_covered(fw::App& app, bool covered) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) { ed.set_covered(covered, cx); });
    }
    // The window argument is not needed, as the editor looks up its window by its own window_id.
    void open_find(fw::Window&, fw::App& app, bool replace) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) { ed.open_find(replace, cx); });
    }
    void set_page_width(fw::App& app, store::PageWidth width) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) {
            // The editor holds the width as a byte; make_editor_handle casts it the same way.
            ed.page_width_mode = static_cast<std::uint8_t>(width);
            cx.notify();
        });
    }
    void set_title(fw::App& app, std::string_view title) override {
        (void)entity_.update(app, [&](Editor& ed, EditorContext& cx) { ed.set_title(title, cx); });
    }
    void refresh_after_preferences(fw::App& app) override {
        (void)entity_.update(app, [](Editor& ed, EditorContext& cx) {
            // Texts laid out and headings numbered in the old theme or language go.
            ed.text_store->entries.clear();
            // A new memo object replaces the old one instead of being emptied in place, so anyone
            // still holding the old pointer keeps its contents.
            ed.page_walk = std::make_shared<render::PageWalkMemo>();
            ed.walked_for.reset();
            ed.heading_numbers.clear();
            ed.close_popover();
            cx.notify();
        });
    }

    // Not part of the interface; editor_of reaches it after its cast.
    const fw::Entity<Editor>& entity() const { return entity_; }

private:
    fw::Entity<Editor> entity_;
};

}  // namespace

std::shared_ptr<app::EditorHandle> make_editor_handle(app::EditorInit init, fw::Window& window, fw::App& app) {
    // The document and the id are moved out of init in here. The row is only read, because the
    // reading flag is needed again after the entity is made.
    auto entity = app.make<Editor>([&](EditorContext& cx) {
        Editor ed = Editor::create(std::move(init.document), static_cast<std::uint8_t>(init.width), window, cx);
        ed.catalogue_pinned = init.catalogue_shown;
        ed.doc_directory.doc_id = std::move(init.id);
        // Without a row the editor keeps its default time and info options.
        if (init.row) {
            ed.modified_secs = init.row->modified;
            ed.info_options = {init.row->info.hidden, init.row->info.created, init.row->info.modified};
        }
        return ed;
    });
    // Read mode is switched on through set_read_mode once the editor is complete, not by setting
    // the field, so whatever that method does besides also happens.
    if (init.row && init.row->reading)
        (void)entity.update(app, [](Editor& ed, EditorContext& cx) { ed.set_read_mode(true, cx); });
    return std::make_shared<Handle>(std::move(entity));
}

std::optional<fw::Entity<Editor>> editor_of(const app::EditorHandle& handle) {
    // A handle of another class fails the cast and gives nullopt, so callers have to check the
    // result.
    if (auto* h = dynamic_cast<const Handle*>(&handle)) return h->entity();
    return std::nullopt;
}

}  // namespace velto::editor
