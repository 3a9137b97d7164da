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
constexpr std::size_t CARD_TITLE_CHARS = 256;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.f; }

void hash_text(XXH3_state_t* st, std::string_view text) {
    const std::uint64_t n = text.size();
    XXH3_64bits_update(st, &n, sizeof n);
    XXH3_64bits_update(st, text.data(), text.size());
}

std::string card_title(std::string_view raw) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < CARD_TITLE_CHARS && at < raw.size(); ++i) at += utf8::decode_at(raw, at).len;
    return std::string(raw.substr(0, std::min(at, raw.size())));
}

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
        ctx.equation_offsets = &preview->equation_offsets;
        const model::Block* previous = nullptr;
        // Blocks that surely start below the sheet's bottom are clipped away
        // anyway; building them would only cost the frame.
        const float room = block_room(card_height);
        float least = 0;
        for (const model::Block& block : preview->blocks) {
            if (least > room) break;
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

std::optional<std::filesystem::path> cover_file(const CardPreview* preview) {
    if (!preview || !preview->cover_path) return std::nullopt;
    auto path = store::resolve_local_path(*preview->cover_path);
    if (!path) return std::nullopt;
    // A FIFO or a device named as the cover must never reach the decoder.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
    return path;
}

}  // namespace

GridGeometry grid_geometry(float window_width, bool sidebar_visible, float sidebar_width, std::size_t rows) {
    const float w = finite_or_zero(window_width);
    const float stored = finite_or_zero(sidebar_width);
    const float s = sidebar_visible ? std::clamp(stored, 240.f, std::max(240.f, std::min(w - 540.f, 800.f))) : 0.f;
    GridGeometry g;
    g.content_width = std::max(w - s - 48.f, 1.f);
    const auto a = static_cast<std::size_t>(std::floor((g.content_width + GRID_GAP) / 216.f));
    if (a > 3) {
        g.columns = a;
    } else {
        const auto b = static_cast<std::size_t>(std::floor((g.content_width + GRID_GAP) / 176.f));
        g.columns = std::clamp<std::size_t>(b, 1, 3);
    }
    const auto n = static_cast<float>(g.columns);
    g.card_width = (g.content_width - GRID_GAP * (n - 1)) / n;
    g.card_height = g.card_width * 66.f / 59.f;
    g.items = (rows + g.columns - 1) / g.columns;
    return g;
}

ChildIndex::ChildIndex(const std::vector<DocRow>& rows) {
    for (const DocRow& r : rows)
        if (r.parent) by_parent_[*r.parent].push_back(&r);
}

std::span<const DocRow* const> ChildIndex::children(std::string_view id) const {
    auto it = by_parent_.find(id);
    if (it == by_parent_.end()) return {};
    return it->second;
}

std::span<const DocRow* const> child_rows(const ChildIndex& index, std::string_view id) { return index.children(id); }

std::uint64_t card_fingerprint(bool feishu, std::uint64_t modified, std::span<const DocRow* const> children) {
    XXH3_state_t* st = XXH3_createState();
    XXH3_64bits_reset(st);
    const std::uint64_t head[3] = {feishu ? 1u : 0u, modified, children.size()};
    XXH3_64bits_update(st, head, sizeof head);
    for (const DocRow* c : children) {
        hash_text(st, c->id);
        hash_text(st, c->title);
        const std::uint8_t has_icon = c->icon ? 1 : 0;
        XXH3_64bits_update(st, &has_icon, 1);
        if (c->icon) hash_text(st, *c->icon);
    }
    const std::uint64_t digest = XXH3_64bits_digest(st);
    XXH3_freeState(st);
    return digest;
}

CardPreview build_card_preview(const std::filesystem::path& path, const std::vector<DocRow>& children, bool english) {
    CardPreview preview;
    std::uint32_t budget = PREVIEW_BUDGET;
    if (auto bytes = store::read_regular_file(path); bytes && utf8::is_valid(*bytes)) {
        if (auto doc = docxml::parse_document(*bytes)) {
            if (doc->cover) preview.cover_path = doc->cover->path;
            const auto stored = equation_offsets(doc->blocks);
            preview.blocks = preview_blocks(doc->blocks, budget, 0, stored, preview.equation_offsets, english);
        }
    }
    std::vector<const DocRow*> subdocs;
    subdocs.reserve(children.size());
    for (const DocRow& c : children) subdocs.push_back(&c);
    fill_subpage_lists(preview.blocks, subdocs, budget, english);
    return preview;
}

