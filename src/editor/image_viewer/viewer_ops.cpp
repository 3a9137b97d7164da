// The image viewer's operations: opening on an image block, the fit rule and
// pan limits, the controls timer, the turned picture decoded one at a time,
// and saving a copy of the shown image.

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <unistd.h>

#include <fmt/format.h>

#include "core/i18n/i18n.hpp"
#include "core/media/media.hpp"
#include "core/store/files.hpp"
#include "src/editor/image_viewer/image_viewer.hpp"
#include "src/editor/view.hpp"

namespace velto::image {

namespace {

// Values at or below 0 become 0 and large ones stop at 4294967295, because casting a double
// outside the target's range is undefined.
std::uint32_t round_to_u32(double v) {
    const double r = std::round(v);
    return r <= 0 ? 0u : r >= 4294967295.0 ? 4294967295u : std::uint32_t(r);
}

struct FormatName {
    ImageFormat format;
    std::string_view extension;
};
// The first extension of each format the header tells.
constexpr FormatName SNIFFED[] = {{ImageFormat::Png, "png"},   {ImageFormat::Jpeg, "jpg"}, {ImageFormat::Gif, "gif"},
                                  {ImageFormat::Webp, "webp"}, {ImageFormat::Bmp, "bmp"},  {ImageFormat::Tiff, "tiff"},
                                  {ImageFormat::Ico, "ico"}};
// A file name's extension and the first extension of the format it names.
constexpr std::pair<std::string_view, std::string_view> NAMED[] = {
    {"png", "png"}, {"jpg", "jpg"},   {"jpeg", "jpg"}, {"gif", "gif"}, {"webp", "webp"}, {"pbm", "pbm"},
    {"pgm", "pbm"}, {"ppm", "pbm"},   {"pnm", "pbm"},  {"pam", "pbm"}, {"tiff", "tiff"}, {"tif", "tiff"},
    {"tga", "tga"}, {"dds", "dds"},   {"bmp", "bmp"},  {"ico", "ico"}, {"hdr", "hdr"},   {"exr", "exr"},
    {"ff", "ff"},   {"avif", "avif"}, {"qoi", "qoi"},  {"pcx", "pcx"}};
// What this platform's encoder writes, for a cropped copy; a whole one is
// copied byte for byte whatever its format.
constexpr std::string_view WRITABLE_EXTENSIONS[] = {"png", "jpg", "jpeg", "bmp", "webp", "tiff", "tif", "ico", "ppm"};

// Changes the bytes A to Z and nothing else, so the result does not depend on the locale and the
// bytes of multi-byte UTF-8 characters pass through unchanged.
std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// The pattern is a translation looked up at run time, so fmt cannot check it while compiling;
// fmt::runtime says so. A translation has to keep a place for the reason.
std::string save_failed(std::string_view reason) { return fmt::format(fmt::runtime(i18n::tr(SAVE_FAILED)), reason); }

}  // namespace

// Fractions become pixels by rounding the origin and the side separately. With left 0.25 and right
// 0.75 on a width of 101, x is round(25.25) = 25 and the width is round(50.5) = 51.
PixelRegion crop_region(const model::CropRect& crop, std::uint32_t w, std::uint32_t h) {
    PixelRegion r;
    r.x = std::min(round_to_u32(double(crop.left) * w), w);
    r.y = std::min(round_to_u32(double(crop.top) * h), h);
    // Needs r.x already capped at w, otherwise the unsigned w - r.x would wrap to a huge number.
    // That cap comes last, so it wins over the minimum of 1.
    r.width = std::min(std::max(round_to_u32(double(crop.right - crop.left) * w), 1u), w - r.x);
    r.height = std::min(std::max(round_to_u32(double(crop.bottom - crop.top) * h), 1u), h - r.y);
    return r;
}

// Copies the region row by row, four bytes to a pixel. The region must lie within the picture, as
// crop_region arranges; nothing is checked here.
fw::Bitmap crop_bitmap(const fw::Bitmap& b, const PixelRegion& r) {
    fw::Bitmap out;
    out.width = int(r.width);
    out.height = int(r.height);
    out.rgba.resize(std::size_t(r.width) * r.height * 4);
    // Offsets are computed in size_t, so large pictures do not overflow 32 bits. On a picture 10
    // wide, a region at x 2, y 3 starts reading at byte (3 * 10 + 2) * 4 = 128.
    for (std::uint32_t y = 0; y < r.height; ++y)
        std::copy_n(b.rgba.begin() + std::ptrdiff_t(((std::size_t(r.y) + y) * std::size_t(b.width) + r.x) * 4),
                    std::size_t(r.width) * 4, out.rgba.begin() + std::ptrdiff_t(std::size_t(y) * r.width * 4));
    return out;
}

fw::Bitmap rotate_bitmap(const fw::Bitmap& b, std::uint8_t turns) {
    // Turns wrap at four, so 5 acts like 1 and 4 returns a plain copy.
    turns &= 3;
    if (turns == 0) return b;
    const std::size_t w = std::size_t(b.width), h = std::size_t(b.height);
    fw::Bitmap out;
    out.width = turns == 2 ? b.width : b.height;
    out.height = turns == 2 ? b.height : b.width;
    out.rgba.resize(b.rgba.size());
    const std::size_t ow = std::size_t(out.width);
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            // The target of each source pixel. On a 3 x 2 picture turned once, (0, 0) goes to (0,
            // 2), the bottom left of the 2 x 3 result, which is byte (2 * 2 + 0) * 4 = 16.
            std::size_t nx = 0, ny = 0;
            if (turns == 1) nx = y, ny = w - 1 - x;
            else if (turns == 2) nx = w - 1 - x, ny = h - 1 - y;
            else nx = h - 1 - y, ny = x;
            std::copy_n(b.rgba.begin() + std::ptrdiff_t((y * w + x) * 4), 4,
                        out.rgba.begin() + std::ptrdiff_t((ny * ow + nx) * 4));
        }
    return out;
}

