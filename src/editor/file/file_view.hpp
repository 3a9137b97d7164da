#pragma once
// File cards on the page: the file-type icon, the three presentations of a
// card (compact card, audio card, preview frame), the file toolbar over the
// card that holds the caret and the popover over an inline file chip.
//
// Nothing here touches the disk on the UI thread. The first sight of a path
// queues a probe (regular file, size, thumbnail lookup, picture size) that
// the editor runs in a background job after the frame; the answer fills the
// per-view caches below and redraws. Presses check the file afresh, also in
// the background, before opening the desktop's preview.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/media/media.hpp"
#include "core/model/model.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/window.hpp"

namespace velto::file {

namespace fs = std::filesystem;

// ---- the icon

// The three layers of a kind's icon, painted into a square box (the inline
// chips use this). A layer whose asset is missing is skipped.
void paint_file_icon(FileKind kind, fw::Bounds bounds, fw::Window& window);
// The icon as an element of `size` × `size` pixels.
fw::AnyElement file_icon(FileKind kind, float size);

// ---- what the disk said, one entry per path and view

struct FileStatus {
    bool regular = false;
    std::uint64_t size = 0;
    bool operator==(const FileStatus&) const = default;
};

// The blocking calls behind a card, run only in background jobs. Tests put
// fakes here; the real ones are the media rules.
struct FileProbes {
    std::function<FileStatus(const fs::path&)> status;
    // A thumbnail already in the file's cache folder.
    std::function<std::optional<fs::path>(const fs::path&)> cached_thumbnail;
    // Makes the thumbnail (runs the thumbnailer).
    std::function<std::optional<fs::path>(const fs::path&)> make_thumbnail;
    // The natural size of a picture from its header.
    std::function<std::optional<fw::Size>(const fs::path&)> picture_size;
    // Opens the desktop's preview; the error is the notice to show.
    std::function<std::expected<void, std::string>(const fs::path&)> open_preview;
    static FileProbes real();
};

// One probe the render asked for.
struct ProbeRequest {
    fs::path path;
    bool thumbnail = false;  // a document or video preview wants its picture
    bool picture = false;    // an image preview wants its natural size
};

// No operation of this system creates one: every audio card is drawn in its
// no-player state.
struct AudioPlayer {};

// The per-view caches, shared so that the const render can fill the queues.
struct FileViewState {
    FileProbes probes = FileProbes::real();
    std::unordered_map<std::string, FileStatus> file_status;
    std::unordered_map<std::string, ThumbnailState> thumbnails;
    std::unordered_map<std::string, std::optional<fw::Size>> picture_sizes;
    std::unordered_set<std::string> probing;
    std::vector<ProbeRequest> probe_requests;
    std::vector<fs::path> thumbnail_requests;
    std::unordered_map<std::string, std::shared_ptr<AudioPlayer>> audio_players;
    std::shared_ptr<std::unordered_map<model::BlockId, fw::Bounds>> audio_progress_rects =
        std::make_shared<std::unordered_map<model::BlockId, fw::Bounds>>();
};

// ---- pure rules

enum class FileCardHighlight : std::uint8_t { Selected, MenuOpen, Hovered, Plain };

struct HighlightFacts {
    bool preview_render = false;
    bool caret_on_card = false;  // focused, no block or cell selection, collapsed on this card
    bool in_block_selection = false;
    bool in_range = false;          // a text selection over it, no block selection
    bool hover_suppressed = false;  // read mode, a selection drag, the slash menu or a block drag
    bool menu_open_here = false;    // the insert or block menu of this block
    bool menu_open = false;         // either menu, for any block
    bool hovered = false;           // the hovered block, its hover not hidden
};
FileCardHighlight card_highlight(const HighlightFacts& facts);

enum class Presentation : std::uint8_t { Compact, Audio, Preview };
// `exists` false for a token, an unresolved source or a missing file.
Presentation presentation(bool exists, std::uint8_t view_type, std::string_view name);

// The preview frame's boxes for a picture of natural `natural` size (none:
// unknown, taken as 16:9) in `available` pixels.
struct PreviewGeometry {
    float width = 0;    // the frame
    float inner = 0;    // the picture area
    float picture = 0;  // the picture's drawn height
    float box = 0;      // the container's height
};
PreviewGeometry preview_geometry(FileKind kind, float available, std::optional<fw::Size> natural);

// The file toolbar's buttons in order; "divider" stands for the bar.
struct ToolbarLayout {
    std::vector<std::string_view> ids;
    std::vector<std::string_view> highlighted;
    float width = 0;
};
ToolbarLayout toolbar_layout(std::string_view name, std::uint8_t view_type);
// The popover over an inline file chip: its button count and width.
ToolbarLayout popover_layout(std::string_view name);

// Where the toolbar stands (window pixels) over a card in the visible area.
fw::Point toolbar_position(fw::Bounds card, fw::Bounds visible, float width);

// ---- shared pieces of the toolbar, the popover and the audio card

fw::Div toolbar_button(std::string_view id);
fw::Div toolbar_button_with_id(fw::ElementId id);
fw::Div toolbar_divider();

// The start folder of the save and open dialogs: the user's Downloads
// folder, else the home folder, else empty (the dialog's own).
fs::path downloads_folder();

// Copies a regular file over `dest` through a temporary file in its folder,
// flushed and renamed; on failure the temporary file is gone and the
// destination untouched. The error is the system's reason.
std::expected<void, std::string> copy_file_atomic(const fs::path& source, const fs::path& dest);

}  // namespace velto::file
