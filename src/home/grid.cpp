/*
 * Draws the home page's grid of document cards. render_grid builds the visible rows on demand: for
 * each card it fingerprints the document and its sub-pages, asks CardCache for a miniature,
 * derives a raster key and hands both to render_card. The cache answers at once with what it has
 * and builds a missing or outdated preview in the background, then refreshes the window so that
 * the next pass picks it up. CachedContent adds a second layer, replaying recorded drawing
 * primitives instead of laying the miniature out again. Both layers live in the one CardCache and
 * are keyed by document id.
 */
#include "src/home/grid.hpp"

#include <xxhash.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "core/docxml/docxml.hpp"
#include "core/i18n/i18n.hpp"
#include "core/store/files.hpp"
#include "core/store/store.hpp"
#include "core/utf8/utf8.hpp"
#include "framework/label/label.hpp"
#include "src/search/search.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::home {

namespace {

constexpr std::uint32_t CARD_INK = 0x1F2225;
// Counted in decoded characters, not bytes, so the byte length of a cut title varies with its
// script.
constexpr std::size_t CARD_TITLE_CHARS = 256;

// Keeps NaN and infinity out of the column arithmetic in grid_geometry, where converting such a
// float to std::size_t would be undefined.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.f; }

// Hashes the length before the bytes, so neighbouring texts can't run together: "ab" then "c" and
// "a" then "bc" hold the same letters but feed the hash different data.
void hash_text(XXH3_state_t* st, std::string_view text) {
    const std::uint64_t n = text.size();
    XXH3_64bits_update(st, &n, sizeof n);
    XXH3_64bits_update(st, text.data(), text.size());
}

std::string card_title(std::string_view raw) {
    std::size_t at = 0;
    // Steps by the length of each decoded character, so the cut falls between characters and not
    // inside a UTF-8 sequence. The loop also ends early, after at most CARD_TITLE_CHARS steps,
    // however long the title is.
    for (std::size_t i = 0; i < CARD_TITLE_CHARS && at < raw.size(); ++i) at += utf8::decode_at(raw, at).len;
    return std::string(raw.substr(0, std::min(at, raw.size())));
}

// Blocks alone or a title alone are enough. A title made only of white space counts as none, and a
// null preview leaves the decision to the title.
bool has_content(const DocRow& row, const CardPreview* preview) {
    if (preview && !preview->blocks.empty()) return true;
    return !utf8::trim_space(row.title).empty();
}

fw::AnyElement card_header(const DocRow& row) {
    auto header = fw::div().flex_none().flex_row().items_start().gap(6).mb(8);
    if (row.icon) std::move(header).child(fw::div().flex_none().text_size(14).line_height(20).child(*row.icon));
    return fw::into_any(std::move(header).child(
        fw::div().min_w(0).text_size(14).line_height(20).font_weight(700).child(card_title(row.title))));
}

// Room for blocks under the header: the card less the frame, the sheet's
// padding and the header's one line and margin.
float block_room(float card_height) { return card_height - 2 * 4 - 2 * 18 - 20 - 8; }

// The header comes first, then as many blocks as could show. With no preview yet, the header is
// the whole content, which is how a pending card looks.
fw::AnyElement content_layout(const DocRow& row, const CardPreview* preview, float card_height) {
    auto box = fw::div()
                   .flex_col()
                   .size_full()
                   .p(18)
                   .overflow_hidden()
                   .text_color(ui::rgb_color(CARD_INK))
                   .child(card_header(row));
    if (preview) {
        PreviewCtx ctx;
        ctx.color = ui::rgb_color(CARD_INK);
        // ctx only borrows the offsets from preview, so preview has to stay alive while the blocks
        // are rendered.
        ctx.equation_offsets = &preview->equation_offsets;
        const model::Block* previous = nullptr;
        // Blocks that surely start below the sheet's bottom are clipped away
        // anyway; building them would only cost the frame.
        const float room = block_room(card_height);
        // A lower bound on the height used so far, not a measurement. A card 272 high has a room
        // of 272 - 8 - 36 - 20 - 8 = 200: at 190 the next block is still built, at 220 the loop
        // stops. A title wrapping to more lines only pushes blocks further down, so assuming one
        // header line drops nothing visible.
        float least = 0;
        for (const model::Block& block : preview->blocks) {
            if (least > room) break;
            // The gap depends on the pair of neighbours; previous is null for the first block. The
            // same gap goes into the margin and into least, and the two have to stay in step.
            const float gap = block_gap(previous, block, false) * PREVIEW_SCALE;
            std::move(box).child(fw::div().flex_none().mt(gap).child(render_card_preview(block, ctx)));
            least += gap + least_preview_height(block);
            previous = &block;
        }
    }
    return fw::into_any(std::move(box));
}

fw::AnyElement blank_layout() {
    return fw::into_any(
        fw::div()
            .flex_col()
            .size_full()
            .items_center()
            .justify_center()
            .child(fw::svg("illus/blank-doc.svg").size(64).flex_none().text_color(ui::rgb_color(0xC4C6C8)))
            .child(fw::div()
                       .mt(4)
                       .text_size(14)
                       .line_height(22)
                       .text_color(ui::rgb_color(0x9C9FA0))
                       .child(std::string(i18n::tr("空白文档")))));
}

// Gives nullopt when there is no preview, no cover, a path that does not resolve, or something
// other than a regular file there; render_card then simply adds no image.
std::optional<std::filesystem::path> cover_file(const CardPreview* preview) {
    if (!preview || !preview->cover_path) return std::nullopt;
    auto path = store::resolve_local_path(*preview->cover_path);
    if (!path) return std::nullopt;
    // A FIFO or a device named as the cover must never reach the decoder.
    std::error_code ec;
    // The error_code overload returns false instead of throwing when the file can't be examined,
    // so a cover deleted since the preview was built just disappears from the card.
    if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

// ---- card rasters ----

// Everything in a miniature that draws the same for the same inputs: no
// image (decoded later) or countdown (ticks).
bool steady_blocks(const model::BlockList& blocks, std::uint32_t depth = 0) {
    // Bounds the recursion. Nesting deeper than this counts as unsteady, which costs only the
    // raster: card_raster_key returns 0 and the card is built afresh each time.
    if (depth > 64) return false;
    for (const model::Block& b : blocks) {
        if (model::holds_alternative<model::ImageBlock>(b.kind) ||
            model::holds_alternative<model::CountdownBlock>(b.kind))
            return false;
        // Table cells hold block lists of their own beside the block's children, so an image
        // inside a cell has to be looked for separately.
        if (const auto* table = model::get_if<model::Table>(&b.kind))
            for (const auto& row : table->rows)
                for (const auto& cell : row)
                    if (!steady_blocks(cell.blocks, depth + 1)) return false;
        if (!steady_blocks(b.children, depth + 1)) return false;
    }
    return true;
}

fw::Point moved(fw::Point p, fw::Point by) { return p + by; }

// The primitive `p` moved by `by`, its mask too.
void move_primitive(fw::PrimitiveKind& kind, fw::Point by) {
    // Used in both directions: recording moves by minus the content's origin, replaying by plus
    // the new one. A glyph run at (112, 60) in content at (100, 40) is kept as (12, 20) and,
    // replayed at (100, 10), lands on (112, 30). A primitive type not named here falls to the last
    // branch and needs a bounds member.
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, fw::GlyphRunPrimitive> || std::is_same_v<K, fw::Underline> ||
                          std::is_same_v<K, fw::Strikethrough>) {
                k.origin = moved(k.origin, by);
            } else if constexpr (std::is_same_v<K, fw::PathPrimitive>) {
                for (auto& c : k.commands) {
                    c.to = moved(c.to, by);
                    // An arc's first point holds its radii, the second its rotation.
                    if (c.kind == fw::PathCommand::Kind::QuadTo || c.kind == fw::PathCommand::Kind::CubicTo)
                        c.c1 = moved(c.c1, by);
                    if (c.kind == fw::PathCommand::Kind::CubicTo) c.c2 = moved(c.c2, by);
                }
            } else {
                k.bounds.origin = moved(k.bounds.origin, by);
            }
        },
        kind);
}

