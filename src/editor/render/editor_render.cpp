// The editor's render: the root with its key context and action listeners,
// the page as a virtual list of the header, the block rows and the area
// below, and the floating word count and toast.
//
// Speed: the page list builds, lays out and paints only the items in and
// near the viewport (`fw::List` asks for them by index). The item list is
// walked again only when the render key changes, and then only the changed
// top-level blocks are walked (`render::walk_page` with its memo); the key
// diff splices just the items whose key changed, so the list keeps the
// measured heights of all others. An edit that leaves its blocks as many
// items as before (typing, a style, a tick) is written over the last walk,
// and the view's items, the keys and their diff follow over that range
// alone, so a keystroke costs the edited block, not the page. Each block's laid-out text is kept between
// frames in the editor's `text_store`, keyed by block id and everything the
// measure depends on (text, style, theme generation and wrap width), so only
// the blocks an edit changed are laid out again; the `layout` map is emptied
// every frame and refilled from that store as items are drawn. The caret
// order is the walk's own, held by the frame; the selection span is built
// once per frame, never per block. A top-level text row leaves its caret to
// the page, which paints it over the rows: an arrow key or a blink then
// keeps every row as it was.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/i18n/text.hpp"
#include "core/model/kind_facts.hpp"
#include "core/settings/settings.hpp"
#include "core/theme/theme.hpp"
#include "framework/app/retained.hpp"
#include "src/editor/overlays/overlays.hpp"
#include "src/editor/blocks/code_block.hpp"
#include "src/editor/blocks/block.hpp"
#include "src/editor/links/refs.hpp"
#include "src/editor/catalogue_list.hpp"
#include "src/editor/cover/cover_buttons.hpp"
#include "src/editor/emoji_picker/emoji_picker.hpp"
#include "src/editor/header_handlers.hpp"
#include "src/editor/listeners.hpp"
#include "src/editor/render/chrome_style.hpp"
#include "src/editor/render/icons.hpp"
#include "src/editor/scrollbar.hpp"
#include "src/editor/surface.hpp"
#include "src/editor/view.hpp"
#include "src/shortcuts/catalogue.hpp"
#include "src/ui/tooltip.hpp"
#include "src/ui/widgets.hpp"