CardCache::Lookup CardCache::lookup(fw::App& app, const std::string& id, std::uint64_t fingerprint,
                                    std::filesystem::path path, std::span<const DocRow* const> children, bool english) {
    Lookup out;
    if (auto it = entries_.find(id); it != entries_.end()) {
        out.preview = it->second.preview;
        out.current = it->second.fingerprint == fingerprint;
        if (out.current) return out;
    }
    wanted_[id] = fingerprint;
    if (running_.contains(id)) return out;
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
            if (auto w = wanted_.find(id); w == wanted_.end() || w->second != fingerprint) {
                if (window_) (void)window_->update(a, [](fw::Window& win, fw::App&) { win.refresh(); });
                return;
            }
            entries_[id] = {fingerprint, std::move(preview)};
            if (window_) (void)window_->update(a, [](fw::Window& win, fw::App&) { win.refresh(); });
        });
    running_.emplace(id, Job{fingerprint, std::move(task)});
    return out;
}

fw::UniformList home_grid_list(fw::ElementId id, std::size_t count, fw::RenderRange build) {
    return fw::uniform_list(std::move(id), count, std::move(build));
}

fw::AnyElement grid_row(std::size_t, const std::vector<const DocRow*>&, std::size_t columns, float card_height,
                        std::vector<fw::AnyElement> cards) {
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
                           const std::shared_ptr<const HomeHost>& host) {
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
    if (auto cover = cover_file(p))
        std::move(card).child(fw::img(*cover).object_fit(fw::ObjectFit::Cover).absolute().inset(0).size_full());
    // A pending preview shows the title; the blank look waits until the
    // document is known to be empty.
    const bool blank = p && !has_content(row, p);
    std::move(card).child(ui::rounded_rect_fill(16).size_full().overflow_hidden().child(
        blank ? blank_layout() : content_layout(row, p, card_height)));
    // The masks take the page's own colour, so the corners look cut also in the dark.
    std::move(card).child(ui::rounded_rect_path(20, ui::surface_fill()));
    auto more =
        more_button(state, row.id, fmt::format("home-gmore-{}", row.id)).rounded(9999).bg(ui::rgb_color(0xF7F7F7));
    auto overlay = fw::div().absolute().top(8).right(8).child(std::move(more));
    if (!menu_open) std::move(overlay).opacity(0).group_hover("home-card", ui::opacity_refinement(1));
    std::move(card).child(std::move(overlay));
    const std::string id = row.id;
    return fw::into_any(
        std::move(card)
            .on_click([host, id](const fw::ClickEvent&, fw::Window&, fw::App& app) {
                if (host->open_document) host->open_document(app, id);
            })
            .on_mouse_down(fw::MouseButton::Right, [state, id](const fw::MouseDownEvent& e, fw::Window& w, fw::App&) {
                state->row_menu = {id, e.position, 0, 0, false};
                w.refresh();
            }));
}

fw::AnyElement render_grid(const std::shared_ptr<HomeState>& state, std::shared_ptr<GridFrame> frame,
                           const std::shared_ptr<CardCache>& cache, const std::shared_ptr<const HomeHost>& host) {
    const auto g = frame->geometry;
    auto list =
        home_grid_list(
            "home-grid-area", g.items,
            [state, frame, cache, host, g](std::pair<std::size_t, std::size_t> range, fw::Window& w, fw::App& app) {
                cache->set_window(w.handle());
                std::vector<fw::AnyElement> items;
                const auto& sorted = frame->sorted;
                for (std::size_t i = range.first; i < range.second; ++i) {
                    std::vector<fw::AnyElement> cards;
                    const std::size_t end = std::min(i * g.columns + g.columns, sorted.size());
                    for (std::size_t k = i * g.columns; k < end; ++k) {
                        const DocRow& row = *sorted[k];
                        const auto children = child_rows(*frame->children, row.id);
                        const auto fp = card_fingerprint(frame->feishu, row.modified, children);
                        std::filesystem::path path;
                        if (store::is_safe_id(row.id)) path = store::doc_path_in(frame->library_root, row.id);
                        auto found = cache->lookup(app, row.id, fp, std::move(path), children, frame->english);
                        cards.push_back(render_card(state, row, found.preview, g.card_height, host));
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
