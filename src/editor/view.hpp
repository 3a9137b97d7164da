#pragma once
// The editor view: one open document in one window. It wraps the editing
// core, owns the popovers' text fields and the menus' state, turns actions,
// typed text and composition into core operations and tells the workspace
// what happened through EditorEvent.

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/codelang/codelang.hpp"
#include "core/media/media.hpp"
#include "core/emoji/emoji.hpp"
#include "core/editor/editor.hpp"
#include "core/model/model.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/app/text_input.hpp"
#include "framework/app/window.hpp"
#include "src/editor/button.hpp"
#include "src/editor/countdown.hpp"
#include "src/editor/inline_card.hpp"
#include "src/editor/reminder.hpp"
#include "src/editor/cover/cover.hpp"
#include "src/editor/image/image.hpp"
#include "src/editor/blocks/table_state.hpp"
#include "src/editor/drag/drag.hpp"
#include "src/editor/events.hpp"
#include "src/editor/file/file_view.hpp"
#include "src/editor/page/page.hpp"
#include "src/editor/render/catalogue.hpp"
#include "src/editor/render/lightbox.hpp"
#include "src/editor/render/render.hpp"
#include "src/editor/scrollbar.hpp"
#include "src/input/text_field.hpp"
#include "src/editor/overlays/anchors.hpp"
#include "src/editor/overlays/menus.hpp"
#include "src/editor/overlays/overlay_kind.hpp"
#include "src/editor/blocks/code_block_highlight.hpp"
#include "src/text/element.hpp"

namespace velto::links {
// Whether the text holds "://": a slash typed inside an address never opens
// or keeps the slash menu.
bool contains_scheme_separator(std::string_view text);
}  // namespace velto::links

namespace velto::render {
struct RenderPass;
}

namespace velto::editor {

class Editor;
using EditorContext = fw::Context<Editor>;

// The input-method composition in progress, in byte offsets of one block.
struct MarkedRange {
    BlockId block = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const MarkedRange&) const = default;
};

// The slash menu and the mention menu share this shape: the trigger
// character sits at `trigger`, the query runs from `query_start` to the caret.
// `list` is the menu's own list state, made anew each time the menu opens.
template <class List>
struct TypedMenuState {
    bool open = false;
    BlockId block = 0;
    std::size_t trigger = 0;
    std::size_t query_start = 0;
    std::uint64_t highlighted = 0;
    List list;
    bool operator==(const TypedMenuState&) const = default;
};
using SlashMenuState = TypedMenuState<overlays::InsertList>;
using MentionMenuState = TypedMenuState<overlays::OwnedScroll>;

// The one popover the editor has open; opening one closes any other.
using overlays::Popover;
namespace popover = overlays::popover;

enum class ToastLevel : std::uint8_t { Success = 0, Error = 1, Info = 2 };

struct EditorToast {
    ToastLevel level = ToastLevel::Info;
    std::shared_ptr<const std::string> message;
    fw::Instant shown_at{};
};

// A resize drag on an image's corner handle.
enum class ResizeState : std::uint8_t { None = 0, Pressed = 1, Changed = 2 };
struct ImageResize {
    BlockId block = 0;
    float start_x = 0;
    float start_width = 0;
    float direction = 1;
    float factor = 1;
    float max_width = 32;
    float aspect = 1;
    fw::CursorStyle cursor = fw::CursorStyle::Arrow;
    ResizeState state = ResizeState::None;
};

// What a background look at a file found: whether it exists and its header.
struct ImageProbe {
    bool exists = false;
    std::optional<image::ImageInfo> info;
};
// Probes by path text; an entry without a value is still being probed.
using ImageProbes = std::unordered_map<std::string, std::optional<ImageProbe>>;

// Where a crop stands: off, on and at rest, a handle being dragged, or the
// box being moved.
enum class CropMode : std::uint8_t { Off, Idle, Edges, Move };

// The image-related state the editor reads; image handling fills it in.
struct ImageState {
    std::filesystem::path library_root;
    std::optional<EditorToast> toast;
    fw::Task toast_task;
    CropMode crop_mode = CropMode::Off;
    std::optional<BlockId> hovered_image;
    std::optional<std::pair<BlockId, bool>> drop_line;
    // The image viewer ("lightbox").
    lightbox::ViewerState viewer;
    bool crop_on() const { return crop_mode != CropMode::Off; }

    // Sources and natural sizes, answered from `probes` so that no frame
    // touches the disk; made on first use.
    std::shared_ptr<image::ImageSources> sources;
    std::shared_ptr<ImageProbes> probes = std::make_shared<ImageProbes>();
    std::unordered_map<BlockId, float> column_widths;
    BlockId crop_block = 0;
    std::array<float, 4> crop_box{0, 0, 1, 1};
    // The start of a crop drag: the box and the whole image in pixels.
    image::CropDrag crop_drag;
    fw::CursorStyle crop_cursor = fw::CursorStyle::Arrow;
    ImageResize resize;
    // Web downloads and probes go through these; tests replace them.
    std::function<bool(std::string_view address, const std::filesystem::path& dest)> download =
        image::download_web_image;
    std::function<std::optional<image::ImageInfo>(const std::filesystem::path&)> read_info = image::read_image_info;
};

// The cropped part of an image block's local file.
struct CroppedImage {
    std::filesystem::path path;
    model::CropRect crop{0, 0, 1, 1};
    fw::Size size;
};

// A link range of a text block.
struct LinkTarget {
    BlockId block = 0;
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const LinkTarget&) const = default;
};

// The parts of a link card the pointer can be over; the more menu lies
// outside the card.
enum class LinkCardPart : std::uint8_t { Card, MoreButton, MoreMenu };

// The hovered link and its card. `link` and `link_block` name the hovered
// link; `hover` holds, by part, whether the pointer is over that part.
struct LinkHover {
    std::optional<text::ByteRange> link;
    BlockId link_block = 0;
    bool card_shown = false;
    fw::Task task;
    std::array<bool, 3> hover{};
    std::optional<LinkTarget> shown;
    // A show (true) or hide waiting for `task`.
    std::optional<std::pair<bool, LinkTarget>> pending;
    bool more_open = false;
    fw::Task menu_task;
    // Counts the cards shown; the card's fade is keyed by it.
    std::uint64_t cards_shown = 0;
    bool over(LinkCardPart part) const { return hover[static_cast<std::size_t>(part)]; }
};
inline constexpr fw::Duration LINK_CARD_DELAY = std::chrono::milliseconds(1000);
inline constexpr fw::Duration LINK_MENU_CLOSE_DELAY = std::chrono::milliseconds(200);

// One hit of the find bar: a byte range of a block's text (block 0: the title).
struct FindHit {
    BlockId block = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const FindHit&) const = default;
};