// A card's content: built and painted as usual while no raster is kept for
// its key, then painted from the raster. Recorded only from a frame that
// shows the content whole, so nothing clipped away is missing from it.
class CachedContent : public fw::Element {
public:
    // build is not called here but in request_layout, and only if no raster matches. Whatever it
    // captures by reference has to live until then.
    CachedContent(std::shared_ptr<CardCache> cache, std::string id, std::uint64_t key,
                  std::function<fw::AnyElement()> build)
        : cache_(std::move(cache)), id_(std::move(id)), key_(key), build_(std::move(build)) {}

    fw::layout::NodeId request_layout(fw::Window& window, fw::App& app) override {
        // Decides the path for the whole frame: prepaint and paint look at raster_ and child_ and
        // don't ask the cache again. Exactly one of the two is set after this call.
        raster_ = cache_->raster(id_, key_);
        if (!raster_) {
            child_ = build_();
            return child_->request_layout(window, app);
        }
        // Takes the place the content takes: the card's inside, whole.
        fw::layout::Style ls;
        // No child exists to give a size on this path, so the element has to ask for the full area
        // itself.
        ls.width = fw::layout::Length::percent(100);
        ls.height = fw::layout::Length::percent(100);
        return window.request_layout(ls, {});
    }
    void prepaint(fw::Bounds, fw::Window& window, fw::App& app) override {
        if (!raster_ && child_) child_->prepaint(window, app);
    }
    void paint(fw::Bounds bounds, fw::Window& window, fw::App& app) override {
        if (raster_) {
            replay(*raster_, bounds.origin, window);
            return;
        }
        if (!child_) return;
        // The child's primitives are those added to the scene from this index on; what other
        // elements painted earlier stays out of the raster.
        const std::size_t first = window.scene().primitives.size();
        child_->paint(window, app);
        // Only a frame that shows the content whole records it.
        constexpr float SLACK = 0.01f;
        // With a mask that cuts into the bounds by more than SLACK, as for a card half scrolled
        // out of view, the content is painted but not kept, and a later frame tries again. No mask
        // at all counts as fully shown.
        if (const auto mask = window.content_mask();
            mask && (mask->bounds.left() > bounds.left() + SLACK || mask->bounds.top() > bounds.top() + SLACK ||
                     mask->bounds.right() < bounds.right() - SLACK || mask->bounds.bottom() < bounds.bottom() - SLACK))
            return;
        CardCache::Raster kept;
        kept.key = key_;
        // The primitives carry the window's opacity of this moment, so it is stored for replay to
        // divide out.
        kept.opacity = window.opacity();
        const auto& all = window.scene().primitives;
        kept.primitives.assign(all.begin() + std::ptrdiff_t(first), all.end());
        // Makes positions relative to the content's own corner, so the raster stays usable after
        // the card scrolls. Masks have to move with their primitives or they would clip the wrong
        // area.
        const fw::Point back{-bounds.origin.x, -bounds.origin.y};
        for (auto& p : kept.primitives) {
            move_primitive(p.kind, back);
            if (p.mask) p.mask->bounds.origin = moved(p.mask->bounds.origin, back);
        }
        cache_->keep_raster(id_, std::move(kept));
    }

private:
    // Works on copies of the primitives, as the raster stays in the cache for later frames. Each
    // push of a mask or an opacity is matched by a pop under the same condition, which keeps the
    // window's stacks balanced.
    static void replay(const CardCache::Raster& raster, fw::Point origin, fw::Window& window) {
        for (const fw::Primitive& p : raster.primitives) {
            fw::PrimitiveKind kind = p.kind;
            move_primitive(kind, origin);
            if (p.mask) window.push_content_mask(fw::Bounds{moved(p.mask->bounds.origin, origin), p.mask->bounds.size});
            // Leaves only the opacity the content set itself. A primitive recorded at 0.25 while
            // the window stood at 0.5 is pushed at 0.5. A recorded window opacity of 0 can't be
            // divided by and falls back to 1.
            const float opacity = raster.opacity > 0 ? p.opacity / raster.opacity : 1.f;
            if (opacity != 1) window.push_opacity(opacity);
            window.paint_primitive(std::move(kind));
            if (opacity != 1) window.pop_opacity();
            if (p.mask) window.pop_content_mask();
        }
    }