namespace {

// The whole picture of a regular file, refused before decoding when its
// header declares too many pixels.
std::expected<fw::Bitmap, std::string> decode_whole(const std::filesystem::path& path) {
    // A read error is passed on with its own text, while unrecognised bytes and an absent decoder
    // share one message. Sniffing comes first, so bytes it does not accept never reach the
    // decoder.
    auto bytes = fw::read_regular_file(path);
    if (!bytes) return std::unexpected(bytes.error());
    if (!sniff_image(*bytes)) return std::unexpected(std::string("无法解码图片"));
    auto decoder = fw::scaled_image_decoder();
    if (!decoder) return std::unexpected(std::string("无法解码图片"));
    return decoder(*bytes, 0);
}

// The comparison is exact: a crop that misses an edge by the smallest fraction takes the pixel
// path. For a saved copy this decides between copying bytes and encoding again.
bool whole_image(const model::CropRect& c) { return c == model::CropRect{0, 0, 1, 1}; }

}  // namespace

// Crops before turning, because the crop's fractions refer to the unturned picture. Decoding
// blocks, so call it from a background job.
std::optional<fw::Bitmap> decode_viewer_image(const std::filesystem::path& path, const model::CropRect& crop,
                                              std::uint8_t rotation) {
    auto picture = decode_whole(path);
    // The sizes are signed; a negative one would turn into a huge number in the casts to uint32_t
    // below.
    if (!picture || picture->width <= 0 || picture->height <= 0) return std::nullopt;
    fw::Bitmap b = std::move(*picture);
    if (!whole_image(crop)) b = crop_bitmap(b, crop_region(crop, std::uint32_t(b.width), std::uint32_t(b.height)));
    return rotate_bitmap(b, rotation);
}