// A block's hits as last matched, kept while its text and the query stay.
struct FindBlockMemo {
    std::uint64_t key = 0;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
};

// The find bar: closed, open, or open with `current` naming the hit shown.
enum class FindMode : std::uint8_t { Open, OpenCurrent, Closed };

struct FindState {
    FindMode mode = FindMode::Closed;
    std::uint64_t current = 0;
    std::vector<FindHit> matches;
    // Each block's hits as (first index, count) in `matches`.
    std::unordered_map<BlockId, std::pair<std::size_t, std::size_t>> spans;
    bool replace_row = false;
    std::u32string memo_query;
    std::unordered_map<BlockId, FindBlockMemo> memo;
    bool open() const { return mode != FindMode::Closed; }
    bool has_current() const { return mode == FindMode::OpenCurrent && current < matches.size(); }
};

// One library document as the editor lists it for mentions.
struct DocSummary {
    std::string id;
    std::string title;
    std::optional<std::string> icon;
    std::uint64_t modified = 0;
    std::uint64_t opened = 0;  // 0: never opened
    bool operator==(const DocSummary&) const = default;
};

struct Backlink {
    std::string source_id;
    model::MentionRef mention;
    bool operator==(const Backlink&) const = default;
};

struct DocDirectory {
    std::optional<std::uint64_t> mentions_counter;
    std::vector<std::string> doc_mentions;
    std::string doc_id;
    std::vector<Backlink> backlinks;
    // Replaced as a whole by a refresh; one entry changes in place (and
    // `version` counts it) when only that document's title or icon changed.
    std::shared_ptr<std::vector<DocSummary>> doc_summaries = std::make_shared<std::vector<DocSummary>>();
    // The trimmed titles of `doc_summaries`, lower-cased once per change
    // so that filtering a long list costs no case folding per keystroke.
    std::shared_ptr<std::vector<std::string>> lower_titles = std::make_shared<std::vector<std::string>>();
    std::set<std::string> refs_collapsed;
    std::uint64_t version = 0;
    std::array<bool, 2> refs_expanded{};
    bool refs_hidden = false;
    std::uint8_t refs_tab = 2;
};

// The mention menu's candidates as last filtered and what they came from.
// The menu reads them on every frame; the filter runs again only when the
// query, the library, the document or the shown language differs.
struct MentionCandidates {
    std::shared_ptr<const std::vector<DocSummary>> from;
    std::uint64_t from_version = 0;
    std::string own_id;
    std::string query_lower;
    bool english = false;
    std::vector<DocSummary> list;
};

// A child document listed by the sub-page list block.
struct SubPage {
    std::string id;
    std::string title;
    std::optional<std::string> icon;
    bool operator==(const SubPage&) const = default;
};

// The block menu's rows, in tag order.
namespace block_menu {
struct Cut {};
struct Copy {};
struct Delete {};
struct Indent {};
struct Outdent {};
struct Align {
    model::Alignment align = model::Alignment::Left;
};
struct TurnInto {
    BlockKind kind;
};
struct ToggleHeaderRow {};
struct ToggleHeaderColumn {};
struct DistributeColumns {};
}  // namespace block_menu
struct BlockMenuCommand
    : std::variant<block_menu::Cut, block_menu::Copy, block_menu::Delete, block_menu::Indent, block_menu::Outdent,
                   block_menu::Align, block_menu::TurnInto, block_menu::ToggleHeaderRow, block_menu::ToggleHeaderColumn,
                   block_menu::DistributeColumns> {
    using variant::variant;
    std::uint8_t tag() const { return static_cast<std::uint8_t>(index()); }
};

struct PendingScroll {
    enum Kind : std::uint8_t { None, Caret, TextPosition, Block };
    Kind kind = None;
    BlockId block = 0;
    std::size_t offset = 0;
    std::uint32_t attempts = 0;
};

// The group of an insert row; 3 past the table.
std::uint8_t slash_row_group(std::size_t row);

// A slash opens its menu after these; a mention trigger needs nothing before it.
inline constexpr std::string_view SLASH_TRIGGERS[] = {"/", "\u3001"};
inline constexpr std::size_t MENTION_QUERY_MAX_CHARS = 40;
inline constexpr std::size_t MENTION_MAX_CANDIDATES = 20;
// Larger clipboard metadata counts as absent; the text is pasted instead.
inline constexpr std::size_t CLIPBOARD_METADATA_MAX_BYTES = 16u << 20;
// A completed address the finder refuses.
inline constexpr std::string_view LINK_REFUSED_MESSAGE = "请输入有效的链接。";
inline constexpr std::string_view READ_MODE_NOTICE = "当前为阅读模式，请切换为编辑模式后重试";

// Menu keys of Editor::menu_key.
enum class MenuKey : std::uint8_t { Up = 0, Down = 1, Enter = 2, Close = 3, CloseNotify = 4 };
enum class MentionKey : std::uint8_t { Previous, Next, Choose };

// Tomorrow at the local time of `now_ms` rounded down to the half hour, as
// Unix milliseconds; `offset_secs` east of UTC.
std::int64_t reminder_time_for(std::int64_t now_ms, std::int64_t offset_secs);

// Candidates for a query from a document list and its lower-cased trimmed
// titles (same order; empty for an untitled document, which matches as
// "未命名文档" or, in English, "untitled"): all but `own_id`, matching or
// ordered as the menu lists them, at most 20. `query_lower` must already be
// trimmed and folded.
std::vector<DocSummary> filter_summaries(const std::vector<DocSummary>& docs, const std::vector<std::string>& lower,
                                         std::string_view own_id, std::string_view query_lower, bool english);
// The word-count pill's text: "{} 字", or "1 word" and "{} words" in English.
std::string word_count_label(std::uint64_t count, bool english);

// The table of contents' panel: its scroll positions, the rows it shows
// with the outline change and the folded entries they were left from, its
// folded entries and what the heading spy saw last.
struct TocUi {
    fw::ScrollHandle scroll;
    std::shared_ptr<fw::UniformListScrollHandle> list_scroll = std::make_shared<fw::UniformListScrollHandle>();
    std::shared_ptr<const std::vector<catalogue::ListRow>> rows;
    std::optional<std::uint64_t> rows_for;
    std::set<BlockId> rows_folded;
    std::set<BlockId> collapsed;
    page::SpyLast spy;
};

// The page cover: its repositioning, its geometry, and its source with the
// natural size its file header gave.
struct CoverUi {
    cover::CoverEdit edit;
    cover::CoverGeometry geometry;
    std::optional<std::pair<std::string, std::optional<fw::Size>>> size_cache;
};