    std::shared_ptr<CardCache> cache_;
    std::string id_;
    std::uint64_t key_ = 0;
    std::function<fw::AnyElement()> build_;
    std::optional<fw::AnyElement> child_;
    const CardCache::Raster* raster_ = nullptr;
};

}  // namespace

// There is one raster per id. An entry with another key is treated as missing and stays in place
// until keep_raster overwrites it.
const CardCache::Raster* CardCache::raster(const std::string& id, std::uint64_t key) const {
    auto it = rasters_.find(id);
    return it != rasters_.end() && it->second.key == key ? &it->second : nullptr;
}

void CardCache::keep_raster(const std::string& id, Raster raster) {
    // A few screens of cards; a long scroll starts over rather than growing.
    constexpr std::size_t MOST = 512;
    // Replacing the raster of a known id never clears the map. Only a new id arriving at 512
    // entries does, after which the map holds just that one.
    if (rasters_.size() >= MOST && !rasters_.contains(id)) rasters_.clear();
    rasters_[id] = std::move(raster);
}

std::uint64_t card_raster_key(const DocRow& row, const CardPreview* preview, std::uint64_t fingerprint,
                              const GridGeometry& geometry, bool english, float scale) {
    // 0 is the mark for "do not cache", which render_card checks. A card without a preview gets it
    // too, since its content is about to change.
    if (!preview || !steady_blocks(preview->blocks)) return 0;
    XXH3_state_t* st = XXH3_createState();
    XXH3_64bits_reset(st);
    const auto address = reinterpret_cast<std::uintptr_t>(preview);
    // Texts of the miniature follow the interface language as it is now.
    const bool interface_english = i18n::english();
    // While a rebuild is pending, lookup returns the old preview under the new fingerprint.
    // Hashing the preview's address as well keeps a raster of the old one from being taken for the
    // new one. The two language flags take separate bits, so both set gives 3.
    const std::uint64_t head[4] = {fingerprint, address, themes::STYLE_GENERATION.load(std::memory_order_relaxed),
                                   (english ? 1u : 0u) | (interface_english ? 2u : 0u)};
    XXH3_64bits_update(st, head, sizeof head);
    // Any change of card size or scale gives a new key, because the recorded positions fit only
    // the layout they came from.
    const float sizes[3] = {geometry.card_width, geometry.card_height, scale};
    XXH3_64bits_update(st, sizes, sizeof sizes);
    // The fingerprint covers the titles and icons of the children, not the card's own, so these
    // are added here.
    hash_text(st, row.title);
    hash_text(st, row.icon.value_or(std::string()));
    // Tells a missing icon from an empty one, as both hash as an empty text above.
    const std::uint8_t has_icon = row.icon ? 1 : 0;
    XXH3_64bits_update(st, &has_icon, 1);
    const std::uint64_t digest = XXH3_64bits_digest(st);
    XXH3_freeState(st);
    // Keeps a real digest of 0 from reading as "do not cache".
    return digest == 0 ? 1 : digest;
}

