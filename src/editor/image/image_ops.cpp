// The editor's operations on image blocks: sources and background probes,
// web downloads, hover, resize and crop. All run on the UI thread inside
// updates of the editor; files are only looked at by background jobs.

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "src/editor/image/image.hpp"
#include "src/editor/view.hpp"

namespace velto::image {

fw::PathPromptOptions image_file_prompt(std::string_view prompt) {
    fw::PathPromptOptions options;
    options.files = true;
    options.directories = false;
    options.multiple = false;
    options.prompt = std::string(prompt);
    options.extensions.assign(std::begin(IMAGE_EXTENSIONS), std::end(IMAGE_EXTENSIONS));
    options.filter_name = std::string(i18n::tr("图片文件"));
    options.all_files_name = std::string(i18n::tr("所有文件"));
    return options;
}

// The distance is rounded before the factor applies, so factor 2 changes the width in steps of two
// pixels: from 200, a pointer moving from 100 to 110.4 gives 10 * 1 * 2 + 200 = 220. A left handle
// has direction -1, so moving left widens. The upper limit comes last and wins, so max_width must
// not be below MIN_SIDE.
float resized_width(float start_x, float x, float start_width, float direction, float factor, float max_width) {
    float w = std::round(x - start_x) * direction * factor + start_width;
    w = std::max(w, MIN_SIDE);
    return std::min(max_width, w);
}

// Works in pixels of the whole displayed picture and starts from the box at the press on each
// call, not from the last result, so rounding errors do not add up over a drag.
std::optional<std::array<float, 4>> drag_crop_box(const CropDrag& d, fw::Point p, bool lock) {
    const float bx = d.start_origin.x, by = d.start_origin.y;
    const float bw = d.start_size.width, bh = d.start_size.height;
    const float iw = d.image.width, ih = d.image.height;
    // The negated comparison also turns away NaN, which like zero would spoil the divisions at the
    // end.
    if (!(iw > 0) || !(ih > 0)) return std::nullopt;
    const float dx = p.x - d.start_pointer.x, dy = p.y - d.start_pointer.y;
    float x = bx, y = by, w = bw, h = bh;
    if (d.move) {
        x = std::min(std::max(bx + dx, 0.f), iw - bw);
        y = std::min(std::max(by + dy, 0.f), ih - bh);
    } else {
        if (d.edge_x == 1) {
            w = std::min(iw - bx, std::max(bw + dx, MIN_SIDE));
        } else if (d.edge_x == -1) {
            // The right edge stays put and the width is what remains. With bx 100 and bw 200, a dx
            // of 190 would leave 10 px, so x stops at 268 and w at 32.
            const float r = bx + bw;
            x = std::min(r - MIN_SIDE, std::max(bx + dx, 0.f));
            w = r - x;
        }
        if (d.edge_y == 1) {
            h = std::min(ih - by, std::max(bh + dy, MIN_SIDE));
        } else if (d.edge_y == -1) {
            const float b = by + bh;
            y = std::min(b - MIN_SIDE, std::max(by + dy, 0.f));
            h = b - y;
        }
        // The ratio is that of the box at the press. A side handle drives its own axis and the
        // other grows about its centre: 200 by 100 widened to 240 becomes 120 high and y moves up
        // by 10. A corner follows the width if the box is square or upright, otherwise the height,
        // and the opposite corner stays fixed.
        if (lock && bw > 0 && bh > 0) {
            const float q = bw / bh;
            if (d.edge_y == 0) {
                h = w / q;
                y = by + (bh - h) / 2;
            } else if (d.edge_x == 0) {
                w = q * h;
                x = bx + (bw - w) / 2;
            } else if (bh >= bw) {
                h = w / q;
                y = d.edge_y == -1 ? by + bh - h : by;
            } else {
                w = q * h;
                x = d.edge_x == -1 ? bx + bw - w : bx;
            }
            const float tol = 0.01f;
            // The derived side has not been held to the borders or the minimum. Such a box is
            // refused whole, since trimming it would break the ratio; the tolerance only absorbs
            // float errors.
            if (w < 31.99f || h < 31.99f || x < -tol || y < -tol || x + w > iw + tol || y + h > ih + tol)
                return std::nullopt;
        }
    }
    auto unit = [](float v) { return std::clamp(v, 0.f, 1.f); };
    return std::array<float, 4>{unit(x / iw), unit(y / ih), unit((x + w) / iw), unit((y + h) / ih)};
}

float round_crop_value(float v) {
    // Rounded in double: 0.123456f * 10000 lies a hair off the half in float.
    const double r = std::round(double(v) * 10000.0) / 10000.0;
    return std::clamp(float(r), 0.f, 1.f);
}

}  // namespace velto::image