// Dragging: a block drag from the gutter, the blocks the last drop moved,
// the drag preview's laid-out text (apart from the page's), and whether
// rows, columns or blocks are being dragged (the toolbars stay hidden).
struct DragUi {
    drag::BlockDrag block;
    std::optional<drag::MovedBlocks> moved;
    std::shared_ptr<text::TextStore> preview_store;
    bool in_progress = false;
};

// Tables: the hovered insert button, the toolbar's delete preview, the
// pointer gesture, the auto-scroll's last step and, written by layout, each
// pinned header row's rectangle (bands go to the editor's
// `table_line_bounds`); each row's place as last laid out, kept across
// frames so that rows out of view are drawn as spacers of that height; and
// the keys of the rows kept between frames, as the rows drawn last worked
// them out.
struct TableUi {
    tables::TableInsertHover insert_hover;
    bool delete_preview = false;
    std::optional<tables::TableGesture> gesture;
    std::optional<fw::Instant> autoscroll_tick;
    std::shared_ptr<std::unordered_map<BlockId, fw::Bounds>> pinned_headers =
        std::make_shared<std::unordered_map<BlockId, fw::Bounds>>();
    std::shared_ptr<overlays::TableLineMap> row_extents = std::make_shared<overlays::TableLineMap>();
    std::shared_ptr<tables::KeptRowKeys> kept_row_keys = std::make_shared<tables::KeptRowKeys>();
};

// Column layouts: the divider drag, the hovered gap and columns growing in.
struct ColumnUi {
    std::optional<columns::ColumnDividerDrag> divider_drag;
    std::optional<columns::ColumnGapHover> hovered_gap;
    std::unordered_map<BlockId, columns::ColumnInsertAnim, IdHash> insert_anims;
};

class Editor {
public:
    using Event = EditorEvent;

    EditorCore core;
    std::optional<std::uint64_t> last_render_key;
    DocDirectory doc_directory;
    MentionMenuState mention_menu;
    // Filtering is logically a read, so the kept result may change under a const editor.
    mutable MentionCandidates mention_candidates;
    std::optional<MarkedRange> marked_range;
    std::optional<BlockId> hovered_block;
    // The block whose fold state changed last and when: its handle turns for 0.2 s.
    std::optional<std::pair<BlockId, fw::Instant>> fold_turn;
    SlashMenuState slash_menu;
    LinkHover link_hover;
    std::optional<BlockId> active_heading;
    std::optional<BlockId> pending_heading;
    bool outline_valid = false;
    ImageState image;
    FindState find;
    PendingScroll pending_scroll;
    std::string last_code_language = std::string(model::PLAIN_TEXT_LANGUAGE);
    std::vector<SubPage> subpages;
    std::vector<fw::Subscription> subscriptions;
    std::optional<model::ColorName> last_text_color;
    std::optional<model::ColorName> last_background = model::ColorName("light-yellow");
    std::optional<Document> read_snapshot;
    std::optional<float> goal_x;
    fw::FocusHandle focus_handle;
    std::optional<fw::Task> blink_task;
    // A dialog of the window stands in front of the page: the page is drawn
    // as when it does not hold the keyboard, and the caret neither shows nor
    // blinks (set_covered).
    bool covered = false;
    Popover overlay;
    // Written by the render: each block's laid-out text and rectangle.
    std::shared_ptr<text::LayoutMap> layout = std::make_shared<text::LayoutMap>();
    std::shared_ptr<text::TextStore> text_store = std::make_shared<text::TextStore>();
    std::shared_ptr<std::unordered_map<BlockId, fw::Bounds>> block_bounds =
        std::make_shared<std::unordered_map<BlockId, fw::Bounds>>();
    std::shared_ptr<std::vector<page::CellRect>> cell_rects = std::make_shared<std::vector<page::CellRect>>();
    std::shared_ptr<page::BoundsMap> image_rects = std::make_shared<page::BoundsMap>();
    // The blocks whose handles show under the pointer, as the render lists them.
    std::vector<BlockId> gutter_blocks;
    // The link under the press, opened on a release without a drag.
    std::optional<std::string> pressed_link_url;
    // The page list and what the last walk of the document gave it: the
    // items with their keys, the caret order and equation numbers.
    std::shared_ptr<fw::ListState> page_list = fw::list_state(0, 200);
    std::shared_ptr<render::PageWalkMemo> page_walk = std::make_shared<render::PageWalkMemo>();
    // The walk's items as the list shows them: with the transient keys
    // (at `transient_items`) and the tail's key with the mentioned documents.
    page::PageItems page_items_view;
    std::vector<std::size_t> transient_items;
    std::vector<std::uint64_t> page_item_keys;
    page::PageLayout page_layout;
    // The walk's caret order the frame was drawn with, shared so that it
    // stands (the memo with it) until the next frame walks again, even when
    // the memo is dropped in between.
    std::shared_ptr<const render::CaretOrder> frame_caret = std::make_shared<const render::CaretOrder>();
    render::SelectionSpan frame_selection;
    std::unordered_set<BlockId, IdHash> frame_selected;
    bool frame_focused = false;
    // The caret of a top-level text row is painted over the page, not by
    // the row's text, so that the row is kept while the caret moves along it
    // or blinks: its block (none while a text paints it), byte and whether it
    // shows this frame. The rows name the block as they are built.
    struct CaretOverRow {
        std::optional<BlockId> block;
        std::uint64_t offset = 0;
        bool shown = false;
    };
    std::shared_ptr<CaretOverRow> caret_over_row = std::make_shared<CaretOverRow>();
    // The page header's document icon and cover button as last drawn;
    // pickers attach there.
    std::shared_ptr<std::optional<fw::Bounds>> icon_anchor = std::make_shared<std::optional<fw::Bounds>>();
    std::shared_ptr<std::optional<fw::Bounds>> cover_anchor = std::make_shared<std::optional<fw::Bounds>>();
    // The headings the table of contents lists.
    std::vector<catalogue::CatalogueRow> outline;
    TocUi toc_ui;
    // The change the outline was last checked at, what it was built from
    // (an edit that cannot have changed it keeps it), and its rebuilds.
    std::optional<std::uint64_t> outline_built_for;
    std::optional<catalogue::OutlineSource> outline_source;
    std::uint64_t outline_version = 0;
    CoverUi cover_ui;
    // The page's rectangle and the open popover's anchor as last laid out.
    std::shared_ptr<std::optional<fw::Bounds>> page_bounds = std::make_shared<std::optional<fw::Bounds>>();
    std::shared_ptr<std::optional<fw::Bounds>> overlay_anchor = std::make_shared<std::optional<fw::Bounds>>();
    // Written by the page layout: the overlay layer's window position, each
    // table row's and column's rectangle, each file card's, and the cover button's.
    std::shared_ptr<fw::Point> layer_origin = std::make_shared<fw::Point>();
    std::shared_ptr<overlays::TableLineMap> table_line_bounds = std::make_shared<overlays::TableLineMap>();
    std::shared_ptr<page::BoundsMap> file_card_rects = std::make_shared<page::BoundsMap>();
    // File cards: what the disk said of each path, thumbnails, the probes and
    // thumbnail jobs the render queued, and the audio cards' mute switch.
    std::shared_ptr<file::FileViewState> files = std::make_shared<file::FileViewState>();
    bool audio_muted = false;
    // A document icon drawn by a host's own header instead of the page's;
    // the emoji picker hangs from it when set, else from icon_anchor.
    std::shared_ptr<std::optional<fw::Bounds>> doc_icon_bounds = std::make_shared<std::optional<fw::Bounds>>();
    // The pending follow-up of a random icon that opens the emoji picker.
    fw::Task icon_follow_up;
    // Every anchor the overlay pass looked up this frame, found or not; the
    // render takes it to check the anchors again after layout.
    std::vector<overlays::ResolvedAnchor> resolved_anchors;
    std::unordered_map<BlockId, std::string, IdHash> heading_numbers;
    // A press in a gap between blocks.
    std::optional<fw::Point> press_point;
    DragUi drag_ui;
    TableUi table_ui;
    ColumnUi column_ui;