GridGeometry grid_geometry(float window_width, bool sidebar_visible, float sidebar_width, std::size_t rows) {
    const float w = finite_or_zero(window_width);
    const float stored = finite_or_zero(sidebar_width);
    // The inner max keeps the upper limit from falling below 240, which std::clamp requires. In a
    // window 700 wide, 700 - 540 = 160 is raised to 240, so the sidebar counts as 240 whatever
    // width was stored.
    const float s = sidebar_visible ? std::clamp(stored, 240.f, std::max(240.f, std::min(w - 540.f, 800.f))) : 0.f;
    GridGeometry g;
    // 48 is the 24 of padding that grid_row puts on each side. The floor of 1 keeps the width
    // positive in a very narrow window.
    g.content_width = std::max(w - s - 48.f, 1.f);
    // n cards have n - 1 gaps between them, so adding one gap to the width lets a plain division
    // by card plus gap count the columns.
    const auto a = static_cast<std::size_t>(std::floor((g.content_width + GRID_GAP) / 216.f));
    if (a > 3) {
        g.columns = a;
    } else {
        // With three columns or fewer the narrower step applies, to fit one more where possible.
        // If width plus gap is 540, 540 / 216 gives 2 but 540 / 176 gives 3. The lower limit of 1
        // avoids a division by zero below.
        const auto b = static_cast<std::size_t>(std::floor((g.content_width + GRID_GAP) / 176.f));
        g.columns = std::clamp<std::size_t>(b, 1, 3);
    }
    const auto n = static_cast<float>(g.columns);
    g.card_width = (g.content_width - GRID_GAP * (n - 1)) / n;
    g.card_height = g.card_width * 66.f / 59.f;
    // Rounds up, so a partly filled last row counts: 10 documents in 4 columns give 13 / 4 = 3
    // rows, and none give 0.
    g.items = (rows + g.columns - 1) / g.columns;
    return g;
}

