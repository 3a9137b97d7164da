#pragma once
// The home page's card grid: documents as cards in a responsive grid of rows
// that a uniform list builds only while they are visible, each card showing a
// miniature of its document's first blocks. Miniatures come from a per-window
// cache filled by background jobs, so a frame never reads a file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/model/model.hpp"
#include "core/theme/theme.hpp"
#include "framework/app/app.hpp"
#include "framework/app/elements.hpp"
#include "framework/scene/scene.hpp"
#include "framework/text/text.hpp"
#include "src/home/home.hpp"

namespace velto::home {

// ---- geometry ----

struct GridGeometry {
    float content_width = 1;  // J: the content area less the 24 px side paddings
    std::size_t columns = 1;
    float card_width = 0;
    float card_height = 0;
    std::size_t items = 0;  // grid rows of the list
    bool operator==(const GridGeometry&) const = default;
};

inline constexpr float GRID_GAP = 16;

// `window_width` is the content width W; the stored sidebar width is clamped
// as the sidebar clamps it. A width that is not a number counts as 0.
GridGeometry grid_geometry(float window_width, bool sidebar_visible, float sidebar_width, std::size_t rows);

// ---- sub-documents ----

// The row cache grouped by parent, made once per frame so that a card finds
// its sub-documents without a pass over every row.
class ChildIndex {
public:
    explicit ChildIndex(const std::vector<DocRow>& rows);
    // The rows whose `parent` is `id`, in row-cache order.
    std::span<const DocRow* const> children(std::string_view id) const;

private:
    std::unordered_map<std::string_view, std::vector<const DocRow*>> by_parent_;
};
std::span<const DocRow* const> child_rows(const ChildIndex& index, std::string_view id);

// What a card's miniature depends on: the feishu flag, the document's
// `modified` time and each sub-document's id, title and icon, in order.
std::uint64_t card_fingerprint(bool feishu, std::uint64_t modified, std::span<const DocRow* const> children);

// ---- previews ----

struct CardPreview {
    model::BlockList blocks;
    EquationOffsets equation_offsets;
    std::optional<std::string> cover_path;
};

// Reads and copies the document at `path` with its sub-documents in the
// sub-page lists. Runs off the UI thread: a file that cannot be read (also a
// FIFO or a device) or parsed gives a preview of the sub-page lists alone.
CardPreview build_card_preview(const std::filesystem::path& path, const std::vector<DocRow>& children, bool english);

// The window's previews by document id. At most one job runs per document;
// a result whose fingerprint is no longer the wanted one is dropped, and the
// card that wants it starts a fresh job at its next drawing.
class CardCache {
public:
    struct Lookup {
        std::shared_ptr<const CardPreview> preview;  // null while none is known
        bool current = false;                        // built for this fingerprint
    };
    // The preview for (id, fingerprint), starting a job when none is current
    // and none is running. A stale preview is returned while its successor is
    // built, so a card does not flash empty on every save.
    Lookup lookup(fw::App& app, const std::string& id, std::uint64_t fingerprint, std::filesystem::path path,
                  std::span<const DocRow* const> children, bool english);
    // Jobs started so far (a test sees that a redraw started none).
    std::uint64_t jobs_started() const { return jobs_; }