    fw::Entity<input::TextField> find_field;
    fw::Entity<input::TextField> replace_field;
    std::unordered_map<BlockId, fw::Entity<input::TextField>, IdHash> caption_fields;
    std::unordered_set<BlockId, IdHash> folded_code_blocks;
    std::unordered_map<BlockId, fw::Subscription, IdHash> caption_subscriptions;
    // Each code block's visual rows per logical line in its last layout.
    std::shared_ptr<std::unordered_map<BlockId, std::vector<std::uint64_t>, IdHash>> code_line_rows =
        std::make_shared<std::unordered_map<BlockId, std::vector<std::uint64_t>, IdHash>>();
    std::shared_ptr<render::CodeHighlights> code_highlights = std::make_shared<render::CodeHighlights>();

    bool pressing = false;
    bool hovered_block_out_of_view = false;
    bool caret_visible = true;
    bool toolbar_hidden = false;
    bool typing = false;
    bool text_changed = false;
    bool catalogue_pinned = false;
    bool read_mode = false;
    std::uint8_t page_width_mode = 0;
    // The document's display flags as its index row holds them.
    event::InfoOptions info_options;
    // The document's last save as the library reports it (Unix seconds).
    std::uint64_t modified_secs = 0;

    // The window the editor lives in; tasks and field events look it up.
    std::uint64_t window_id = 0;

    // Builds the editor for one document (the find bar's fields, their
    // subscriptions, the core, the caret blink).
    static Editor create(Document document, std::uint8_t page_width_mode, fw::Window& window, EditorContext& cx);

    // ---- after-edit hook, events, blink (view.cpp)
    void after_edit(EditorContext& cx);
    void restart_cursor_blink(EditorContext& cx);
    // The window tells the page, before drawing it, whether one of its
    // dialogs stands in front; the caret comes back, blinking anew, when the
    // last one goes.
    void set_covered(bool on, EditorContext& cx);
    // Takes another editor's state of the same document, keeping this
    // editor's selection; reports no change.
    void load_core_state(const EditorCore& other, EditorContext& cx);
    void show_toast(ToastLevel level, std::string_view message, EditorContext& cx);
    bool focused(const fw::Window& window) const { return focus_handle.is_focused(window); }
    // Gives the keyboard focus back to the editor in its window.
    void focus_self(EditorContext& cx);
    void close_popover() { overlay = popover::None{}; }
    // The reminder popover is open while it is the overlay; its own state keeps the rest.
    bool reminder_open() const { return overlay.is<popover::Reminder>(); }
    // The insert list of the menu that shows it: the typed slash menu, the
    // insert menu or the block menu's insert submenu; none otherwise.
    overlays::InsertList* insert_list();
    const overlays::InsertList* insert_list() const { return const_cast<Editor*>(this)->insert_list(); }
    // ---- the overlay layer (overlays/)
    // The maps of the last layout that anchors are looked up in.
    overlays::AnchorMaps anchor_maps() const;
    // `content` 4 px under the cover button, none while the button is not laid out.
    std::optional<fw::AnyElement> popover_below_anchor(fw::AnyElement content) const;
    // Enter in the ordered-number menu's field and its confirm button.
    void confirm_list_start(EditorContext& cx);
    void on_number_field_event(input::TextFieldEvent event, EditorContext& cx);
    // A text field for the popover opening now, its events going to
    // `on_event` for as long as the popover keeps it.
    using FieldHandler = void (*)(Editor&, input::TextFieldEvent, EditorContext&);
    overlays::OwnedField popover_field(std::string_view placeholder, FieldHandler on_event, EditorContext& cx);
    void hide_link_card(EditorContext& cx);
    fw::AnyElement render(fw::Window& window, EditorContext& cx);

    // ---- the page (render/editor_render.cpp)
    // One item of the page list: the header, a block row or the area below.
    fw::AnyElement render_page_item(std::size_t index, fw::Window& window, EditorContext& cx);
    fw::AnyElement render_page_header(fw::Window& window, EditorContext& cx);
    // The page's side paddings around a row of it.
    fw::AnyElement padded_row(fw::AnyElement inner) const;
    // The caret painted over a top-level text row (see caret_over_row),
    // clipped to the page's view.
    fw::AnyElement render_caret_over_row() const;
    // A block row, padded; a kept one is the list item itself, paddings and all.
    fw::AnyElement render_block_row(std::size_t index, const page::BlockItem& item, fw::Window& window,
                                    EditorContext& cx);
    // The key under which a block row is kept between frames: everything its
    // build reads. None when the row must be built: it holds a caret its text
    // paints, or the handle, or a selection, drag or composition is on the page.
    std::optional<std::uint64_t> kept_row_key(std::size_t index, const model::Block& block,
                                              const model::BlockList& siblings, std::size_t at,
                                              const render::RenderPass& pass) const;
    // No selection, composition, drag or panel draws on the page's rows.
    bool rows_quiet() const;
    // The row shows its block's text alone: no placeholder, fold or nested rows.
    bool row_shows_block_alone(const model::Block& block, const render::RenderPass& pass) const;
    fw::AnyElement render_below(fw::Window& window, EditorContext& cx);
    // The text element of a block (0: the title) with this frame's caret,
    // selection and composition.
    text::BlockTextElement block_text(BlockId id, const RichText& text) const;
    // Words of the block selection or the selected text; none for a caret.
    std::optional<std::uint64_t> selection_word_count() const;
    // The selected blocks and their words, kept while the document and the
    // block selection stay as they were.
    struct BlockSelectionMemo {
        std::uint64_t counter = 0;
        std::optional<BlockSelection> selection;
        std::vector<BlockId> blocks;
        std::uint64_t words = 0;
    };
    const BlockSelectionMemo& block_selection_memo() const;
    mutable std::optional<BlockSelectionMemo> selection_memo;
    // The page geometry, and the items and their keys when the render key changed.
    void update_page_items(fw::Window& window);
    void walk_page_items(std::uint64_t header_key, std::uint64_t tail,
                         const std::vector<page::TransientKey>& transient);
    // What every item key starts from: the column width and the theme.
    std::uint64_t page_walk_seed() const;
    // What the page walk reads, for this frame's geometry.
    render::PageWalkInput page_walk_input(std::uint64_t header_key, std::uint64_t tail) const;