// Stores pointers into rows, so that vector must outlive the index and must not be resized
// meanwhile. Siblings keep the order they have in rows.
ChildIndex::ChildIndex(const std::vector<DocRow>& rows) {
    for (const DocRow& r : rows)
        if (r.parent) by_parent_[*r.parent].push_back(&r);
}

// An unknown id and a document without children both give an empty span. The span views the
// index's own storage and is usable only as long as the index.
std::span<const DocRow* const> ChildIndex::children(std::string_view id) const {
    auto it = by_parent_.find(id);
    if (it == by_parent_.end()) return {};
    return it->second;
}

std::span<const DocRow* const> child_rows(const ChildIndex& index, std::string_view id) { return index.children(id); }

// Tells lookup whether a stored preview still fits. The children take part because the miniature
// may list sub-pages: renaming, adding or reordering one changes the digest even if the document's
// own modified value stays the same.
std::uint64_t card_fingerprint(bool feishu, std::uint64_t modified, std::span<const DocRow* const> children) {
    XXH3_state_t* st = XXH3_createState();
    XXH3_64bits_reset(st);
    const std::uint64_t head[3] = {feishu ? 1u : 0u, modified, children.size()};
    XXH3_64bits_update(st, head, sizeof head);
    for (const DocRow* c : children) {
        hash_text(st, c->id);
        hash_text(st, c->title);
        // Written before the icon text, so a child without an icon can't hash like one whose icon
        // is empty.
        const std::uint8_t has_icon = c->icon ? 1 : 0;
        XXH3_64bits_update(st, &has_icon, 1);
        if (c->icon) hash_text(st, *c->icon);
    }
    const std::uint64_t digest = XXH3_64bits_digest(st);
    XXH3_freeState(st);
    return digest;
}

// Runs in the background job started by lookup, so it works only on its arguments. An unreadable
// file, invalid UTF-8 or a failed parse is not reported: the result just has no blocks or cover
// from the file, and the card falls back to its title or the blank look.
CardPreview build_card_preview(const std::filesystem::path& path, const std::vector<DocRow>& children, bool english) {
    CardPreview preview;
    std::uint32_t budget = PREVIEW_BUDGET;
    if (auto bytes = store::read_regular_file(path); bytes && utf8::is_valid(*bytes)) {
        if (auto doc = docxml::parse_document(*bytes)) {
            if (doc->cover) preview.cover_path = doc->cover->path;
            // Taken from the complete document, before preview_blocks reduces it to what the
            // miniature shows.
            const auto stored = equation_offsets(doc->blocks);
            preview.blocks = preview_blocks(doc->blocks, budget, 0, stored, preview.equation_offsets, english);
        }
    }
    std::vector<const DocRow*> subdocs;
    subdocs.reserve(children.size());
    for (const DocRow& c : children) subdocs.push_back(&c);
    // Stands outside the file check, so it runs on an empty block list too. The pointers in
    // subdocs refer to children and are used only during this call.
    fill_subpage_lists(preview.blocks, subdocs, budget, english);
    return preview;
}

