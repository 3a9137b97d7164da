#pragma once
// What the editor of the open document tells its window. The editor never
// sees the workspace: it emits these and the workspace decides what follows.

#include <cstdint>
#include <string>
#include <variant>

namespace velto::editor {

namespace event {
// After every edit, title, icon, cover, caption and crop changes included.
struct Changed {
    bool operator==(const Changed&) const = default;
};
struct SaveRequested {
    bool operator==(const SaveRequested&) const = default;
};
struct SearchLibrary {
    std::string text;
    bool operator==(const SearchLibrary&) const = default;
};
struct CatalogueShown {
    bool shown = false;
    bool operator==(const CatalogueShown&) const = default;
};
// The id comes from document content (a link or a mention), so it is not
// trusted as a file name.
struct OpenDocument {
    std::string id;
    bool operator==(const OpenDocument&) const = default;
};
// `ordinal`: the block's position in model::walk_blocks order, as a mention
// stores it; block ids are fresh on every load and cannot name a block.
struct OpenAtBlock {
    std::string id;
    std::uint64_t ordinal = 0;
    bool operator==(const OpenAtBlock&) const = default;
};
struct HideReferences {
    bool operator==(const HideReferences&) const = default;
};
// The mode asked for: true reading, false editing.
struct ReadingMode {
    bool reading = false;
    bool operator==(const ReadingMode&) const = default;
};
struct InfoOptions {
    bool hidden = false;
    bool created = false;
    bool modified = true;
    bool operator==(const InfoOptions&) const = default;
};
// The editor showed a notice of its own; the window drops its one.
struct EditorNotice {
    bool operator==(const EditorNotice&) const = default;
};
struct DuplicateDocument {
    bool operator==(const DuplicateDocument&) const = default;
};
}  // namespace event

// Alternatives in tag order 0 to 10.
using EditorEvent = std::variant<event::Changed, event::SaveRequested, event::SearchLibrary, event::CatalogueShown,
                                 event::OpenDocument, event::OpenAtBlock, event::HideReferences, event::ReadingMode,
                                 event::InfoOptions, event::EditorNotice, event::DuplicateDocument>;

inline std::uint8_t tag(const EditorEvent& e) { return static_cast<std::uint8_t>(e.index()); }

}  // namespace velto::editor