    // The table of contents "catalogue": the pin button, and the rows when pinned.
    fw::AnyElement render_catalogue(fw::Window& window, EditorContext& cx);
    void refresh_outline();
    // The current entry follows the scroll, the caret or a picked entry;
    // whether it changed.
    bool follow_active_heading();
    // The page's scrollbar track, drawn right after the page.
    fw::AnyElement render_scrollbar() const;
    std::shared_ptr<render::ScrollbarState> scrollbar = std::make_shared<render::ScrollbarState>();
    // The colour and corner radius of a selected block's highlight.
    std::pair<fw::Hsla, float> block_selection_style() const;
    // The block a page item shows, through its path; none for a stale path.
    const model::Block* block_of_item(const page::BlockItem& item) const;
    // The documents this one mentions, each once, in order of first mention.
    void refresh_doc_mentions();
    // Caption fields follow the captions of a drawn row and the blocks it holds.
    void sync_caption_fields(const model::Block& block, EditorContext& cx);
    // The image whose caption field has the focus; leaving an empty one removes it.
    void track_caption_focus(fw::Window& window, EditorContext& cx);
    std::optional<BlockId> caption_focused_image;

    // The image viewer: its per-frame upkeep and its element (render/lightbox_view.cpp).
    void lightbox_upkeep(fw::Window& window, EditorContext& cx);
    std::optional<fw::AnyElement> render_lightbox(fw::Window& window, EditorContext& cx);

    // ---- image blocks (image/)
    fw::AnyElement render_image_block(const Block& block, float available_width, bool preview, fw::Window& window,
                                      EditorContext& cx);
    std::optional<image::ImageLayout> image_block_layout(BlockId block);
    std::optional<CroppedImage> image_crop_rect(BlockId block);
    image::ImageSources& image_sources();
    // The source as drawn: a local file still being probed reads as downloading.
    image::ImageSource resolve_image_source(std::string_view source, EditorContext& cx);
    void load_image_source(std::string_view source, EditorContext& cx);
    void spawn_web_image_downloads(EditorContext& cx);
    void track_image_hover(fw::Point point, EditorContext& cx);
    void begin_image_resize(BlockId block, bool left, fw::CursorStyle cursor, float x, EditorContext& cx);
    void drag_image_resize(float x, EditorContext& cx);
    // The end of a resize or crop drag: a release, or a move without the button.
    void end_image_drag(EditorContext& cx);
    void toggle_image_crop(BlockId block, EditorContext& cx);
    void press_crop(bool move, fw::CursorStyle cursor, std::int8_t edge_x, std::int8_t edge_y, fw::Point point,
                    int clicks, EditorContext& cx);
    void update_crop_drag(fw::Point point, bool lock, EditorContext& cx);
    void commit_image_crop(bool select_after, EditorContext& cx);
    void reset_image_crop(BlockId block, EditorContext& cx);
    void edit_image_caption(BlockId block, EditorContext& cx);
    bool image_selected(BlockId block, bool focused) const;
    // At the start of a render: crop mode ends with its block, and saves
    // when the selection has left the image.
    void check_image_crop(EditorContext& cx);
    void open_lightbox(BlockId block, EditorContext& cx);
    // An image resize or crop drag in progress follows the pointer.
    bool continue_image_drag(const fw::MouseMoveEvent& e, EditorContext& cx);
    // The viewer's picture of an image block; none when its source does not resolve.
    std::optional<lightbox::ViewerImage> viewer_image(BlockId block);
    // Fits the shown picture to the view; keeps its pan within the picture.
    void fit_lightbox_image();
    void clamp_lightbox_pan();
    // Shows the controls again and restarts their hiding timer.
    void wake_lightbox_controls(EditorContext& cx);
    // The turned picture, made in the background: it lands in
    // `image.viewer.rotated` and redraws.
    void prepare_rotated_image(BlockId block, std::uint8_t rotation, EditorContext& cx);
    // The download button: a copy saved where the save dialog says.
    void download_viewer_image(EditorContext& cx);

    // ---- the cover (cover/cover.cpp)
    fw::AnyElement render_cover(fw::Window& window, EditorContext& cx);
    std::optional<fw::Size> cover_natural_size(const std::string& source);
    // The cover menu's "调整图片位置".
    void start_cover_reposition(EditorContext& cx);
    void start_cover_drag(fw::Point at, EditorContext& cx);
    void drag_cover(const fw::MouseMoveEvent& e, EditorContext& cx);
    void end_cover_drag(EditorContext& cx);
    void cancel_cover(EditorContext& cx);
    // Stores the shown position when it moved: one undo step, or none.
    void confirm_cover(EditorContext& cx);
    void set_cover(std::optional<model::DocumentCover> cover, EditorContext& cx);