// The content wins over the name: PNG bytes in a file called photo.jpg give "image.png". A
// recognised format that is absent from SNIFFED falls through to the file name.
std::string suggested_copy_name(std::string_view header_bytes, const std::filesystem::path& source) {
    if (auto info = sniff_image(header_bytes))
        for (const FormatName& f : SNIFFED)
            if (f.format == info->format) return fmt::format("image.{}", f.extension);
    // extension() includes the dot, which is removed before the lookup: "photo.JPEG" becomes
    // "jpeg" and gives "image.jpg". A name without an extension matches no entry and ends at
    // "image.png".
    std::string ext = lower_ascii(source.extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    for (const auto& [named, first] : NAMED)
        if (named == ext) return fmt::format("image.{}", first);
    return "image.png";
}

// Expects the extension without its dot; upper and lower case are treated alike.
bool writable_extension(std::string_view extension) {
    return std::ranges::find(WRITABLE_EXTENSIONS, lower_ascii(extension)) != std::end(WRITABLE_EXTENSIONS);
}

// Collects the complete output in memory before touching the destination, so a failure to read,
// decode or encode leaves an existing file there as it was. The view's rotation is not a
// parameter, so the copy is saved unturned.
std::expected<void, std::string> write_image_copy(const std::filesystem::path& source,
                                                  const std::filesystem::path& dest, const model::CropRect& crop) {
    std::string ext = lower_ascii(dest.extension().string());
    if (!ext.empty()) ext.erase(0, 1);
    // A byte copy keeps its format whatever the name; a cropped one in a
    // format this platform cannot write is refused before anything is written.
    if (!whole_image(crop) && !writable_extension(ext))
        return std::unexpected(std::string(i18n::tr(CANNOT_SAVE_FORMAT)));
    std::string bytes;
    if (whole_image(crop)) {
        auto read = fw::read_regular_file(source);
        if (!read) return std::unexpected(save_failed(read.error()));
        bytes = std::move(*read);
    } else {
        // Decodes the source afresh rather than taking the viewer's picture, which may be turned.
        auto picture = decode_whole(source);
        if (!picture) return std::unexpected(save_failed(picture.error()));
        const fw::Bitmap part =
            crop_bitmap(*picture, crop_region(crop, std::uint32_t(picture->width), std::uint32_t(picture->height)));
        auto encoder = fw::image_encoder();
        if (!encoder) return std::unexpected(std::string(i18n::tr(CANNOT_SAVE_FORMAT)));
        // The two alternative spellings are folded into the names handed to the encoder; other
        // extensions go through as they are.
        auto encoded = encoder(part, ext == "jpeg" ? "jpg" : ext == "tif" ? "tiff" : ext);
        if (!encoded) return std::unexpected(save_failed(encoded.error()));
        bytes = std::move(*encoded);
    }
    auto written = store::write_atomic(dest, bytes);
    if (!written) {
        // A failed write leaves neither a partial copy nor its temporary.
        std::error_code ec;
        // Appends to the full name instead of replacing the extension: photo.png gives
        // photo.png.tmp.
        std::filesystem::path tmp = dest;
        tmp += ".tmp";
        // The error_code overload does not throw when there is nothing to remove, and ec is
        // ignored so that the write's own error is the one shown.
        std::filesystem::remove(tmp, ec);
        return std::unexpected(save_failed(written.error()));
    }
    return {};
}

}  // namespace velto::image