// Doesn't wait for a build. A matching entry is returned with current set; an outdated one is
// returned as a stand-by with current false, so the card keeps its old miniature meanwhile; with
// no entry the preview is null.
CardCache::Lookup CardCache::lookup(fw::App& app, const std::string& id, std::uint64_t fingerprint,
                                    std::filesystem::path path, std::span<const DocRow* const> children, bool english) {
    Lookup out;
    if (auto it = entries_.find(id); it != entries_.end()) {
        out.preview = it->second.preview;
        out.current = it->second.fingerprint == fingerprint;
        if (out.current) return out;
    }
    // Records the newest request even if a job is already running, since the finishing job
    // compares itself with this value. At most one job per id runs at a time.
    wanted_[id] = fingerprint;
    if (running_.contains(id)) return out;
    // The job runs on after this call, while children points at rows the caller owns, so it gets
    // copies of its own.
    std::vector<DocRow> rows;
    rows.reserve(children.size());
    for (const DocRow* c : children) {
        // The job needs what a sub-page list shows, not the row's body text.
        DocRow copy;
        copy.id = c->id;
        copy.title = c->title;
        copy.icon = c->icon;
        rows.push_back(std::move(copy));
    }
    ++jobs_;
    auto task = app.background(
        [path = std::move(path), rows = std::move(rows), english] {
            return std::make_shared<const CardPreview>(build_card_preview(path, rows, english));
        },
        [this, id, fingerprint](std::shared_ptr<const CardPreview> preview, fw::App& a) {
            // The cache owns the task, so it is alive whenever this runs.
            running_.erase(id);
            // The document changed while the job ran, so its result is dropped. If a job for
            // fingerprint 7 ends when 9 is wanted, the refresh leads to another lookup, which
            // finds no running job and starts one for 9.
            if (auto w = wanted_.find(id); w == wanted_.end() || w->second != fingerprint) {
                if (window_) (void)window_->update(a, [](fw::Window& win, fw::App&) { win.refresh(); });
                return;
            }
            entries_[id] = {fingerprint, std::move(preview)};
            if (window_) (void)window_->update(a, [](fw::Window& win, fw::App&) { win.refresh(); });
        });
    // Until the callback removes this entry, further lookups of the id return early and start
    // nothing.
    running_.emplace(id, Job{fingerprint, std::move(task)});
    return out;
}

fw::UniformList home_grid_list(fw::ElementId id, std::size_t count, fw::RenderRange build) {
    return fw::uniform_list(std::move(id), count, std::move(build));
}

fw::AnyElement grid_row(std::size_t, const std::vector<const DocRow*>&, std::size_t columns, float card_height,
                        std::vector<fw::AnyElement> cards) {
    // The gap below the cards is part of the row's own height, so all items of the uniform list
    // are equally high. A short last row still gets the full number of grid columns, and its cards
    // keep the usual width.
    auto row = fw::div()
                   .w_full()
                   .h(card_height + GRID_GAP)
                   .p_x(24)
                   .pb(GRID_GAP)
                   .grid()
                   .grid_cols(static_cast<int>(columns))
                   .gap(GRID_GAP);
    for (auto& card : cards) std::move(row).child(std::move(card));
    return fw::into_any(std::move(row));
}

fw::AnyElement render_card(const std::shared_ptr<HomeState>& state, const DocRow& row,
                           const std::shared_ptr<const CardPreview>& preview, float card_height,
                           const std::shared_ptr<const HomeHost>& host, std::shared_ptr<CardCache> rasters,
                           std::uint64_t raster_key) {
    // An open menu holds the card in its highlighted state, as the pointer may have left the card
    // for the menu.
    const bool menu_open = state->row_menu.target == row.id;
    const CardPreview* p = preview.get();
    auto card = ui::hover_tint_strong(fw::div()
                                          .id(fmt::format("home-card-{}", row.id))
                                          .group("home-card")
                                          .w_full()
                                          .min_w(0)
                                          .h(card_height)
                                          .relative()
                                          .flex_none()
                                          .bg(ui::rgb_color(0xF7F7F7))
                                          .p(4)
                                          .overflow_hidden()
                                          .cursor_pointer());
    if (menu_open) std::move(card).bg(ui::black_alpha(0.06f));
    // The cover is a child of the card and not of the cached content, so an image that finishes
    // decoding later doesn't make a raster outdated.
    if (auto cover = cover_file(p))
        std::move(card).child(fw::img(*cover).object_fit(fw::ObjectFit::Cover).absolute().inset(0).size_full());
    // A pending preview shows the title; the blank look waits until the
    // document is known to be empty.
    const bool blank = p && !has_content(row, p);
    // Run at once or later by CachedContent during layout. It holds preview by shared pointer but
    // row by reference, so the row has to outlive that layout.
    auto content = [&row, preview, blank, card_height] {
        return fw::into_any(ui::rounded_rect_fill(16).size_full().overflow_hidden().child(
            blank ? blank_layout() : content_layout(row, preview.get(), card_height)));
    };
    if (rasters && raster_key != 0)
        std::move(card).child(
            fw::AnyElement(std::make_unique<CachedContent>(std::move(rasters), row.id, raster_key, content)));
    else std::move(card).child(content());
    auto more =
        more_button(state, row.id, fmt::format("home-gmore-{}", row.id)).rounded(9999).bg(ui::rgb_color(0xF7F7F7));
    auto overlay = fw::div().absolute().top(8).right(8).child(std::move(more));
    // Hidden by opacity until the pointer is over the card's group; with the menu open the button
    // stays visible without hover.
    if (!menu_open) std::move(overlay).opacity(0).group_hover("home-card", ui::opacity_refinement(1));
    std::move(card).child(std::move(overlay));
    // The handlers run long after this call, so they take a copy of the id instead of a reference
    // to row.
    const std::string id = row.id;
    std::move(card)
        .on_click([host, id](const fw::ClickEvent&, fw::Window&, fw::App& app) {
            if (host->open_document) host->open_document(app, id);
        })
        .on_mouse_down(fw::MouseButton::Right, [state, id](const fw::MouseDownEvent& e, fw::Window& w, fw::App&) {
            // Setting the target makes menu_open true for this card at the next render, which the
            // refresh brings about.
            state->row_menu = {id, e.position, 0, 0, false};
            w.refresh();
        });
    // The masks take the home page's own fill (white through the adapter, not
    // the dark surface of cards and dialogs), so the corners look cut also in
    // the dark. They stand outside the card's clip and reach a pixel past its
    // edges, where a cover's edge pixels would otherwise show as a line.
    return fw::into_any(fw::div()
                            .relative()
                            .w_full()
                            .min_w(0)
                            .h(card_height)
                            .child(std::move(card))
                            .child(ui::rounded_rect_path(20, ui::rgb_color(0xFFFFFF), 1)));
}