    // ---- command handlers (commands.cpp)
    void toggle_mark(std::size_t mark, EditorContext& cx);
    void apply_colors(const model::ColorChange& text_color, const model::ColorChange& background, EditorContext& cx);
    void apply_last_colors(EditorContext& cx);
    // Whether the selection has each style throughout, in one walk.
    std::vector<bool> selection_has_styles(std::span<const std::function<bool(const model::TextStyle&)>> preds) const;
    void align(model::Alignment align, EditorContext& cx);
    void align_left(EditorContext& cx) { align(model::Alignment::Left, cx); }
    void align_center(EditorContext& cx) { align(model::Alignment::Center, cx); }
    void align_right(EditorContext& cx) { align(model::Alignment::Right, cx); }
    void set_block_background(BlockId block, const std::optional<model::ColorName>& color, EditorContext& cx);
    void enter(EditorContext& cx);
    void backspace(EditorContext& cx);
    void delete_forward(EditorContext& cx);
    void delete_word_forward(EditorContext& cx);
    void indent(EditorContext& cx);
    void outdent(EditorContext& cx);
    void move_blocks(bool down, EditorContext& cx);
    void toggle_todo(EditorContext& cx);
    void turn_into(BlockKind kind, bool toggle, EditorContext& cx);
    void turn_into_code(EditorContext& cx);
    BlockKind remembered_callout_kind() const;
    void open_code_language_menu(BlockId block, EditorContext& cx);
    void set_code_language(BlockId block, std::string_view language, EditorContext& cx);
    void insert_reminder(EditorContext& cx);
    void set_title(std::string_view text, EditorContext& cx);
    void escape(EditorContext& cx);
    void move_caret_to_end(EditorContext& cx);
    void set_subpages(std::vector<SubPage> list, EditorContext& cx);
    void block_menu_command(BlockId block, const BlockMenuCommand& command, EditorContext& cx);
    bool target_block_folded() const;
    // The alignment of the first target block, left when there is none.
    model::Alignment target_block_alignment() const;
    void open_formula_editor(BlockId block, std::size_t offset, EditorContext& cx);
    // The formula whose chip lies under a window point: (block, offset).
    std::optional<std::pair<BlockId, std::size_t>> formula_at(BlockId block, fw::Point point) const;
    // A press on a formula (edit mode, no Shift) opens its editor.
    bool press_formula(TextPos pos, fw::Point point, EditorContext& cx);
    void undo(EditorContext& cx);
    void redo(EditorContext& cx);
    bool menu_key(MenuKey key, EditorContext& cx);
    std::string slash_query() const;
    std::vector<std::size_t> slash_menu_items() const;
    // A chosen insert row (slash_apply.cpp): removes the typed trigger and
    // query, then turns or inserts the block, as one undo step. `size` is
    // (rows, columns) for tables and columns, defaults 3 x 3 and two columns.
    void apply_slash_item(menus::SlashKind kind, std::uint8_t level,
                          std::optional<std::pair<std::uint32_t, std::uint32_t>> size, model::ButtonAction action,
                          EditorContext& cx);
    // The same for a row of SLASH_ITEMS with its defaults.
    void apply_slash_row(std::size_t row, EditorContext& cx);