namespace velto::editor {

namespace {

constexpr float ROW_INDENT = 25;
constexpr float BELOW_HEIGHT = 200;
constexpr float LIST_OVERDRAW = 200;

fw::Hsla fw_of(theme::Hsla c) { return ui::fw_color(c); }

// Empties a map the frame refills. Emptying walks every bucket the map ever
// grew to, so one that once held far more than it did last frame (a large
// table laid out whole) starts again at about its last size.
template <class Map>
void empty_for_frame(Map& map) {
    const std::size_t held = map.size();
    if (map.bucket_count() <= 4 * held + 64) {
        map.clear();
        return;
    }
    Map fresh;
    fresh.reserve(held);
    map.swap(fresh);
}

// The tail's height depends on the back-references' fields.
std::uint64_t tail_key(const DocDirectory& d) {
    page::KeyHasher h;
    h.u64(d.version).flag(d.refs_hidden).u64(d.refs_tab).flag(d.refs_expanded[0]).flag(d.refs_expanded[1]);
    h.u64(d.backlinks.size());
    for (const auto& link : d.backlinks) {
        h.text(link.source_id).flag(d.refs_collapsed.contains(link.source_id)).u64(link.mention.ordinal);
        h.u64(link.mention.segments.size());
        for (const auto& seg : link.mention.segments) h.text(seg.text).text(seg.target.value_or(""));
    }
    return h.finish();
}

text::BlockTextStyle title_style() {
    const auto page = themes::page_text_style();
    const auto theme = themes::current_theme();
    const theme::TextMetrics metrics = theme::title_metrics();
    text::BlockTextStyle style;
    style.color = fw_of(page.color);
    style.font_size = metrics.size;
    style.line_height = metrics.line;
    style.font_weight = theme->number("title.weight");
    if (auto color = theme->color("title.color")) style.color = fw_of(*color);
    if (theme->font("title.font") != theme->font("page.font"))
        style.font_family = std::string(theme->font("title.font"));
    return style;
}

// The tail's key as the list holds it: with the documents this one mentions.
std::uint64_t tail_with_mentions(std::uint64_t tail, const DocDirectory& d) {
    page::KeyHasher h;
    h.u64(tail);
    for (const auto& id : d.doc_mentions) h.text(id);
    return h.finish();
}

}  // namespace

std::string word_count_label(std::uint64_t count, bool english) {
    if (!english) return fmt::format("{} 字", count);
    return fmt::format("{} {}", count, count == 1 ? "word" : "words");
}

const Editor::BlockSelectionMemo& Editor::block_selection_memo() const {
    // Finding the selected blocks walks the whole document; a frame asks
    // twice, and a drag of a selection draws every frame.
    if (!selection_memo || selection_memo->counter != core.change_counter ||
        selection_memo->selection != core.block_selection) {
        BlockSelectionMemo memo{core.change_counter, core.block_selection, core.selected_blocks(), 0};
        for (BlockId id : memo.blocks)
            if (const model::Block* block = core.block(id))
                memo.words += app::blocks_word_count(model::BlockList{*block});
        selection_memo = std::move(memo);
    }
    return *selection_memo;
}

std::optional<std::uint64_t> Editor::selection_word_count() const {
    if (core.block_selection) return block_selection_memo().words;
    if (core.selection.is_collapsed()) return std::nullopt;
    return app::word_count(core.selected_text());
}

void Editor::update_page_items(fw::Window& window) {
    const auto theme = themes::current_theme();
    const float viewport_width = page::effective_viewport_width(page_list->viewport().size.width);
    page_layout = page::page_layout(viewport_width, page_width_mode, catalogue_pinned, theme->number("page.width"),
                                    page_layout.catalogue_width);

    const float viewport_height = window.viewport_size().height;
    page::HeaderKeyInput header;
    header.style_generation = themes::STYLE_GENERATION.load(std::memory_order_relaxed);
    header.width_mode = page_width_mode;
    header.theme_width = theme->number("page.width");
    header.layout = &page_layout;
    std::vector<page::SubPageKey> sub_pages;
    sub_pages.reserve(subpages.size());
    for (const SubPage& s : subpages)
        sub_pages.push_back({s.id, s.title, s.icon ? std::optional<std::string_view>(*s.icon) : std::nullopt});
    header.sub_pages = sub_pages;
    header.doc_index_version = doc_directory.version;
    header.has_icon = core.document.icon.has_value();
    header.title_bytes = core.document.title.text.size();
    header.has_cover = core.document.cover.has_value();
    header.viewport_height = viewport_height;
    const std::uint64_t header_key = page::header_key(header);
    const std::uint64_t tail = tail_key(doc_directory);

    std::vector<page::TransientKey> transient;
    for (BlockId id : folded_code_blocks) transient.push_back({id, page::folded_code_key(id)});
    if (image.crop_on() && image.hovered_image)
        transient.push_back({*image.hovered_image, page::crop_key(*image.hovered_image)});
    const std::uint64_t key = page::render_key(header_key, core.change_counter, tail, transient, page_walk_seed());
    if (last_render_key != key) {
        last_render_key = key;
        walk_page_items(header_key, tail, transient);
    }
    // The mentioned documents change with the document, which the walk
    // followed; the tail item is measured again when they changed.
    refresh_doc_mentions();
    const std::uint64_t tail_key_now = tail_with_mentions(tail, doc_directory);
    if (!page_item_keys.empty() && page_item_keys.back() != tail_key_now) {
        page_item_keys.back() = page_items_view.keys.back() = tail_key_now;
        const std::size_t n = page_item_keys.size();
        page_list->splice(n - 1, n, 1);
    }
}

std::uint64_t Editor::page_walk_seed() const {
    // Items measured at another column width or in another theme are measured again.
    page::KeyHasher seed;
    seed.f32(page_layout.content_width).u64(themes::STYLE_GENERATION.load(std::memory_order_relaxed));
    return seed.finish();
}

render::PageWalkInput Editor::page_walk_input(std::uint64_t header_key, std::uint64_t tail) const {
    render::PageWalkInput input;
    input.blocks = &core.document.blocks;
    input.metrics = render::GapMetrics::current();
    input.seed = page_walk_seed();
    input.header_key = header_key;
    input.tail_key = tail;
    return input;
}

void Editor::walk_page_items(std::uint64_t header_key, std::uint64_t tail,
                             const std::vector<page::TransientKey>& transient) {
    const std::optional<std::uint64_t> walked_before = walked_for;
    const render::PageWalk& walk = render::walk_page(page_walk_input(header_key, tail), *page_walk);
    walked_for = core.change_counter;
    const std::size_t n = walk.items.size();
    // A walk written over the one before changes the view only where it
    // wrote, when the view shows the walk before.
    const auto& rewrite = page_walk->rewritten;
    const bool in_place = rewrite && !page_item_keys.empty() && page_item_keys.size() == n &&
                          page_items_view.size() == n && page_items_view.keys.size() == n;
    std::size_t lo = n, hi = 0;  // the items whose keys may differ from the list's
    auto touch = [&](std::size_t i) {
        lo = std::min(lo, i);
        hi = std::max(hi, i + 1);
    };
    if (in_place) {
        const auto& from = walk.items;
        auto& to = page_items_view;
        std::copy(from.items.begin() + rewrite->item, from.items.begin() + rewrite->item_end,
                  to.items.begin() + rewrite->item);
        std::copy(from.keys.begin() + rewrite->item, from.keys.begin() + rewrite->item_end,
                  to.keys.begin() + rewrite->item);
        std::copy(from.paths.begin() + rewrite->path, from.paths.begin() + rewrite->path_end,
                  to.paths.begin() + rewrite->path);
        if (rewrite->item < rewrite->item_end) {
            touch(rewrite->item);
            touch(rewrite->item_end - 1);
        }
        if (to.keys.front() != from.keys.front()) {
            to.keys.front() = from.keys.front();
            touch(0);
        }
        // The transient keys go, to be applied again below.
        for (std::size_t i : transient_items) {
            to.keys[i] = from.keys[i];
            touch(i);
        }
    } else {
        page_items_view = walk.items;
        heading_numbers.clear();
        for (const auto& [id, number] : walk.heading_numbers) heading_numbers.emplace(id, number);
    }
    transient_items.clear();
    if (!transient.empty()) {
        transient_items = page::apply_transient_keys(page_items_view, transient,
                                                     [this](BlockId id) -> std::optional<std::vector<std::uint64_t>> {
                                                         auto path = core.block_path(id);
                                                         if (!path) return std::nullopt;
                                                         return render::item_path(*path);
                                                     });
        for (std::size_t i : transient_items) touch(i);
    }
    // A walk in place found no inline object before or after the edit: the
    // mentioned documents are those of the walk before.
    if (in_place && walked_before && doc_directory.mentions_counter == walked_before)
        doc_directory.mentions_counter = core.change_counter;
    refresh_doc_mentions();
    page_items_view.keys.back() = tail_with_mentions(tail, doc_directory);
    if (page_item_keys.empty()) {
        // The first walk fills the list from its top.
        page_list->reset(page_items_view.size());
        page_item_keys = page_items_view.keys;
    } else if (in_place) {
        if (page_item_keys.back() != page_items_view.keys.back()) touch(n - 1);
        if (lo >= hi) return;
        const page::ItemSplice known{lo, hi, hi - lo};
        page::apply_key_diff(*page_list, page::diff_item_keys(page_item_keys, page_items_view.keys,
                                                              page_list->logical_scroll_top(), known));
        std::copy(page_items_view.keys.begin() + static_cast<std::ptrdiff_t>(lo),
                  page_items_view.keys.begin() + static_cast<std::ptrdiff_t>(hi),
                  page_item_keys.begin() + static_cast<std::ptrdiff_t>(lo));
    } else {
        const page::KeyDiff diff =
            page::diff_item_keys(page_item_keys, page_items_view.keys, page_list->logical_scroll_top());
        page::apply_key_diff(*page_list, diff);
        page_item_keys = page_items_view.keys;
    }
}

void Editor::sync_caption_fields(const model::Block& block, EditorContext& cx) {
    render::caption_field(*this, block, cx.app().window(window_id), cx);
}

void Editor::track_caption_focus(fw::Window& window, EditorContext& cx) {
    std::optional<BlockId> focused_image;
    for (const auto& [id, field] : caption_fields) {
        if (!field.read(cx.app()).focus_handle.is_focused(window)) continue;
        const model::Block* b = core.block(id);
        if (b && model::holds_alternative<BlockKind::Image>(b->kind)) {
            focused_image = id;
            break;
        }
    }
    if (focused_image == caption_focused_image) return;
    const std::optional<BlockId> left = std::exchange(caption_focused_image, focused_image);
    // An empty caption left behind becomes no caption, without an undo step.
    if (left)
        if (const model::Block* b = core.block(*left))
            if (const auto* image_kind = model::get_if<BlockKind::Image>(&b->kind);
                image_kind && image_kind->caption && image_kind->caption->empty())
                if (model::Block* m = core.block_mut(*left)) {
                    model::get<BlockKind::Image>(m->kind).caption.reset();
                    cx.emit(EditorEvent{event::Changed{}});
                }
    cx.notify();
}

void Editor::refresh_doc_mentions() {
    if (doc_directory.mentions_counter == core.change_counter) return;
    doc_directory.mentions_counter = core.change_counter;
    auto& ids = doc_directory.doc_mentions;
    ids.clear();
    const render::PageWalkMemo& memo = *page_walk;
    // The walk marks the top-level blocks whose subtree holds an inline object.
    const bool marked = memo.valid && memo.tops.size() == core.document.blocks.size() + 1;
    const auto collect = [&](const model::Block& top) {
        model::walk_subtree(top, [&](const model::Block& b) {
            if (!model::has_object_char(b.text.text)) return;
            for (const model::StyleRun& run : b.text.runs) {
                if (!run.style.object) continue;
                const auto* mention = std::get_if<model::DocMention>(&run.style.object->value);
                if (mention && std::ranges::find(ids, mention->doc_id) == ids.end()) ids.push_back(mention->doc_id);
            }
        });
    };
    // Read through a const list: a mutable walk would unshare every block.
    const model::BlockList& blocks = std::as_const(core.document.blocks);
    if (!marked) {
        for (const model::Block& top : blocks) collect(top);
        return;
    }
    // Only the marked blocks are read, so the walk's marks are scanned instead of the list.
    for (std::size_t k = 0; k < blocks.size(); ++k)
        if (memo.tops[k].formulas) collect(blocks[k]);
}

fw::AnyElement Editor::render(fw::Window& window, EditorContext& cx) {
    // A toast is gone 3 whole seconds after it was shown.
    if (image.toast && cx.now() - image.toast->shown_at >= std::chrono::seconds(3)) image.toast.reset();
    if (text_changed) {
        text_changed = false;
        if (pending_scroll.kind == PendingScroll::None) pending_scroll = PendingScroll{PendingScroll::Caret, 0, 0, 0};
    }
    if (hovered_block) {
        auto it = block_bounds->find(*hovered_block);
        const fw::Bounds viewport = page_list->viewport();
        hovered_block_out_of_view = it != block_bounds->end() &&
                                    (it->second.top() < viewport.top() || it->second.top() + 26 > viewport.bottom());
    } else {
        hovered_block_out_of_view = false;
    }

    track_caption_focus(window, cx);
    check_image_crop(cx);
    lightbox_upkeep(window, cx);
    update_page_items(window);
    // The file-drop line sits on the edge of its block as last drawn.
    std::optional<fw::Bounds> drop_line;
    if (image.drop_line && !read_mode)
        if (auto it = block_bounds->find(image.drop_line->first); it != block_bounds->end())
            drop_line =
                fw::Bounds{{it->second.left(), image.drop_line->second ? it->second.bottom() : it->second.top()},
                           {it->second.size.width, 2}};
    // The overlay layer places its popovers from the last frame's layout,
    // so it runs before that layout's caches are emptied.
    std::vector<fw::AnyElement> overlay_layers = overlays::render_overlays(*this, window, cx);
    // The drop target and the preview's budget read the last frame's rectangles too.
    track_block_drag(window, cx);
    table_autoscroll(window, cx);
    std::vector<fw::AnyElement> drag_layers = render_drag_overlays(window, cx);
    // The caches of the last frame are emptied; this frame's items refill them.
    page::LineSnapshot lines = page::line_snapshot(*layout);
    empty_for_frame(*layout);
    empty_for_frame(*block_bounds);
    cell_rects->clear();
    empty_for_frame(*image_rects);
    gutter_blocks.clear();
    frame_caret = std::shared_ptr<const render::CaretOrder>(page_walk, &page_walk->walk.caret);
    frame_selection = render::SelectionSpan::of(core.selection, *frame_caret);
    const auto& selected = block_selection_memo().blocks;
    frame_selected.clear();
    frame_selected.insert(selected.begin(), selected.end());
    frame_focused = focused(window) && !covered;
    *caret_over_row = {std::nullopt, core.selection.head.offset, caret_visible && frame_focused && !read_mode};

    auto root = fw::div()
                    .id("editor")
                    .key_context(read_mode ? shortcuts::key_context::EDITOR_READ_ONLY : shortcuts::key_context::EDITOR)
                    .track_focus(focus_handle)
                    .relative()
                    .size_full()
                    .text_color(fw_of(theme::token_text()));

    auto weak = cx.weak_self();
    listeners::add_root_listeners(root, read_mode, cx);

    auto page = fw::div().id("editor-page").size_full().cursor(fw::CursorStyle::IBeam);
    listeners::add_page_listeners(page, cx);
    page.child(fw::list(page_list, [weak](std::size_t index, fw::Window& w, fw::App& app) {
                   // The empty stand-in only for an editor gone: an item is built every frame for every row shown.
                   std::optional<fw::AnyElement> item;
                   (void)weak.update(
                       app, [&](Editor& ed, EditorContext& ecx) { item = ed.render_page_item(index, w, ecx); });
                   return item ? std::move(*item) : fw::into_any(fw::div());
               }).size_full());
    page.child(render_caret_over_row());
    root.child(std::move(page));
    root.child(render_scrollbar());
    if (drop_line) {
        const fw::Point origin = *page_bounds ? (*page_bounds)->origin : fw::Point{};
        root.child(fw::div()
                       .id("file-drop-line")
                       .absolute()
                       .left(drop_line->left() - origin.x)
                       .top(drop_line->top() - origin.y)
                       .w(drop_line->size.width)
                       .h(2)
                       .rounded(1)
                       .bg(fw_of(theme::token_primary())));
    }
    root.child(render_catalogue(window, cx));
    // The overlay layer: its popovers and menus are placed from this root's
    // top-left corner, which the layer reads from the last layout.
    root.child(fw::div().absolute().inset(0).on_bounds(
        [origin = layer_origin](fw::Bounds b, fw::Window&, fw::App&) { *origin = b.origin; }));
    for (auto& layer : overlay_layers) root.child(std::move(layer));
    for (auto& layer : drag_layers) root.child(std::move(layer));

    if (auto count = selection_word_count()) {
        const bool dark = theme::dark_appearance();
        root.child(fw::div()
                       .id("word-count")
                       .absolute()
                       .bottom(10)
                       .right(34)
                       .h(24)
                       .p_x(9)
                       .flex()
                       .items_center()
                       .rounded(8)
                       .border(1)
                       .border_color(fw_of(theme::token_color(theme::UiToken::button_border)))
                       .bg(dark ? fw::Hsla{0.6666667f, 0.0222f, 0.1765f, 1}
                                : fw_of(theme::token_color(theme::UiToken::bg_overlay)))
                       .shadow({fw::BoxShadow{fw::Hsla{0, 0, 0, dark ? 0.15f : 0.05f}, {0, 1}, 1.5f, 0}})
                       .text_size(12)
                       .line_height(22)
                       .text_color(fw_of(theme::token_text_caption()))
                       .child(fw::text(word_count_label(*count, i18n::english()))));
    }

    if (auto box = render_find_box(window, cx)) root.child(std::move(*box));
    if (auto viewer = render_lightbox(window, cx)) root.child(std::move(*viewer));
    if (image.toast && image.toast->message)
        if (auto toast = ui::toast(image.toast->shown_at, static_cast<std::uint8_t>(image.toast->level),
                                   *image.toast->message, window))
            root.child(std::move(*toast));

    // Drawn last: the pending scroll uses this frame's positions.
    root.child(render::editor_surface(*this, std::move(lines), cx));
    return fw::into_any(std::move(root));
}

fw::AnyElement Editor::render_caret_over_row() const {
    return fw::into_any(
        fw::canvas([](fw::Bounds, fw::Window&, fw::App&) { return 0; },
                   [over = caret_over_row, layouts = layout](fw::Bounds view, int&, fw::Window& w, fw::App&) {
                       if (!over->block || !over->shown) return;
                       auto it = layouts->find(*over->block);
                       if (it == layouts->end()) return;
                       w.push_content_mask(view);
                       text::paint_caret(it->second, over->offset, false, 0, w);
                       w.pop_content_mask();
                   })
            .absolute()
            .inset(0));
}

fw::AnyElement Editor::render_scrollbar() const {
    // The strip's bounds are the track; the thumb runs along its right edge.
    return fw::into_any(fw::canvas(
                            [state = scrollbar, list = page_list](fw::Bounds track, fw::Window&, fw::App&) {
                                return render::scrollbar_prepaint(*state, track, render::list_scroll_metrics(*list));
                            },
                            [state = scrollbar, list = page_list](
                                fw::Bounds track, std::optional<render::ScrollThumb>& thumb, fw::Window& w, fw::App&) {
                                render::scrollbar_paint(track, thumb, state, list, w);
                            })
                            .absolute()
                            .top(0)
                            .right(0)
                            .bottom(0)
                            .w(12));
}

std::pair<fw::Hsla, float> Editor::block_selection_style() const {
    // With the insert or block menu open the selection reads as hovered.
    if (overlay.is_gutter_menu()) return {fw_of(theme::token_color(theme::UiToken::block_hover)), 8};
    return {fw_of(theme::token_color(theme::UiToken::block_selected)), 6};
}

const model::Block* Editor::block_of_item(const page::BlockItem& item) const {
    const model::BlockList* siblings = &core.document.blocks;
    const model::Block* block = nullptr;
    for (std::uint64_t index : page_items_view.path(item)) {
        if (index >= siblings->size()) return nullptr;
        block = &(*siblings)[index];
        siblings = &block->children;
    }
    return block;
}

void Editor::refresh_outline() {
    if (outline_built_for == core.change_counter) return;
    outline_built_for = core.change_counter;
    // A keystroke in a paragraph leaves the outline as it was: checking that
    // costs a walk over shared blocks, building it a walk over every block.
    if (outline_source && catalogue::same_outline(*outline_source, core.document)) {
        outline_source->blocks = core.document.blocks;
        return;
    }
    outline = catalogue::outline_rows(core.document);
    outline_source = catalogue::outline_source(core.document);
    ++outline_version;
}

bool Editor::follow_active_heading() {
    std::vector<page::HeadingEntry> entries;
    entries.reserve(outline.size());
    for (const catalogue::CatalogueRow& r : outline) entries.push_back({r.block, static_cast<std::size_t>(r.row)});
    page::HeadingState state{active_heading, pending_heading, toc_ui.spy};
    page::HeadingInputs in;
    in.top = page_list->logical_scroll_top();
    in.caret = core.selection.head.block;
    in.scroll_pending = pending_scroll.kind != PendingScroll::None;
    in.list_top = page_list->viewport().top();
    in.block_bounds = block_bounds.get();
    in.item_of = [this](BlockId id) { return render::item_of_block(core, page_items_view, id); };
    const bool changed = page::update_active_heading(entries, state, in);
    active_heading = state.active;
    pending_heading = state.pending;
    toc_ui.spy = state.spy_last;
    if (!changed || !active_heading) return changed;
    // The panel keeps the current entry in view.
    if (!toc_ui.rows) return true;
    for (std::size_t i = 0; i < toc_ui.rows->size(); ++i)
        if ((*toc_ui.rows)[i].row.block == *active_heading) toc_ui.list_scroll->scroll_to_item(i);
    return true;
}

fw::AnyElement Editor::render_catalogue(fw::Window& window, EditorContext& cx) {
    refresh_outline();
    // The shown rows change only with the outline or the folded entries.
    if (!toc_ui.rows || toc_ui.rows_for != outline_version || toc_ui.rows_folded != toc_ui.collapsed) {
        toc_ui.rows =
            std::make_shared<const std::vector<catalogue::ListRow>>(catalogue::visible_rows(outline, toc_ui.collapsed));
        toc_ui.rows_for = outline_version;
        toc_ui.rows_folded = toc_ui.collapsed;
    }
    const auto rows = toc_ui.rows;
    const float viewport_height =
        page_list->viewport().size.height > 0 ? page_list->viewport().size.height : window.viewport_size().height;
    const catalogue::PanelGeometry g =
        catalogue::panel_geometry(page_layout, core.document.cover.has_value(), page_list->logical_scroll_top(),
                                  window.viewport_size().height, viewport_height, rows->size());
    auto panel = fw::div().id("catalogue").absolute().top(g.top).left(0).pl(4);
    if (g.list) (void)panel.pt(40);
    else (void)panel.w(42).h(40).pt(0);
    if (g.floating) (void)panel.bg(fw_of(theme::adapt_color(theme::Hsla{0, 0, 1, 0.96f}))).rounded(8);
    panel.on_mouse_down(fw::MouseButton::Left,
                        [](const fw::MouseDownEvent&, fw::Window&, fw::App& app) { app.stop_propagation(); });

    const bool pinned = catalogue_pinned;
    const fw::Hsla icon_color = ui::rgb_color(0x646A73);
    auto pin =
        fw::div()
            .id(fw::ElementId(pinned ? "cat-pin-true" : "cat-pin-false"))
            .group("cat-pin")
            .absolute()
            .top(10)
            .left(14)
            .w(24)
            .h(24)
            .flex()
            .items_center()
            .justify_center()
            .rounded(4)
            .cursor_pointer()
            .hover([](fw::StyleRefinement s) { return s.bg(ui::black_alpha(0.1f)); })
            .child(render::group_hover_accent(
                render::editor_icon(pinned ? "catalogue-collapse" : "catalogue-list", 18, icon_color), "cat-pin"))
            .on_click(cx.listener([pinned](Editor& ed, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
                listeners::toggle_catalogue_pin(ed, pinned, ecx);
            }));
    panel.child(style::active_bg_tint_20(std::move(pin)));
    if (g.list) {
        catalogue::RowsInput in;
        in.rows = rows;
        in.folded = toc_ui.collapsed;
        in.width = g.width;
        in.text_style = window.text_style();
        in.current = active_heading;
        in.editor = cx.weak_self();
        const std::size_t count = rows->size();
        panel.child(catalogue::catalogue_list(count, catalogue::render_rows(std::move(in)), toc_ui.list_scroll)
                        .w(g.width)
                        .h(g.list_height)
                        .pb(22));
    }
    return fw::into_any(std::move(panel));
}

fw::AnyElement Editor::render_page_item(std::size_t index, fw::Window& window, EditorContext& cx) {
    if (index >= page_items_view.size()) return fw::into_any(fw::div());
    const page::PageItem& item = page_items_view.items[index];
    if (const auto* row = std::get_if<page::BlockItem>(&item)) return render_block_row(index, *row, window, cx);
    if (!std::holds_alternative<page::HeaderItem>(item)) return padded_row(render_below(window, cx));
    fw::AnyElement padded = padded_row(render_page_header(window, cx));
    // The cover spans the paddings too.
    if (!core.document.cover) return padded;
    return fw::into_any(fw::div().w_full().flex().flex_col().child(render_cover(window, cx)).child(std::move(padded)));
}

fw::AnyElement Editor::padded_row(fw::AnyElement inner) const {
    return fw::into_any(fw::div()
                            .w_full()
                            .flex()
                            .flex_col()
                            .pl(page_layout.left_padding)
                            .pr(page_layout.right_padding)
                            .child(std::move(inner)));
}

fw::AnyElement Editor::render_page_header(fw::Window&, EditorContext& cx) {
    const bool feishu = themes::current_theme()->base == 1;
    auto header = fw::div().relative().group("doc-header").pt(feishu ? 48 : 52).pb(feishu ? 22 : 24);
    const bool has_icon = core.document.icon.has_value();
    if (!read_mode && (!has_icon || !core.document.cover || info_options.hidden)) {
        auto buttons = fw::div().absolute().top(20).left(0).h(30).flex().flex_row();
        auto button = [](std::string_view id, std::string_view icon, std::string_view label) {
            return cover::header_button(fw::ElementId(std::string(id)), icon, i18n::tr(label));
        };
        if (!has_icon)
            buttons.child(button("add-doc-icon", "smile-plus", "添加图标")
                              .on_click(cx.listener([](Editor& ed, const fw::ClickEvent&, fw::Window& w,
                                                       EditorContext& ecx) { ed.add_random_icon(w, ecx); })));
        if (!core.document.cover)
            buttons.child(
                button("add-doc-cover", "image", "添加封面")
                    .relative()
                    .on_bounds([anchor = cover_anchor](fw::Bounds b, fw::Window&, fw::App&) { *anchor = b; })
                    .on_click(cx.listener([](Editor& ed, const fw::ClickEvent&, fw::Window&, EditorContext& ecx) {
                        ed.overlay = popover::CoverPanel{};
                        ecx.notify();
                    })));
        if (info_options.hidden)
            buttons.child(button("show-doc-info", "doc-info", "展示文档信息")
                              .on_click(cx.listener([](Editor& ed, const fw::ClickEvent&, fw::Window&,
                                                       EditorContext& ecx) { show_doc_info(ed, ecx); })));
        header.child(std::move(buttons));
    }

    const text::BlockTextStyle style = title_style();
    auto row = fw::div().flex().flex_row().items_start();
    if (has_icon) {
        auto icon = fw::div()
                        .id("doc-icon")
                        .w(40)
                        .h(40)
                        .flex_none()
                        .mt(7.625f)
                        .mr(6)
                        .rounded(6)
                        .flex()
                        .items_center()
                        .justify_center()
                        .text_size(style.font_size)
                        .line_height(40)
                        .child(fw::text(*core.document.icon))
                        .on_bounds([anchor = icon_anchor](fw::Bounds b, fw::Window&, fw::App&) { *anchor = b; });
        if (read_mode) {
            row.child(std::move(icon));
        } else {
            const bool picking = overlay.picks_doc_icon();
            if (picking) (void)icon.bg(ui::fw_color(theme::token_color(theme::UiToken::fill_hover)));
            (void)icon.cursor_pointer();
            icon = style::hover_bg_theme(std::move(icon));
            (void)icon.on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseDownEvent&,
                                                                           fw::Window&, EditorContext& ecx) {
                ecx.app().stop_propagation();
                if (auto* w = ecx.app().window(ed.window_id))
                    ed.toggle_emoji_picker(emoji_picker::EmojiTarget::DocIcon, 0, *w, ecx);
            }));
            // The open picker stands where the tooltip would.
            if (picking) row.child(std::move(icon));
            else row.child(ui::tooltip(std::move(icon), "更换图标", std::nullopt));
        }
    }
    text::BlockTextElement title = block_text(0, core.document.title);
    title.style = style;
    title.placeholder = std::string(i18n::tr("请输入标题"));
    // The title box takes the rest of the row at a set width, so the title is
    // measured at that width alone and its stored layout serves every frame.
    const float icon_width = has_icon ? 46 : 0;
    row.child(fw::div()
                  .flex_none()
                  .w(std::max(0.f, page_layout.content_width - icon_width))
                  .flex()
                  .flex_col()
                  .child(fw::into_any(std::move(title))));
    header.child(std::move(row));
    return fw::into_any(std::move(header));
}