namespace velto::editor {

namespace {

constexpr auto CONTROLS_HIDE = std::chrono::seconds(5);

// The shown image's cropped size, turned with the view.
std::optional<fw::Size> shown_size(Editor& ed) {
    const lightbox::ViewerState& v = ed.image.viewer;
    // The index test also covers an empty list.
    if (!v.open || v.index >= v.images.size()) return std::nullopt;
    auto cropped = ed.image_crop_rect(v.images[v.index]);
    if (!cropped) return std::nullopt;
    fw::Size s = cropped->size;
    // An odd number of quarter turns swaps the sides, so a 300 x 200 crop counts as 200 x 300 for
    // fitting and panning.
    if (v.rotation % 2 == 1) std::swap(s.width, s.height);
    return s;
}

}  // namespace

std::optional<lightbox::ViewerImage> Editor::viewer_image(BlockId block) {
    auto cropped = image_crop_rect(block);
    if (!cropped) return std::nullopt;
    return lightbox::ViewerImage{cropped->path,     cropped->size,       cropped->crop.left,
                                 cropped->crop.top, cropped->crop.right, cropped->crop.bottom};
}

// Chooses the zoom and starting pan for the current view size. When the size is not known or not
// positive it returns early and leaves refit_pending set, so the fit stays outstanding.
void Editor::fit_lightbox_image() {
    auto size = shown_size(*this);
    if (!size || !(size->width > 0) || !(size->height > 0)) return;
    lightbox::ViewerState& v = image.viewer;
    const float w = size->width, h = size->height, vw = v.view.width, vh = v.view.height;
    // Tall, narrow pictures are fitted by width and start at their top. For 600 x 3000 in a 1000 x
    // 800 view, zoom is min(950, 520) / 600, about 0.867, the shown height is 2600 and pan y is
    // (2600 - 800) / 2 = 900.
    if (w > 400 && h / w > 2.4f && h >= vh) {
        v.zoom = std::min(0.95f * vw, 520.f) / w;
        v.pan = {0, (v.zoom * h - vh) / 2};
    } else {
        // Small pictures may be enlarged up to a cap, large ones are not. In a 1000 x 800 view,
        // 300 x 200 stops at the cap 2.55, while 1600 x 1200 gets min(1, 0.594, 0.6) = 0.594.
        const float cap = (w < 400 || h < 400) ? 2.55f : (w < 800 || h < 800) ? 2.f : 1.f;
        v.zoom = std::min({cap, 0.95f * vw / w, 0.9f * vh / h});
        v.pan = {};
    }
    v.refit_pending = false;
}

void Editor::clamp_lightbox_pan() {
    auto size = shown_size(*this);
    if (!size) return;
    lightbox::ViewerState& v = image.viewer;
    // Pan is measured from the centred position. A side that fits is centred; otherwise it may
    // move by half the excess, so a length of 1200 in a view of 1000 allows -100 to 100.
    auto axis = [](float pan, float length, float view) {
        if (view >= length) return 0.f;
        const float room = (length - view) / 2;
        return std::clamp(pan, -room, room);
    };
    v.pan = {axis(v.pan.x, size->width * v.zoom, v.view.width), axis(v.pan.y, size->height * v.zoom, v.view.height)};
}

// Call on viewer activity. It shows the controls if they are hidden and starts a new hide timer;
// controls_changed moves only when the visibility really flips, so repeated activity does not
// restart that moment.
void Editor::wake_lightbox_controls(EditorContext& cx) {
    lightbox::ViewerState& v = image.viewer;
    v.last_activity = cx.now();
    if (!v.controls_shown) {
        v.controls_shown = true;
        v.controls_changed = cx.now();
        cx.notify();
    }
    v.controls_timer = std::make_shared<fw::Task>(cx.after(CONTROLS_HIDE, [](Editor& e, EditorContext& ecx) {
        lightbox::ViewerState& s = e.image.viewer;
        // Checks again when the timer fires, since the viewer may have closed or seen newer
        // activity. The limit is 10 ms below CONTROLS_HIDE, so a timer that fires slightly early
        // still hides the controls.
        if (!s.open || !s.controls_shown || ecx.now() - s.last_activity < std::chrono::milliseconds(4990)) return;
        s.controls_shown = false;
        s.controls_changed = ecx.now();
        ecx.notify();
    }));
}

// Runs one decode at a time; while one is running, a new request overwrites the waiting one, so
// quick turns skip the steps between. The result is accepted only if rotated_for names the same
// block and rotation, so that field must be set before the job finishes.
void Editor::prepare_rotated_image(BlockId block, std::uint8_t rotation, EditorContext& cx) {
    lightbox::ViewerState& v = image.viewer;
    if (v.decoding) {
        v.waiting_decode = std::pair{block, rotation};
        return;
    }
    auto cropped = image_crop_rect(block);
    if (!cropped) return;
    v.decoding = true;
    cx.background(
          [path = cropped->path, crop = cropped->crop, rotation] {
              auto b = image::decode_viewer_image(path, crop, rotation);
              return b ? std::make_shared<const fw::Bitmap>(std::move(*b)) : std::shared_ptr<const fw::Bitmap>();
          },
          [block, rotation](Editor& e, std::shared_ptr<const fw::Bitmap> picture, EditorContext& ecx) {
              lightbox::ViewerState& s = e.image.viewer;
              // Must be cleared before the waiting request is started below, or that call would
              // just queue itself again. It is cleared after a failed decode too.
              s.decoding = false;
              const std::pair<BlockId, std::uint8_t> made{block, rotation};
              if (picture && s.open && s.rotated_for == made && !s.rotated) {
                  s.rotated = std::move(picture);
                  ecx.notify();
              }
              // Only the newest waiting request still matters, and only if it is still wanted.
              if (auto next = std::exchange(s.waiting_decode, std::nullopt); next && s.open && s.rotated_for == next)
                  e.prepare_rotated_image(next->first, next->second, ecx);
          })
        .detach();
}

// Runs in stages: a background job finds a name and folder, the UI asks for a path, and a second
// job writes. Source and crop are captured at the start, so moving to another image meanwhile does
// not change what is saved.
void Editor::download_viewer_image(EditorContext& cx) {
    const lightbox::ViewerState& v = image.viewer;
    if (!v.open || v.index >= v.images.size()) return;
    auto cropped = image_crop_rect(v.images[v.index]);
    if (!cropped) return;
    struct Start {
        std::string name;
        std::filesystem::path folder;
    };
    // The header and the folders are looked at off the UI thread.
    cx.background(
          [path = cropped->path] {
              std::string header;
              if (int fd = media::open_regular(path); fd >= 0) {
                  // The start of the file is enough to tell the format. The buffer is cut to what
                  // was read; a failed read leaves it empty and the name is then taken from the
                  // file's extension.
                  header.resize(64 * 1024);
                  const ssize_t n = ::read(fd, header.data(), header.size());
                  header.resize(n > 0 ? std::size_t(n) : 0);
                  ::close(fd);
              }
              return Start{image::suggested_copy_name(header, path), file::downloads_folder()};
          },
          [source = cropped->path, crop = cropped->crop](Editor&, Start start, EditorContext& ecx) {
              fw::NewPathOptions options;
              options.directory = start.folder;
              options.suggested_name = start.name;
              ecx.prompt_for_new_path(
                     options,
                     [source, crop](Editor&, fw::NewPathAnswer answer, EditorContext& acx) {
                         // Covers both a failed prompt and one that ended without a path.
                         if (!answer || !*answer) return;
                         acx.background(
                                [source, crop, dest = **answer] { return image::write_image_copy(source, dest, crop); },
                                [](Editor& e, std::expected<void, std::string> written, EditorContext& wcx) {
                                    if (!written) e.show_toast(ToastLevel::Error, written.error(), wcx);
                                })
                             .detach();
                     })
                  .detach();
          })
        .detach();
}

// Lists the document's images in walk order, so the viewer can step through them, and starts at
// the given block. If that block is not an image in the document, the viewer's state is left
// untouched.
void Editor::open_lightbox(BlockId block, EditorContext& cx) {
    std::vector<BlockId> images;
    model::walk_blocks(core.document.blocks, [&](const Block& b) {
        if (model::holds_alternative<BlockKind::Image>(b.kind)) images.push_back(b.id);
    });
    auto it = std::ranges::find(images, block);
    if (it == images.end()) return;
    lightbox::ViewerState& v = image.viewer;
    // Computed before the vector is moved into the state below.
    const std::size_t index = static_cast<std::size_t>(it - images.begin());
    v.open = true;
    v.images = std::move(images);
    v.index = index;
    v.opened = v.last_activity = cx.now();
    // Dated one second back, so the hidden controls do not look as if they had changed at the
    // moment of opening.
    v.controls_changed = cx.now() - std::chrono::seconds(1);
    v.controls_shown = false;
    v.controls_timer.reset();
    v.closing.reset();
    if (auto* window = cx.app().window(window_id)) v.view = window->viewport_size();
    v.panning = v.moved = v.actual_size = false;
    v.zoom = 1;
    v.pan = {};
    v.rotation = 0;
    // The zoom and pan above are placeholders until the fit runs.
    v.refit_pending = true;
    // The decoding flag is deliberately not reset with these: a job from an earlier viewing may
    // still be running. When it ends it clears the flag, and with rotated_for empty its picture is
    // dropped.
    v.rotated.reset();
    v.rotated_for.reset();
    v.waiting_decode.reset();
    if (auto* window = cx.app().window(window_id)) v.focus.focus(*window);
    cx.notify();
}

}  // namespace velto::editor