    // ---- text input (input.cpp), UTF-16 ranges within the head block
    std::optional<fw::Utf16Selection> selected_text_range() const;
    std::optional<fw::Utf16Range> marked_text_range() const;
    std::optional<fw::RangeText> text_for_range(fw::Utf16Range range) const;
    void replace_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text, EditorContext& cx);
    void replace_and_mark_text_in_range(std::optional<fw::Utf16Range> range, std::string_view text,
                                        std::optional<fw::Utf16Range> selected, EditorContext& cx);
    void unmark_text(EditorContext& cx);
    std::optional<fw::Bounds> bounds_for_range(fw::Utf16Range range) const;
    std::optional<std::size_t> character_index_for_point(fw::Point point) const;

    // ---- caret movement over the last frame's layout (caret_moves.cpp)
    void move_caret_horizontal(bool right, bool by_word, bool extend, EditorContext& cx);
    void move_caret_vertical(bool down, bool extend, EditorContext& cx);
    std::size_t visual_line_boundary(bool end, bool extend, EditorContext& cx);
    std::optional<TextPos> hit_test(fw::Point point) const;
    void drag_select_to(fw::Point point, EditorContext& cx);
    // Scrolls `list` to the pending target; a target not laid out yet is
    // asked for again, three times at most.
    void apply_pending_scroll(fw::ListState& list, const page::ItemOf& item_of, EditorContext& cx);
    // The caches of the last frame and the caret order of the document now.
    page::LayoutCache layout_cache() const;
    const render::CaretOrder& caret_order() const;
    // The change the page walk last followed, and an order built between
    // an edit and the next walk.
    std::optional<std::uint64_t> walked_for;
    mutable render::CaretOrder caret_cache;
    mutable std::optional<std::uint64_t> caret_cache_for;

    // ---- the pointer on the page (pointer.cpp)
    void on_mouse_down(const fw::MouseDownEvent& event, fw::Window& window, EditorContext& cx);
    void on_mouse_move(const fw::MouseMoveEvent& event, fw::Window& window, EditorContext& cx);
    void on_mouse_up(std::optional<fw::Point> position, EditorContext& cx);
    // The editor root's pointer listeners: a move goes to the gesture in
    // progress or the hover; the release ends every gesture, in order.
    void on_root_mouse_move(const fw::MouseMoveEvent& event, fw::Window& window, EditorContext& cx);
    void on_root_mouse_up(fw::Point position, EditorContext& cx);
    // Opens a pressed link; the link rules and the scheme check live here.
    void open_link(std::string_view url, EditorContext& cx);

    // ---- block drag and drop, gap clicks (drag/, gap/)
    void start_block_drag(BlockId block, fw::Point at, EditorContext& cx);
    void drag_blocks(fw::Point at, bool button_down, EditorContext& cx);
    void finish_block_drag(std::optional<fw::Point> release, EditorContext& cx);
    // None outside the page's viewport, or where nothing may take the blocks.
    std::optional<drag::DropTarget> block_drop_target(fw::Point at, std::span<const BlockId> dragged) const;
    // The fading layer over a block that the last drop moved.
    std::optional<fw::AnyElement> moved_block_highlight(BlockId block, fw::Instant now) const;
    // Once per frame, before the caches are emptied: the button watch, the
    // target at the last pointer, auto-scroll and the highlight's timer.
    void track_block_drag(fw::Window& window, EditorContext& cx);
    // The overlays of the drags in progress, for the editor root.
    std::vector<fw::AnyElement> render_drag_overlays(fw::Window& window, EditorContext& cx);
    // The card of the dragged blocks beside the pointer; `origin` is the root's.
    fw::AnyElement render_drag_preview(fw::Point origin, fw::Window& window, EditorContext& cx);
    // The gap slot at a point over the top-level blocks; side None for none.
    std::pair<BlockId, drag::DropSide> gap_slot_at(fw::Point at) const;
    bool press_in_gap(fw::Point at) const;
    // A drag other than a text selection in progress (image resize or crop,
    // block drag, table gesture, column divider) takes the move.
    bool continue_drag(const fw::MouseMoveEvent& e, EditorContext& cx);
    void gap_click_insert(fw::Point at, EditorContext& cx);

    // ---- tables (blocks/table_gestures.cpp)
    bool select_table_cells_at(fw::Point point, EditorContext& cx);
    // A table gesture or a column divider drag in progress takes the move.
    bool continue_table_drag(const fw::MouseMoveEvent& e, EditorContext& cx);
    void press_table_handle(BlockId table, tables::TableAxis axis, std::uint64_t index, fw::Point point, bool shift,
                            EditorContext& cx);
    void start_column_resize(BlockId table, std::uint64_t column, float width, float x, EditorContext& cx);
    void update_table_gesture(fw::Point point, bool held, EditorContext& cx);
    void finish_table_gesture(EditorContext& cx);
    void table_drop_gap();
    // Once per frame, before the caches are emptied: the drop gap of a moved
    // row or column drag, and the page's scroll near the view's edges.
    void table_autoscroll(fw::Window& window, EditorContext& cx);
    void insert_table_row_or_column(BlockId table, bool column, std::uint64_t gap, EditorContext& cx);

    // ---- column layouts (blocks/columns.cpp)
    std::vector<float> shown_column_ratios(const Block& grid, fw::Instant now) const;
    void start_column_drag(BlockId grid, std::size_t left, float x, EditorContext& cx);
    void drag_column_divider(float x, EditorContext& cx);
    void commit_column_resize(EditorContext& cx);
    void insert_grid_column(BlockId grid, std::uint64_t index, EditorContext& cx);
    void press_column_filler(BlockId column, EditorContext& cx);
    // A new layout of `columns` equal columns at the caret, a paragraph after
    // it, the caret in its first column.
    void insert_column_layout(std::size_t columns, EditorContext& cx);
    // Drops the insert animations 250 ms old; true while any remains.
    bool age_column_insert_anims(fw::Instant now);

    // ---- read mode and captions (read_mode.cpp)
    void set_read_mode(bool read, EditorContext& cx);
    void refuse_key_in_read_mode(const fw::KeyDownEvent& event, EditorContext& cx);
    bool revert_read_mode_changes(EditorContext& cx);
    void on_caption_field_event(BlockId block, input::TextFieldEvent event, EditorContext& cx);

    // ---- callouts (callout.cpp)
    void set_callout_text_color(BlockId block, std::optional<model::ColorName> color, EditorContext& cx);
    void set_callout_border_color(BlockId block, std::optional<model::ColorName> color, EditorContext& cx);
    void set_callout_background(BlockId block, std::optional<model::ColorName> color, EditorContext& cx);
    void set_callout_palette(BlockId block, std::string_view color, EditorContext& cx);
    void reset_callout_colors(BlockId block, EditorContext& cx);

    // ---- the emoji picker (emoji_picker/)
    // Target kind 0: the callout `block`; kind 1: the document icon.
    void toggle_emoji_picker(overlays::EmojiTarget target_kind, BlockId block, fw::Window& window, EditorContext& cx);
    void emoji_picker_key(input::TextFieldEvent event, fw::Window& window, EditorContext& cx);
    void apply_emoji(overlays::EmojiTarget target_kind, BlockId block, const emoji::EmojiEntry& entry, bool count_use,
                     fw::Window& window, EditorContext& cx);
    void set_doc_icon(std::optional<std::string> icon, EditorContext& cx);
    void close_emoji_picker(EditorContext& cx);

    // ---- the page header's icon and cover (cover/)
    void add_random_icon(fw::Window& window, EditorContext& cx);
    // `name`: a built-in cover's asset name, a hyphen and its number ("aurora-3").
    void set_builtin_cover(std::string_view name, EditorContext& cx);
    void random_builtin_cover(EditorContext& cx);
    void pick_cover_image(EditorContext& cx);

    // ---- file cards (file/)
    fw::AnyElement render_file_block(const render::RenderPass& pass, BlockId id, model::Alignment align,
                                     const model::FileCard& card, float width, fw::Window& window) const;
    // The toolbar over the card holding the caret; none when it is not shown.
    std::optional<fw::AnyElement> render_file_toolbar(fw::Window& window, EditorContext& cx);
    // The popover over an inline file chip the hover card names.
    std::optional<fw::AnyElement> render_file_card_popover(BlockId block, std::size_t offset,
                                                           const model::FileCard& object, fw::Window& window,
                                                           EditorContext& cx);
    // Never a player on this system: the path is recorded and none given.
    std::shared_ptr<file::AudioPlayer> audio_player(const std::filesystem::path& path) const;
    std::shared_ptr<file::AudioPlayer> file_block_player(BlockId block) const;
    void play_file(BlockId block, EditorContext& cx);
    void seek_file(BlockId block, float x, EditorContext& cx);
    // Checks the file in the background, then opens the desktop's preview
    // or says it is missing.
    void open_file_preview(const model::MediaSource& source, EditorContext& cx);
    void save_file_copy(const model::FileCard& card, EditorContext& cx);
    // The card's view from its toolbar; the card keeps its place on screen.
    void set_file_card_view(BlockId block, std::uint8_t view_type, EditorContext& cx);
    using ImportTarget = std::optional<std::pair<BlockId, DropPlace>>;
    void import_attached_files(std::vector<std::filesystem::path> paths, ImportTarget target, EditorContext& cx);
    void insert_files_from_dialog(EditorContext& cx);
    void insert_attachment_blocks(std::vector<std::optional<model::Block>> results, ImportTarget target,
                                  EditorContext& cx);
    // Starts the probes and thumbnail jobs the frame queued.
    void flush_file_thumbnail_requests(EditorContext& cx);
    void store_thumbnail(const std::filesystem::path& file, std::optional<std::filesystem::path> thumbnail,
                         std::optional<fw::Size> size, EditorContext& cx);
    // ---- countdowns (countdown.cpp, countdown_dialog.cpp)
    countdown::CountdownState countdown;
    // The dialog's four fields, their subscriptions and the 250 ms ticker.
    void start_countdowns(EditorContext& cx);
    void countdown_tick(EditorContext& cx);
    void set_countdown_color(BlockId block, std::string_view color, EditorContext& cx);
    void countdown_palette_hover(BlockId block, bool palette, bool hovered, EditorContext& cx);
    void open_countdown_dialog(BlockId block, EditorContext& cx);
    void close_countdown_dialog(EditorContext& cx);
    void set_countdown_mode(std::uint8_t mode, EditorContext& cx);
    void open_countdown_picker(std::int64_t picker, std::uint64_t field, EditorContext& cx);
    void read_countdown_fields(EditorContext& cx);
    void countdown_confirm(EditorContext& cx);
    void on_countdown_field_event(std::size_t index, input::TextFieldEvent event, EditorContext& cx);

    // ---- the reminder popover's state and commands (reminder.cpp); each
    // command finds the reminder again and closes the popover when it is gone.
    reminder::ReminderState reminder;
    void start_reminders(EditorContext& cx);
    void open_reminder_popover(BlockId block, std::size_t offset, EditorContext& cx);
    // A press on an inline object (button, mention, reminder, attachment)
    // other than a formula; the release activates it.
    bool press_inline_object(fw::Point point);
    void close_reminder_popover(EditorContext& cx);
    void set_reminder_time(std::int64_t time_of_day, EditorContext& cx);
    void set_reminder_offset(std::int64_t offset, EditorContext& cx);
    // `day`: a local day number, as the calendar's cells carry it.
    void set_reminder_date(std::int64_t day, EditorContext& cx);
    // The flags and the time the popover showed when it was drawn.
    void toggle_reminder_all_day(bool whole_day, bool notify, std::int64_t now, EditorContext& cx);
    void toggle_reminder_notify(bool whole_day, bool notify, std::int64_t now, EditorContext& cx);
    void step_reminder_month(std::int64_t step, EditorContext& cx);
    // The time field's events: typing opens the time list, Enter commits, Escape closes.
    void reminder_popover_action(input::TextFieldEvent event, EditorContext& cx);
    // 0 the time list, 1 the remind-before list.
    void toggle_reminder_list(reminder::OpenList which, EditorContext& cx);
    // The typed time of day, when it reads and differs; else the field shows the reminder's again.
    void commit_reminder_time(EditorContext& cx);
    void set_reminder_field_text(std::int64_t event, EditorContext& cx);
    void edit_reminder(const std::function<model::Reminder(const model::Reminder&)>& change, bool compare_event,
                       bool compare_notify, EditorContext& cx);

    // ---- the button panel (button.cpp): edits one button; only a valid save
    // with a change writes the document.
    button::ButtonPanelState button_panel;
    void open_button_panel(BlockId block, std::size_t offset, EditorContext& cx);
    void on_button_panel_field_event(input::TextFieldEvent event, bool label, EditorContext& cx);
    void save_button_panel(EditorContext& cx);
    void close_button_panel(EditorContext& cx);
    // Closes the action list; a new action clears the link and its error and
    // replaces a label still at the old action's default.
    void pick_button_action(model::ButtonAction action, EditorContext& cx);
    // The values the button at (block, offset) is drawn with while its panel is open.
    std::optional<text::LiveButton> button_panel_preview(BlockId block, std::size_t offset) const;

    // ---- the inline-object hover card (inline_card.cpp)
    InlineCardState inline_card;
    void track_inline_hover(std::optional<fw::Point> point, EditorContext& cx);
    void schedule_inline_card(EditorContext& cx);
    // What the card's timer runs: applies only while that change is still pending.
    void show_inline_card_now(bool show, InlineTarget target, EditorContext& cx);
    // At once, dropping the timer: a panel or popover opens over the card.
    void hide_inline_card(EditorContext& cx);

    // ---- clickable inline objects (button.cpp)
    // The object (block, offset) the current press started on.
    std::optional<std::pair<BlockId, std::size_t>> pressed_inline;
    // A release at `point`: runs the pressed object when the release is on it too.
    void activate_inline_object(fw::Point point, EditorContext& cx);

    // ---- mentions (mention.cpp)
    void refresh_doc_index(std::string doc_id, std::vector<DocSummary> summaries, std::vector<Backlink> backlinks,
                           bool refs_hidden, EditorContext& cx);
    // One listed document's new summary (a save that renamed it); a document
    // not listed waits for the next refresh.
    void update_doc_summary(DocSummary summary, EditorContext& cx);
    std::string mention_query() const;
    // The current query's candidates, valid until the next call.
    const std::vector<DocSummary>& filter_mention_candidates() const;
    bool mention_key(MentionKey key, EditorContext& cx);
    void apply_mention(const DocSummary& candidate, EditorContext& cx);

    // ---- the link card (link/hover.cpp)
    std::optional<LinkTarget> link_at_point(fw::Point point) const;
    void track_link_hover(std::optional<fw::Point> point, EditorContext& cx);
    // Region 1 the more button, 2 the more menu.
    void set_link_hover(LinkCardPart part, bool hovered, EditorContext& cx);
    void schedule_link_card(EditorContext& cx);

    // ---- the link panel (link/)
    // The address of the link at a text position.
    std::optional<std::string> link_url_at(TextPos pos) const;
    // The link command: the panel for the selection, or the link at the caret.
    void edit_link_at_selection(EditorContext& cx);
    void open_link_panel(BlockId block, std::size_t start, std::size_t end, bool keep_text, EditorContext& cx);
    // True when the panel closed (the link applied, or nothing changed).
    bool confirm_link_panel(EditorContext& cx);
    void remove_link(BlockId block, std::size_t start, std::size_t end, EditorContext& cx);

    // ---- pictures and files from outside (clipboard/media_intake.cpp)
    // The image choice: a queued script path, else the file dialog.
    void choose_image_file(EditorContext& cx);
    void insert_picked_image(const std::filesystem::path& path, EditorContext& cx);
    // Files dropped on the page; images go in after the drop target.
    void drop_files(std::vector<std::filesystem::path> paths, EditorContext& cx);
    // Where dropped blocks go: (block, after); none appends to an empty document.
    std::optional<std::pair<BlockId, bool>> drop_place(std::optional<std::pair<BlockId, bool>> recorded) const;

    // ---- the clipboard (clipboard/)
    // False, writing nothing, when nothing is selected.
    bool copy_selection(EditorContext& cx);
    void paste(bool plain, EditorContext& cx);

    // ---- find and replace (find/)
    void open_find(bool replace_tab, EditorContext& cx);
    void close_find(EditorContext& cx);
    // Recounts the hits; the current one is the first at or after the caret
    // (from_caret) or the old current hit.
    void run_find(bool from_caret, EditorContext& cx);
    void refresh_find(EditorContext& cx);
    // Enter and Shift+Enter in the find field, "find-next" and "find-prev".
    void step_find(bool next, EditorContext& cx);
    void select_find_tab(bool replace_tab, EditorContext& cx);
    void replace_current_match(EditorContext& cx);
    void replace_all_matches(EditorContext& cx);
    void on_find_field_event(input::TextFieldEvent event, EditorContext& cx);
    // A block's hits as its text element paints them.
    std::vector<text::FindMatch> find_matches_in(BlockId block) const;
    // The "find-box" panel while the bar is open.
    std::optional<fw::AnyElement> render_find_box(fw::Window& window, EditorContext& cx);

private:
    void replace_match_range(BlockId block, std::size_t start, std::size_t end, std::string_view replacement);
    void subscribe_fields(EditorContext& cx);
    void on_link_field_event(bool url_field, input::TextFieldEvent event, EditorContext& cx);
    void on_formula_field_event(input::TextFieldEvent event, EditorContext& cx);
    void on_language_field_event(input::TextFieldEvent event, EditorContext& cx);
    void keep_menus_in_step();
    template <class F>
    void callout_command(BlockId block, F&& change, EditorContext& cx);
};

// The text-input handler the render installs while the editor is editable.
std::shared_ptr<fw::InputHandler> make_input_handler(fw::WeakEntity<Editor> editor, fw::App& app);

}  // namespace velto::editor
