#pragma once
// How the workspace reaches the editor of its open document. The editor
// module implements it (editor::make_editor_handle).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/editor/editor.hpp"
#include "core/model/model.hpp"
#include "core/store/records.hpp"
#include "framework/app/app.hpp"
#include "framework/app/element.hpp"
#include "src/editor/events.hpp"

namespace velto::app {

// A document as the editor lists it (sub-pages, links, mentions).
struct DocEntry {
    std::string id;
    std::string title;  // display title
    std::optional<std::string> icon;
    // Unix seconds, as the library's rows hold them; 0 = never opened.
    std::uint64_t modified = 0;
    std::uint64_t opened = 0;
    bool operator==(const DocEntry&) const = default;
};

// A mention of the open document in another one.
struct BackReference {
    std::string source_id;
    model::MentionRef mention;
    bool operator==(const BackReference&) const = default;
};

struct EditorInit {
    // The document's id in the library; the editor leaves it out of its own
    // mention list.
    std::string id;
    model::Document document;
    std::uint64_t now_secs = 0;
    store::PageWidth width = store::PageWidth::standard;
    bool catalogue_shown = false;
    // The document's index row, when the window has one.
    std::optional<store::InfoRow> row;
};

class EditorHandle {
public:
    virtual ~EditorHandle() = default;

    virtual fw::EntityId entity_id() const = 0;
    virtual fw::AnyView view() const = 0;
    // Events are delivered after the editor's own update has returned.
    virtual fw::Subscription subscribe(fw::App& app,
                                       std::function<void(const editor::EditorEvent&, fw::App&)> handler) = 0;

    virtual const model::Document& document(const fw::App& app) const = 0;
    // An independent copy: document, selection and history.
    virtual editor::EditorCore clone_core(const fw::App& app) const = 0;
    // Takes another editor's state of the same document; emits no change.
    virtual void load_core_state(fw::App& app, const editor::EditorCore& core) = 0;

    virtual bool read_mode(const fw::App& app) const = 0;
    virtual void set_read_mode(fw::App& app, bool on) = 0;
    // In reading mode, undoes an edit and answers true.
    virtual bool revert_read_mode_changes(fw::App& app) = 0;

    virtual void set_subpages(fw::App& app, std::vector<DocEntry> pages) = 0;
    virtual void refresh_doc_index(fw::App& app, std::vector<DocEntry> docs, std::vector<BackReference> refs,
                                   bool refs_hidden) = 0;
    virtual void set_modified_time(fw::App& app, std::uint64_t secs) = 0;
    // Scrolls to the block and puts the caret at its start when it can.
    virtual void reveal_block(fw::App& app, model::BlockId id) = 0;
    // Drops the editor's own notice; whether it had one.
    virtual bool take_notice(fw::App& app) = 0;
    virtual void focus(fw::Window& window, fw::App& app) = 0;
    // Whether one of the window's dialogs stands in front of the page: while
    // one does, the caret is neither drawn nor blinks.
    virtual void set_covered(fw::App& app, bool covered) = 0;
    // Opens the find bar, with the replace row when `replace`.
    virtual void open_find(fw::Window& window, fw::App& app, bool replace) = 0;
    virtual void set_page_width(fw::App& app, store::PageWidth width) = 0;
    // Sets the title as a plain text: one undo step, reported as an edit.
    virtual void set_title(fw::App& app, std::string_view title) = 0;
    // After a change of theme, language or appearance: drops the laid-out
    // text and the heading numbers and closes the open popover.
    virtual void refresh_after_preferences(fw::App& app) = 0;
};

// The page editor of a window's document (editor::make_editor_handle).
std::shared_ptr<EditorHandle> make_editor(EditorInit init, fw::Window& window, fw::App& app);

}  // namespace velto::app