namespace velto::editor {

namespace {

const BlockKind::Image* image_of(const EditorCore& core, BlockId id) {
    const BlockKind* kind = core.block_kind(id);
    return kind ? model::get_if<BlockKind::Image>(kind) : nullptr;
}

BlockKind::Image* image_mut(EditorCore& core, BlockId id) {
    Block* b = core.block_mut(id);
    return b ? model::get_if<BlockKind::Image>(&b->kind) : nullptr;
}

// Announces a finished edit. drag_image_resize raises the counter alone on each step and leaves
// this call to end_image_drag, so one drag emits one Changed event.
void mark_changed(Editor& ed, EditorContext& cx) {
    ++ed.core.change_counter;
    ed.core.changed = false;
    cx.emit(EditorEvent{event::Changed{}});
}

bool contains(const fw::Bounds& b, fw::Point p, float grow) {
    return p.x >= b.left() - grow && p.x <= b.right() + grow && p.y >= b.top() - grow && p.y <= b.bottom() + grow;
}

// Sets up together what image_selected asks for: editor focus, a collapsed selection on the block,
// and no block or cell selection.
void place_caret_on(Editor& ed, BlockId block, EditorContext& cx) {
    ed.focus_self(cx);
    ed.core.block_selection.reset();
    ed.core.cell_selection.reset();
    ed.core.selection = Selection::caret({block, 0});
}

}  // namespace

// Built on first use. The callbacks hold the probe table weakly and only look answers up. A path
// without a finished probe reads as absent, which is why resolve_image_source itself reports
// Downloading until then.
image::ImageSources& Editor::image_sources() {
    if (!image.sources) {
        // Every answer about the disk comes from the probes the render starts.
        std::weak_ptr<ImageProbes> weak = image.probes;
        image::SourceEnv env;
        env.exists = [weak](const std::filesystem::path& p) {
            auto probes = weak.lock();
            if (!probes) return false;
            auto it = probes->find(p.native());
            return it != probes->end() && it->second && it->second->exists;
        };
        env.read_info = [weak](const std::filesystem::path& p) -> std::optional<image::ImageInfo> {
            auto probes = weak.lock();
            if (!probes) return std::nullopt;
            auto it = probes->find(p.native());
            return it != probes->end() && it->second ? it->second->info : std::nullopt;
        };
        image.sources = std::make_shared<image::ImageSources>(image.library_root / "assets" / "remote", std::move(env));
    }
    return *image.sources;
}

// Runs while rendering, so it leaves the disk to a background job, started at the first sight of a
// path, whose answer asks for another render.
image::ImageSource Editor::resolve_image_source(std::string_view source, EditorContext& cx) {
    image::ImageSources& sources = image_sources();
    std::optional<std::filesystem::path> path;
    if (image::is_web_address(source)) {
        auto it = sources.downloads().find(source);
        if (it == sources.downloads().end() || it->second != image::WebImageState::Failed)
            path = sources.remote_cache_path(source);
    } else {
        path = image::resolve_local(source);
    }
    if (path) {
        // The entry goes in empty before the job starts and marks a probe under way, so later
        // renders or a second block with the same picture start no other.
        auto [it, fresh] = image.probes->try_emplace(path->native());
        if (fresh) {
            // The first sight of a file: its metadata and header, off the UI thread.
            cx.background(
                  [p = *path, read = image.read_info] {
                      ImageProbe probe;
                      struct stat st {};
                      probe.exists = ::stat(p.c_str(), &st) == 0;
                      if (probe.exists && read) probe.info = read(p);
                      return probe;
                  },
                  [key = path->native()](Editor& ed, ImageProbe probe, EditorContext& ecx) {
                      auto found = ed.image.probes->find(key);
                      // The entry may have been erased or filled while the job ran; the late
                      // answer is then dropped.
                      if (found == ed.image.probes->end() || found->second) return;
                      found->second = std::move(probe);
                      ecx.notify();
                  })
                .detach();
        }
        if (!it->second) return image::source::Downloading{};
    }
    return sources.resolve_source(source);
}

// Runs behind the retry link. Dropping the probe entry and the framework's remembered image makes
// the next render look at the file again instead of repeating the old answer.
void Editor::load_image_source(std::string_view source, EditorContext& cx) {
    auto outcome = image_sources().load_image_source(source);
    if (!outcome.accepted) return;
    if (outcome.forget) {
        image.probes->erase(outcome.forget->native());
        fw::forget_image(cx.app(), *outcome.forget);
    }
    cx.notify();
}

void Editor::spawn_web_image_downloads(EditorContext& cx) {
    if (!image.sources) return;
    for (std::string& address : image.sources->take_queued()) {
        const std::filesystem::path dest = image.sources->remote_cache_path(address);
        cx.background([address, dest, download = image.download] { return download && download(address, dest); },
                      [address, dest](Editor& ed, bool ok, EditorContext& ecx) {
                          if (ed.image.sources) ed.image.sources->finish_download(address, ok);
                          // The cached copy is looked at afresh.
                          ed.image.probes->erase(dest.native());
                          // After a success the next render finds no entry for dest and starts a
                          // new probe, which is how the file becomes visible.
                          ecx.notify();
                      })
            .detach();
    }
}

// Gives the displayed size outside a render and starts no probe. The column width is the one
// render_image_block last recorded for this block, or the page's content width if there is none.
std::optional<image::ImageLayout> Editor::image_block_layout(BlockId block) {
    const BlockKind::Image* img = image_of(core, block);
    if (!img) return std::nullopt;
    std::optional<image::Size> natural;
    const image::ImageSource source = image_sources().resolve_source(img->source.value);
    if (const auto* local = std::get_if<image::source::Local>(&source))
        natural = image_sources().image_size(local->path);
    auto it = image.column_widths.find(block);
    const float column = it != image.column_widths.end() ? it->second : page_layout.content_width;
    return image::display_size(img->width, img->height, img->crop, natural, column);
}

std::optional<CroppedImage> Editor::image_crop_rect(BlockId block) {
    const BlockKind::Image* img = image_of(core, block);
    if (!img) return std::nullopt;
    const image::ImageSource source = image_sources().resolve_source(img->source.value);
    const auto* local = std::get_if<image::source::Local>(&source);
    if (!local) return std::nullopt;
    auto layout = image_block_layout(block);
    if (!layout) return std::nullopt;
    CroppedImage out;
    out.path = local->path;
    out.crop = layout->crop;
    const auto natural =
        image_sources().image_size(local->path).value_or(image::Size{layout->full_width, layout->full_height});
    out.size = {natural.width * (out.crop.right - out.crop.left), natural.height * (out.crop.bottom - out.crop.top)};
    return out;
}

void Editor::track_image_hover(fw::Point p, EditorContext& cx) {
    std::optional<BlockId> match;
    for (const auto& [id, rect] : *image_rects) {
        // The picture already hovered keeps the hover 9 px beyond its borders, because its handles
        // stick out that far and would otherwise vanish as the pointer reached them.
        if (contains(rect, p, 0) || (image.hovered_image == id && contains(rect, p, image::HOVER_MARGIN))) {
            match = id;
            break;
        }
    }
    if (!image.hovered_image && !match) return;
    if (match == image.hovered_image) return;
    image.hovered_image = match;
    cx.notify();
}

void Editor::begin_image_resize(BlockId block, bool left, fw::CursorStyle cursor, float x, EditorContext& cx) {
    auto layout = image_block_layout(block);
    if (!layout) return;
    const Block* b = core.block(block);
    ImageResize r;
    r.block = block;
    r.start_x = x;
    r.start_width = layout->width;
    r.direction = left ? -1.f : 1.f;
    // A centred picture grows on both sides, so its width must change by twice the pointer
    // distance for the edge to stay under the pointer.
    r.factor = b && b->align == model::Alignment::Center ? 2.f : 1.f;
    r.max_width = std::max(layout->column_width, image::MIN_SIDE);
    r.aspect = layout->width > 0 ? layout->height / layout->width : 1.f;
    r.cursor = cursor;
    // Nothing is written yet in this state. A press that never changes the width takes no
    // checkpoint and emits no event.
    r.state = ResizeState::Pressed;
    close_popover();
    slash_menu.open = false;
    place_caret_on(*this, block, cx);
    image.resize = r;
    cx.notify();
}

void Editor::drag_image_resize(float x, EditorContext& cx) {
    ImageResize& r = image.resize;
    if (r.state == ResizeState::None) return;
    const float w = image::resized_width(r.start_x, x, r.start_width, r.direction, r.factor, r.max_width);
    const BlockKind::Image* img = image_of(core, r.block);
    if (!img) return;
    if (img->width && std::abs(*img->width - w) < 0.01f) return;
    if (r.state == ResizeState::Pressed) {
        if (std::abs(w - r.start_width) < 0.01f) return;
        // Taken once per drag and before the first write, so it holds the old size and covers all
        // later steps.
        core.checkpoint(EditKind::Structural);
        r.state = ResizeState::Changed;
    }
    BlockKind::Image* m = image_mut(core, r.block);
    m->width = w;
    m->height = r.aspect * w;
    ++core.change_counter;
    cx.notify();
}

// Ends whichever drag is running. A crop drag falls back to Idle, which leaves the overlay open
// and its box uncommitted.
void Editor::end_image_drag(EditorContext& cx) {
    bool changed = false;
    if (image.resize.state != ResizeState::None) {
        if (image.resize.state == ResizeState::Changed) mark_changed(*this, cx);
        image.resize.state = ResizeState::None;
        changed = true;
    }
    if (image.crop_mode == CropMode::Edges || image.crop_mode == CropMode::Move) {
        image.crop_mode = CropMode::Idle;
        changed = true;
    }
    if (changed) cx.notify();
}

void Editor::toggle_image_crop(BlockId block, EditorContext& cx) {
    if (image.crop_on()) {
        if (image.crop_block == block) {
            commit_image_crop(true, cx);
            return;
        }
        // One set of crop fields serves the whole editor, so another picture's crop is stored
        // before this one opens.
        commit_image_crop(false, cx);
    }
    auto layout = image_block_layout(block);
    if (!layout || layout->width < image::MIN_SIDE || layout->height < image::MIN_SIDE) return;
    image.crop_block = block;
    image.crop_box = {layout->crop.left, layout->crop.top, layout->crop.right, layout->crop.bottom};
    image.crop_mode = CropMode::Idle;
    cx.notify();
}

// edge_x and edge_y are -1 for the left or top edge, 1 for the right or bottom, and 0 for an axis
// the handle leaves alone. A double click inside the box commits instead.
void Editor::press_crop(bool move, fw::CursorStyle cursor, std::int8_t edge_x, std::int8_t edge_y, fw::Point point,
                        int clicks, EditorContext& cx) {
    if (move && clicks == 2) {
        commit_image_crop(true, cx);
        return;
    }
    if (!image.crop_on()) return;
    auto layout = image_block_layout(image.crop_block);
    if (!layout || !(layout->full_width > 0)) return;
    // Fits the whole picture to the column without enlarging it, as render_image_block does while
    // cropping; if the two differed, the box would not follow the pointer. With a column of 600
    // and a full size of 1200 by 800, s is 0.5 and the picture 600 by 400, so a left fraction of
    // 0.25 starts at 150.
    const float s = std::min(std::max(layout->column_width, image::MIN_SIDE) / layout->full_width, 1.f);
    const float iw = s * layout->full_width, ih = s * layout->full_height;
    const auto& c = image.crop_box;
    image::CropDrag& d = image.crop_drag;
    d.image = {iw, ih};
    d.start_origin = {c[0] * iw, c[1] * ih};
    d.start_size = {(c[2] - c[0]) * iw, (c[3] - c[1]) * ih};
    d.start_pointer = point;
    d.edge_x = edge_x;
    d.edge_y = edge_y;
    d.move = move;
    image.crop_cursor = move ? fw::CursorStyle::ClosedHand : cursor;
    image.crop_mode = move ? CropMode::Move : CropMode::Edges;
    cx.notify();
}

void Editor::update_crop_drag(fw::Point point, bool lock, EditorContext& cx) {
    if (image.crop_mode != CropMode::Edges && image.crop_mode != CropMode::Move) return;
    const image::CropDrag& d = image.crop_drag;
    auto box = image::drag_crop_box(d, point, lock);
    if (!box || *box == image.crop_box) return;
    image.crop_box = *box;
    cx.notify();
}

void Editor::commit_image_crop(bool select_after, EditorContext& cx) {
    if (!image.crop_on()) return;
    // Set before the layout is asked for, so the overlay closes even when the block has gone.
    image.crop_mode = CropMode::Off;
    std::array<float, 4> r{};
    for (std::size_t i = 0; i < 4; ++i) r[i] = image::round_crop_value(image.crop_box[i]);
    // An empty box and the whole picture both count as no crop: the target becomes the full
    // rectangle and the stored crop is cleared.
    const bool valid = r[0] < r[2] && r[1] < r[3] && r != std::array<float, 4>{0, 0, 1, 1};
    const BlockId block = image.crop_block;
    if (auto layout = image_block_layout(block)) {
        const std::array<float, 4> target = valid ? r : std::array<float, 4>{0, 0, 1, 1};
        const auto& lc = layout->crop;
        if (target != std::array<float, 4>{lc.left, lc.top, lc.right, lc.bottom}) {
            core.checkpoint(EditKind::Structural);
            BlockKind::Image* m = image_mut(core, block);
            if (valid) m->crop = model::CropRect{r[0], r[1], r[2], r[3]};
            else m->crop.reset();
            // layout was taken before the write and still describes the uncropped picture. With a
            // full width of 1200, a column of 600 and a crop from 0.25 to 0.75, the width becomes
            // 0.5 * 1200 * 0.5 = 300, as it was in the overlay.
            const float scale =
                layout->full_width > 0
                    ? std::min(std::max(layout->column_width, image::MIN_SIDE) / layout->full_width, 1.f)
                    : 1.f;
            m->width = (target[2] - target[0]) * layout->full_width * scale;
            m->height = (target[3] - target[1]) * layout->full_height * scale;
            mark_changed(*this, cx);
        }
    }
    if (select_after) place_caret_on(*this, block, cx);
    cx.notify();
}

void Editor::reset_image_crop(BlockId block, EditorContext& cx) {
    image.crop_mode = CropMode::Off;
    const BlockKind::Image* img = image_of(core, block);
    if (!img) return;
    if (auto c = image::valid_crop_rect(img->crop)) {
        core.checkpoint(EditKind::Structural);
        BlockKind::Image* m = image_mut(core, block);
        m->crop.reset();
        // Dividing by the kept fraction restores the whole picture at its present scale: 300 px
        // showing 0.25 to 0.75 becomes 600.
        if (m->width) *m->width /= (c->right - c->left);
        if (m->height) *m->height /= (c->bottom - c->top);
        mark_changed(*this, cx);
    }
    cx.notify();
}

void Editor::edit_image_caption(BlockId block, EditorContext& cx) {
    if (image.crop_on()) commit_image_crop(false, cx);
    if (BlockKind::Image* m = image_mut(core, block); m && !m->caption) {
        m->caption = std::string();
        ++core.change_counter;
    }
    // A new caption has no field yet: made now, so that the focus lands in it
    // before the next frame would take the unfocused empty caption away.
    if (const Block* b = core.block(block)) sync_caption_fields(*b, cx);
    caption_focused_image = block;
    if (auto it = caption_fields.find(block); it != caption_fields.end())
        if (auto* window = cx.app().window(window_id))
            (void)it->second.update(
                cx.app(), [&](input::TextField& f, fw::Context<input::TextField>&) { f.focus_handle.focus(*window); });
    cx.notify();
}

// Closes an overlay that has lost its picture or its selection. Without a picture there is nothing
// to write and the box is dropped; when the selection has moved on, the crop is committed and the
// caret left where it is.
void Editor::check_image_crop(EditorContext& cx) {
    if (!image.crop_on()) return;
    if (!image_of(core, image.crop_block)) {
        image.crop_mode = CropMode::Off;
        return;
    }
    if (image.crop_mode != CropMode::Idle) return;
    const BlockId b = image.crop_block;
    const bool caret_here = !core.block_selection && core.selection.is_collapsed() && core.selection.head.block == b;
    const auto selected = core.selected_blocks();
    const bool block_selected = core.block_selection && selected.size() == 1 && selected.front() == b;
    if (!caret_here && !block_selected && caption_focused_image != b) commit_image_crop(false, cx);
}

bool Editor::image_selected(BlockId block, bool is_focused) const {
    // A focused caption decides alone, before is_focused is looked at, because the focus is then
    // in the field and not in the editor.
    if (caption_focused_image) return *caption_focused_image == block;
    if (!is_focused || core.block_selection || core.cell_selection || !core.selection.is_collapsed()) return false;
    return core.selection.head.block == block && image_of(core, block);
}

}  // namespace velto::editor

namespace velto::editor {

bool Editor::continue_image_drag(const fw::MouseMoveEvent& e, EditorContext& cx) {
    const bool resizing = image.resize.state != ResizeState::None;
    const bool cropping = image.crop_mode == CropMode::Edges || image.crop_mode == CropMode::Move;
    if (!resizing && !cropping) return false;
    // A move without the left button ends the drag at its last size, and this position is not
    // applied. Shift is read on each crop move, so the ratio lock can be switched in mid-drag.
    if (e.pressed_button != fw::MouseButton::Left) end_image_drag(cx);
    else if (resizing) drag_image_resize(e.position.x, cx);
    else update_crop_drag(e.position, e.modifiers.shift, cx);
    return true;
}

}  // namespace velto::editor