    // What a card's content painted, kept so that a scroll frame replays it
    // instead of building, laying out and shaping the miniature again.
    // `key` names everything the content's look depends on.
    struct Raster {
        std::uint64_t key = 0;
        std::vector<fw::Primitive> primitives;  // moved to the content's top left
        float opacity = 1;                      // the opacity in force when painted
    };
    // The raster of `id` painted under `key`, if kept.
    const Raster* raster(const std::string& id, std::uint64_t key) const;
    void keep_raster(const std::string& id, Raster raster);
    std::size_t rasters_kept() const { return rasters_.size(); }
    void set_window(fw::WindowHandle window) { window_ = window; }

private:
    struct Entry {
        std::uint64_t fingerprint = 0;
        std::shared_ptr<const CardPreview> preview;
    };
    struct Job {
        std::uint64_t fingerprint = 0;
        fw::Task task;
    };
    std::unordered_map<std::string, Entry> entries_;
    std::unordered_map<std::string, Job> running_;
    std::unordered_map<std::string, std::uint64_t> wanted_;
    std::unordered_map<std::string, Raster> rasters_;
    std::optional<fw::WindowHandle> window_;
    std::uint64_t jobs_ = 0;
};

// ---- the grid ----

// One frame's inputs of the grid, shared by the list's item builder.
struct GridFrame {
    std::vector<const DocRow*> sorted;
    std::shared_ptr<const ChildIndex> children;
    // The library folder; a document's file is docs/<id>.xml under it.
    std::filesystem::path library_root;
    bool english = false;
    bool feishu = false;
    GridGeometry geometry;
};

fw::AnyElement render_grid(const std::shared_ptr<HomeState>& state, std::shared_ptr<GridFrame> frame,
                           const std::shared_ptr<CardCache>& cache, const std::shared_ptr<const HomeHost>& host);
fw::UniformList home_grid_list(fw::ElementId id, std::size_t count, fw::RenderRange build);
fw::AnyElement grid_row(std::size_t item, const std::vector<const DocRow*>& sorted, std::size_t columns,
                        float card_height, std::vector<fw::AnyElement> cards);
// With `rasters` and a non-zero `raster_key`, the card's content is painted
// from the raster kept under that key when there is one.
fw::AnyElement render_card(const std::shared_ptr<HomeState>& state, const DocRow& row,
                           const std::shared_ptr<const CardPreview>& preview, float card_height,
                           const std::shared_ptr<const HomeHost>& host, std::shared_ptr<CardCache> rasters = nullptr,
                           std::uint64_t raster_key = 0);
// The raster key of a card's content, 0 when its look may change without
// the inputs changing (images decoding, countdowns ticking) or nothing is
// known yet.
std::uint64_t card_raster_key(const DocRow& row, const CardPreview* preview, std::uint64_t fingerprint,
                              const GridGeometry& geometry, bool english, float scale);

// ---- the miniature ----

inline constexpr float PREVIEW_SCALE = 0.28f;

struct PreviewCtx {
    std::uint32_t depth = 0;
    fw::Hsla color;
    bool in_quote = false;
    bool in_cell = false;
    std::uint32_t list_depth = 0;
    const EquationOffsets* equation_offsets = nullptr;
};

// Size, line height, top and bottom margin at design size.
theme::TextMetrics block_text_metrics(const model::Block& block);
// The space, at design size, above `block` after `previous` (none: the first
// block); `in_cell` applies the tighter rule of table cells, where the first
// block has no space.
float block_gap(const model::Block* previous, const model::Block& block, bool in_cell);
// One text run per style run, covering the text.
struct PreviewText {
    std::string text;
    std::vector<fw::TextRun> runs;
};
// `keep_formulas`: the runs cover the stored text byte for byte, for the
// formula-aware text element; otherwise formulas show their source.
PreviewText preview_run_styles(const model::Block& block, const PreviewCtx& ctx, bool keep_formulas = false);

// A countdown's time left when drawn; days are not capped.
struct CountdownLeft {
    std::uint64_t days = 0, hours = 0, minutes = 0, seconds = 0;
    bool operator==(const CountdownLeft&) const = default;
};
CountdownLeft countdown_left(const model::CountdownBlock& countdown, std::int64_t now_ms);
// The colour text without its leading "#"s read as 0xRRGGBB; #3A85F7 when unreadable.
std::uint32_t countdown_rgb(std::string_view text);
struct CodeSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    fw::Hsla color;
    bool italic = false;
};
// The runs of one code line (bytes line_start .. line_end of the code),
// cut at every span edge inside it; each takes the first span holding it.
std::vector<fw::TextRun> code_line_runs(std::size_t line_start, std::size_t line_end, std::span<const CodeSpan> spans);
// A code text split at every "\n": a text ending in "\n" ends with an empty line.
std::vector<std::string_view> code_lines(std::string_view code);
fw::Div caption_line(fw::Div container, bool has_width, float width, float scale, std::string caption);
fw::Div check_mark(fw::Div box, float scale);

fw::AnyElement render_card_preview(const model::Block& block, const PreviewCtx& ctx);
// A lower bound of the height render_card_preview gives a top-level block.
float least_preview_height(const model::Block& block);

}  // namespace velto::home