text::BlockTextElement Editor::block_text(BlockId id, const RichText& text) const {
    text::BlockTextElement e;
    e.block_id = id;
    e.text = text;
    e.layouts = layout;
    e.store = text_store;
    e.id = fw::ElementId("editor-text", static_cast<std::int64_t>(id));
    if (core.selection.head.block == id && !core.block_selection) {
        e.caret = core.selection.head.offset;
        e.caret_visible = caret_visible && frame_focused;
    }
    if (auto range = frame_selection.range_in(id, text.text.size(), *frame_caret);
        range && range->first < range->second)
        e.selection = text::ByteRange{range->first, range->second};
    if (marked_range && marked_range->block == id) e.marked = text::ByteRange{marked_range->start, marked_range->end};
    e.find_matches = find_matches_in(id);
    return e;
}

fw::AnyElement Editor::render_block_row(std::size_t index, const page::BlockItem& item, fw::Window& window,
                                        EditorContext& cx) {
    const auto path = page_items_view.path(item);
    if (path.empty()) return padded_row(fw::into_any(fw::div()));
    const model::BlockList* siblings = &core.document.blocks;
    const model::Block* block = nullptr;
    std::vector<render::TreeGuide> strips;
    std::optional<std::size_t> selected_depth;
    // The rows under a dragged block go with it: they are drawn faded.
    bool dimmed = false;
    const bool dragging = drag_ui.block.active() && drag_ui.block.started;
    for (std::size_t level = 0; level < path.size(); ++level) {
        if (path[level] >= siblings->size()) return padded_row(fw::into_any(fw::div()));
        block = &(*siblings)[path[level]];
        if (level + 1 == path.size()) break;
        if (!selected_depth && frame_selected.contains(block->id)) selected_depth = level;
        if (dragging && std::ranges::find(drag_ui.block.ids, block->id) != drag_ui.block.ids.end()) dimmed = true;
        if (block->background && model::background_spans_children(block->tag()))
            if (auto color = theme::background_color(*block->background)) strips.push_back({level, fw_of(*color)});
        siblings = &block->children;
    }
    const std::size_t depth = path.size() - 1;
    if (depth != 0 || !render::walked_without_captions(*page_walk, path[0], *block)) sync_caption_fields(*block, cx);

    render::RenderPass pass = render::editor_pass(*this, *frame_caret, frame_selection, cx.weak_self());
    pass.equation_numbers = &page_walk->walk.equations;
    pass.selected_blocks = &frame_selected;
    pass.rendered_ids = &gutter_blocks;
    pass.live = this;
    pass.cx = &cx;
    pass.editor_focused = frame_focused;
    if (!block->children.empty() && !block->folded && model::holds_child_rows(block->tag())) pass.row_block = block->id;
    // A top-level text row with the caret in it leaves the caret to the page
    // (not while blocks are dragged: a dragged row is drawn faded, caret and all).
    if (depth == 0 && core.selection.head.block == block->id && !read_mode && rows_quiet() &&
        row_shows_block_alone(*block, pass)) {
        pass.caret_drawn_over = block->id;
        caret_over_row->block = block->id;
    }

    auto build = [&] {
        auto last_row_at = [&](std::size_t at) { return render::is_last_at_depth(page_items_view, index, at); };
        auto row = fw::div().relative().flex().flex_col().pt(item.gap).pl(ROW_INDENT * static_cast<float>(depth));
        if (dimmed) (void)row.opacity(0.5f);
        for (fw::Div& strip : render::ref_tree_guides(page_items_view, index, strips)) row.child(std::move(strip));

        render::BlockRenderCtx ctx;
        ctx.depth = depth;
        ctx.width = page_layout.content_width - ROW_INDENT * static_cast<float>(depth);
        ctx.top_level = depth == 0;
        row.child(render::render_block(pass, *block, *siblings, path.back(), ctx, window));

        if (selected_depth) {
            const auto [color, radius] = block_selection_style();
            auto continuation = fw::div()
                                    .absolute()
                                    .top(0)
                                    .bottom(0)
                                    .left(ROW_INDENT * static_cast<float>(*selected_depth) - 2)
                                    .right(-2)
                                    .bg(color);
            if (last_row_at(*selected_depth)) (void)continuation.rounded_b(radius);
            row.child(std::move(continuation));
        }
        return fw::into_any(std::move(row));
    };

    const std::optional<std::uint64_t> key =
        depth == 0 ? kept_row_key(index, *block, *siblings, path.back(), pass) : std::nullopt;
    if (!key) return padded_row(build());
    // A top-level row away from the caret, the pointer and any selection is
    // kept between frames: its build, layout, prepaint and paint are reused
    // while its key holds, so a keystroke builds only the row it changed.
    // It is the list's item itself, with the page's paddings inside, so the
    // list lays out nothing around it.
    bool built = false;
    const float width = page_layout.left_padding + page_layout.content_width + page_layout.right_padding;
    fw::AnyElement kept =
        fw::retained(window, fw::ElementId("page-row", static_cast<std::int64_t>(block->id)), *key, width, [&] {
            built = true;
            return padded_row(build());
        });
    // A reused row's block takes the gutter place its build gave it.
    if (!built && !pass.read_only) gutter_blocks.push_back(block->id);
    return kept;
}