// The list callback runs later and repeatedly, so it holds state, frame, cache and host by shared
// pointer. The frame also owns the sorted list and child index that the cards read.
fw::AnyElement render_grid(const std::shared_ptr<HomeState>& state, std::shared_ptr<GridFrame> frame,
                           const std::shared_ptr<CardCache>& cache, const std::shared_ptr<const HomeHost>& host) {
    const auto g = frame->geometry;
    auto list =
        home_grid_list(
            "home-grid-area", g.items,
            [state, frame, cache, host, g](std::pair<std::size_t, std::size_t> range, fw::Window& w, fw::App& app) {
                // Set before any lookup, so that a job finishing later knows which window to
                // refresh.
                cache->set_window(w.handle());
                std::vector<fw::AnyElement> items;
                const auto& sorted = frame->sorted;
                for (std::size_t i = range.first; i < range.second; ++i) {
                    std::vector<fw::AnyElement> cards;
                    // Stops the last row at the end of the list: with 10 documents in 4 columns,
                    // row 2 runs from 8 to min(12, 10) = 10 and gets two cards.
                    const std::size_t end = std::min(i * g.columns + g.columns, sorted.size());
                    for (std::size_t k = i * g.columns; k < end; ++k) {
                        const DocRow& row = *sorted[k];
                        const auto children = child_rows(*frame->children, row.id);
                        const auto fp = card_fingerprint(frame->feishu, row.modified, children);
                        std::filesystem::path path;
                        // An id that fails the check leaves the path empty, so no file name is
                        // formed from it. The card is still drawn, from its row.
                        if (store::is_safe_id(row.id)) path = store::doc_path_in(frame->library_root, row.id);
                        auto found = cache->lookup(app, row.id, fp, std::move(path), children, frame->english);
                        const auto key =
                            card_raster_key(row, found.preview.get(), fp, g, frame->english, w.scale_factor());
                        cards.push_back(render_card(state, row, found.preview, g.card_height, host, cache, key));
                    }
                    items.push_back(grid_row(i, sorted, g.columns, g.card_height, std::move(cards)));
                }
                return items;
            })
            .track_scroll(state->grid_scroll)
            .flex_grow()
            .flex_shrink()
            .flex_basis(0)
            .min_h(0)
            .pb(16);
    // The scrollbar has to describe the same list: it shares grid_scroll, the id and the item
    // count, and its 16 repeats the list's bottom padding.
    return fw::into_any(fw::div()
                            .relative()
                            .flex_col()
                            .flex_grow()
                            .flex_shrink()
                            .flex_basis(0)
                            .min_h(0)
                            .mt(10)
                            .child(std::move(list))
                            .child(scrollbar({state->grid_scroll, "home-grid-area", g.items, 16}, state->grid_drag)));
}

}  // namespace velto::home