bool Editor::rows_quiet() const {
    return core.selection.is_collapsed() && !core.block_selection && !core.cell_selection && !marked_range &&
           !drag_ui.block.active() && frame_selected.empty();
}

bool Editor::row_shows_block_alone(const model::Block& block, const render::RenderPass& pass) const {
    return render::keepable(block) && !block.folded && !block.text.text.empty() &&
           (block.children.empty() || pass.row_block == block.id);
}

std::optional<std::uint64_t> Editor::kept_row_key(std::size_t index, const model::Block& block,
                                                  const model::BlockList& siblings, std::size_t at,
                                                  const render::RenderPass& pass) const {
    if (!rows_quiet() || !row_shows_block_alone(block, pass)) return std::nullopt;
    // The caret's row is kept only when the page paints the caret over it.
    const bool holds_caret = core.selection.head.block == block.id;
    if ((holds_caret && pass.caret_drawn_over != block.id) || render::is_handle_block(*this, block.id))
        return std::nullopt;
    if (fold_turn && fold_turn->first == block.id) return std::nullopt;
    if (drag_ui.moved && std::ranges::find(drag_ui.moved->ids, block.id) != drag_ui.moved->ids.end())
        return std::nullopt;
    if (button_panel.block == block.id) return std::nullopt;

    page::KeyHasher h;
    h.u64(page_items_view.keys[index]).u64(block.id);
    render::hash_shown_state(*this, block, h);
    if (block.tag() == model::BlockTag::Numbered) h.u64(render::list_number(siblings, at));
    h.u64(themes::STYLE_GENERATION.load(std::memory_order_relaxed)).flag(theme::dark_appearance());
    h.u64(themes::current_theme()->base).flag(i18n::english());
    h.flag(read_mode).flag(pass.read_only).flag(pass.editor_focused).flag(holds_caret);
    h.f32(page_layout.left_padding).f32(page_layout.right_padding);
    // The maps its recorders write to.
    for (const void* map : {static_cast<const void*>(layout.get()), static_cast<const void*>(block_bounds.get()),
                            static_cast<const void*>(text_store.get())})
        h.u64(reinterpret_cast<std::uintptr_t>(map));
    return h.finish();
}

fw::AnyElement Editor::render_below(fw::Window& window, EditorContext& cx) {
    auto below = fw::div().id("below").w_full().flex().flex_col();
    if (auto refs = links::render_refs_panel(*this, window, cx)) below.child(std::move(*refs));
    return fw::into_any(std::move(below)
                            .child(fw::div().w_full().h(BELOW_HEIGHT))
                            .on_mouse_down(fw::MouseButton::Left, cx.listener([](Editor& ed, const fw::MouseDownEvent&,
                                                                                 fw::Window&, EditorContext& ecx) {
                                ed.focus_self(ecx);
                                if (ed.read_mode) return;
                                ed.close_popover();
                                ed.slash_menu.open = false;
                                ed.core.block_selection.reset();
                                const BlockId trailing = ed.core.trailing_paragraph();
                                ed.core.selection = Selection::caret({trailing, 0});
                                ed.core.cell_selection.reset();
                                ed.marked_range.reset();
                                ecx.app().stop_propagation();
                                ed.after_edit(ecx);
                            })));
}

}  // namespace velto::editor
