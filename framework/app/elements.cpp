/*
 * Implements the built-in elements (text, SVG, images, anchored boxes, scrolling lists) plus the
 * animation timing they can use. An element goes through request_layout, prepaint and paint in
 * that order, and each step leaves in the element what the next one reads, so the steps can't be
 * swapped. The lists build their rows in prepaint, because row heights depend on a width that is
 * known only after layout. Layouter, asset loader and image codecs sit in process-wide slots that
 * the embedding program fills. An image path becomes an entry in the app-wide ImageCache and a
 * queued background decode; when that ends, the entry is updated and the windows refresh. Scroll
 * positions and animation starts live outside the elements, in shared state that outlasts a frame.
 */
#include "framework/app/elements.hpp"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/app/window.hpp"

namespace fw {

namespace {

// Used until the text system installs its layouter: a fixed advance per
// character (wide for CJK), greedy wrapping at spaces, nothing painted.
class FallbackLayouter : public TextLayouter {
public:
    // At size 16 a Latin letter advances 8.8 and a character from U+2E80 up advances 16.
    static float advance(char32_t c, float size) { return c >= 0x2E80 ? size : size * 0.55f; }
    static std::vector<std::pair<float, bool>> words(const std::string& text, float size) {
        // (width, is_space) per word or space run, by code point.
        std::vector<std::pair<float, bool>> out;
        // The loop has no step of its own: decode_utf8 moves i past the code point it reads.
        for (std::size_t i = 0; i < text.size();) {
            char32_t cp = decode_utf8(text, i);
            bool space = cp == ' ';
            float w = advance(cp, size);
            // A wide character opens a new entry even next to another one, which lets a CJK run
            // break between characters. At size 10, "ab 你好" gives 11, a space of 5.5, then 10 and
            // 10.
            if (!out.empty() && out.back().second == space && !(cp >= 0x2E80)) out.back().first += w;
            else out.emplace_back(w, space);
        }
        return out;
    }
    // Works in two passes: the first finds the one-line width and the longest word, the second
    // counts lines at the wrap width. With no wrap width the text stays on one line.
    Size measure(const TextLabel& label, std::optional<float> wrap, bool min_content) override {
        float size = label.style.font_size, lh = label.style.line_height();
        auto ws = words(label.text, size);
        float full = 0, longest = 0;
        for (auto& [w, sp] : ws) {
            full += w;
            if (!sp) longest = std::max(longest, w);
        }
        if (label.style.nowrap) {
            // A label that may be truncated can shrink to nothing, so its minimum width is 0
            // rather than its full text.
            if (min_content && label.style.truncate) return {0, lh};
            return {wrap ? std::min(full, *wrap) : full, lh};
        }
        // The narrowest box that splits no word is as wide as the longest one, so the minimum size
        // comes from wrapping there.
        if (min_content) wrap = longest;
        if (!wrap) return {full, lh};
        int lines = 1;
        float line = 0, widest = 0;
        for (auto& [w, sp] : ws) {
            // A word wider than the wrap width stays alone on its line, since a break needs line >
            // 0. The 0.01 slack keeps a box given exactly its measured width from wrapping through
            // rounding. Example at size 10: "aa bb" is 11, 5.5, 11; with wrap 15 the second word
            // would reach 27.5, so there are two lines.
            if (!sp && line > 0 && line + w > *wrap + 0.01f) {
                ++lines;
                widest = std::max(widest, line);
                line = 0;
            }
            // Spaces at the start of a line take no width. Spaces at its end are added, which is
            // why the result is capped to the wrap width below.
            if (sp && line == 0) continue;
            line += w;
        }
        widest = std::max(widest, line);
        if (label.style.line_clamp) lines = std::min<int>(lines, int(*label.style.line_clamp));
        return {std::min(widest, *wrap), lh * float(lines)};
    }
    void paint(const TextLabel&, Bounds, Window&) override {}
};

// A function-local static is built on first use, so the slot can be filled even during static
// initialization of another source file.
std::shared_ptr<TextLayouter>& layouter_slot() {
    static std::shared_ptr<TextLayouter> slot;
    return slot;
}

}  // namespace

void set_text_layouter(std::shared_ptr<TextLayouter> layouter) { layouter_slot() = std::move(layouter); }

// Falls back whenever the slot is empty, so installing a null layouter brings the fallback back.
std::shared_ptr<TextLayouter> text_layouter() {
    static auto fallback = std::make_shared<FallbackLayouter>();
    return layouter_slot() ? layouter_slot() : fallback;
}

AnyElement text(std::string s) {
    return AnyElement(std::make_unique<TextElement>(TextLabel{std::move(s), {}, nullptr}));
}

// The runs are type-erased: this element only keeps them alive and passes them to the layouter
// inside the label.
AnyElement text_label(std::string s, std::shared_ptr<const void> runs) {
    return AnyElement(std::make_unique<TextElement>(TextLabel{std::move(s), {}, std::move(runs)}));
}

// Takes the inherited text style now, while the window's style stack still belongs to the parent.
// The layouter is stored too, so paint uses the one that measured even if another is installed in
// between. The measuring callback holds its own handles instead of this.
layout::NodeId TextElement::request_layout(Window& window, App&) {
    label_->style = window.text_style();
    layouter_ = text_layouter();
    auto label = label_;
    auto layouter = layouter_;
    return window.request_measured_layout(
        layout::Style{}, [label, layouter](layout::KnownSize known, layout::AvailableSpace w, layout::AvailableSpace) {
            // A width already fixed by layout is returned unchanged, and only the height that
            // follows from it is measured.
            if (known.width) return Size{*known.width, layouter->measure(*label, known.width, false).height};
            switch (w.kind) {
            case layout::AvailableSpace::Kind::Definite: return layouter->measure(*label, w.value, false);
            case layout::AvailableSpace::Kind::MinContent: return layouter->measure(*label, std::nullopt, true);
            case layout::AvailableSpace::Kind::MaxContent: return layouter->measure(*label, std::nullopt, false);
            }
            return Size{};
        });
}

void TextElement::prepaint(Bounds, Window&, App&) {}

void TextElement::paint(Bounds bounds, Window& window, App&) {
    // Labels scrolled out of their clip are not shaped for painting at all.
    if (auto mask = window.content_mask(); mask && !bounds.intersects(mask->bounds)) return;
    if (layouter_) layouter_->paint(*label_, bounds, window);
}

namespace {
AssetLoader& asset_loader_slot() {
    static AssetLoader loader;
    return loader;
}
}  // namespace

// Replacing the loader does not clear what load_asset has cached: paths loaded earlier keep their
// old bytes.
void set_asset_loader(AssetLoader loader) { asset_loader_slot() = std::move(loader); }

std::shared_ptr<const std::string> load_asset(std::string_view path) {
    // UI thread only; assets are immutable, so the cache never invalidates.
    static std::unordered_map<std::string, std::shared_ptr<const std::string>> cache;
    std::string key(path);
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    std::shared_ptr<const std::string> data;
    if (auto& loader = asset_loader_slot()) {
        if (auto bytes = loader(path)) data = std::make_shared<const std::string>(std::move(*bytes));
    }
    // Only successes are cached. A missing asset, or a call made before a loader is installed,
    // returns null and is tried again next time.
    if (data) cache.emplace(std::move(key), data);
    return data;
}

Svg svg(std::string asset_path) { return Svg(std::move(asset_path)); }

layout::NodeId Svg::request_layout(Window& window, App&) {
    interactivity_.gid = window.enter_element(interactivity_.id);
    refined_ = interactivity_.refine(style_, window);
    // A color in the element's own style wins; otherwise the icon takes the color of the
    // surrounding text. It is resolved here because paint has no access to the style stack as it
    // was during layout.
    const auto& own = computed().text.color;
    color_ = own ? *own : window.text_style().color;
    window.exit_element();
    return window.request_layout(computed().layout, {});
}

void Svg::prepaint(Bounds bounds, Window& window, App&) { interactivity_.prepaint_leaf(bounds, computed(), window); }

// The early return comes before push_opacity, so the push and pop stay paired. load_asset may
// return null, and that null goes into the primitive. Calling it on each paint is cheap once the
// asset is cached.
void Svg::paint(Bounds bounds, Window& window, App&) {
    if (!computed().visible) return;
    window.push_opacity(computed().opacity);
    window.paint_svg(SvgPrimitive{bounds, path_, load_asset(path_), color_, rotation_});
    if (computed().cursor && window.is_hovered(interactivity_.gid)) window.set_cursor_style(*computed().cursor);
    window.pop_opacity();
}

namespace {
// The codec slots below work alike: empty until set, with getters that return the callable by
// value, so a caller's copy is untouched by a later set. The slots have no lock.
ImageDecoder& decoder_slot() {
    static ImageDecoder decoder;
    return decoder;
}
PngEncoder& encoder_slot() {
    static PngEncoder encoder;
    return encoder;
}
ScaledImageDecoder& scaled_decoder_slot() {
    static ScaledImageDecoder decoder;
    return decoder;
}
}  // namespace

namespace {
ImageEncoder& encoder_by_format_slot() {
    static ImageEncoder encoder;
    return encoder;
}
}  // namespace

void set_image_encoder(ImageEncoder encoder) { encoder_by_format_slot() = std::move(encoder); }
ImageEncoder image_encoder() { return encoder_by_format_slot(); }

void set_scaled_image_decoder(ScaledImageDecoder decoder) { scaled_decoder_slot() = std::move(decoder); }
ScaledImageDecoder scaled_image_decoder() { return scaled_decoder_slot(); }

// Opens first and then checks the open descriptor, so the type and size tested belong to the very
// file that is read. O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the
// S_ISREG test then turns such a file away.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path, std::uint64_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected(std::string("无法读取图片"));
    // Closes the descriptor on every return path below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return std::unexpected(std::string("无法读取图片"));
    // The limit is checked before the buffer is allocated, so an oversized file costs no memory.
    if (std::uint64_t(st.st_size) > max_bytes) return std::unexpected(std::string("图片过大"));
    std::string bytes;
    bytes.resize(std::size_t(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        // A signal can interrupt read before it delivers data; that is retried. End of file or
        // another error ends the loop.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += std::size_t(n);
    }
    // A file that shrank after fstat leaves the buffer partly filled, so it is cut to what
    // arrived. Bytes added after fstat are not read.
    bytes.resize(got);
    return bytes;
}

// Rounds the longer side, in device pixels, up to a power of two, so small size changes reuse one
// decode. 100 by 60 at scale 1.5 gives 150, hence 256. The result 0 stands for a size that is not
// known.
std::uint32_t size_bucket(Size drawn, float scale) {
    const float side = std::max(drawn.width, drawn.height) * std::max(scale, 0.f);
    // Written as a negation so that a NaN side is turned away too. The upper limit keeps the
    // integer conversion and bit_ceil in range.
    if (!(side > 0) || side > float(1u << 30)) return 0;
    return std::bit_ceil(std::max(1u, std::uint32_t(std::ceil(side))));
}

// The pointer is borrowed from the map and dies when the entry is erased. Code that calls
// pump_decodes or trim in between has to look the entry up again.
ImageCache::Entry* ImageCache::find(const std::string& path, std::uint32_t bucket) {
    auto it = entries.find(path);
    if (it == entries.end()) return nullptr;
    auto b = it->second.find(bucket);
    return b == it->second.end() ? nullptr : &b->second;
}

// Drops all sizes of the file and its queued requests. A decode already running is not stopped;
// its ticket no longer matches an entry, so its result is thrown away on arrival.
void ImageCache::forget(const std::filesystem::path& path) {
    const std::string key = path.string();
    entries.erase(key);
    std::erase_if(waiting, [&](const Request& r) { return r.path == key; });
}

// Counts pixel bytes only, so loading and failed entries weigh nothing.
std::size_t ImageCache::loaded_bytes() const {
    std::size_t total = 0;
    for (const auto& [path, sizes] : entries)
        for (const auto& [bucket, e] : sizes)
            if (e.bitmap) total += e.bitmap->rgba.size();
    return total;
}

// Evicts the bitmap drawn longest ago until the total fits. With 40, 30 and 50 bytes, a budget of
// 100 and the 40 oldest, one eviction leaves 80. An element that holds the evicted bitmap keeps
// its pixels through its own shared pointer.
void ImageCache::trim(std::size_t budget) {
    std::size_t total = loaded_bytes();
    while (total > budget) {
        std::map<std::uint32_t, Entry>* owner = nullptr;
        std::map<std::uint32_t, Entry>::iterator oldest;
        std::string owner_path;
        for (auto& [path, sizes] : entries)
            for (auto it = sizes.begin(); it != sizes.end(); ++it)
                if (it->second.bitmap && (!owner || it->second.last_drawn < oldest->second.last_drawn)) {
                    owner = &sizes;
                    oldest = it;
                    owner_path = path;
                }
        if (!owner) return;
        // The size is read before the erase, which invalidates the iterator.
        total -= oldest->second.bitmap->rgba.size();
        owner->erase(oldest);
        // A path with no sizes left is removed as well, so entries doesn't fill up with empty
        // maps.
        if (owner->empty()) entries.erase(owner_path);
    }
}

void forget_image(App& app, const std::filesystem::path& path) {
    if (app.has_global<ImageCache>()) app.global<ImageCache>().forget(path);
}

namespace {

// Nothing records which window asked for an image, and one file can be shown in several, so all of
// them are refreshed.
void refresh_windows(App& app) {
    for (auto h : app.windows())
        if (Window* w = app.window(h.id())) w->refresh();
}

// Starts waiting decodes while fewer than MAX_RUNNING run.
void pump_decodes(App& app) {
    auto& cache = app.global<ImageCache>();
    const Instant now = app.now();
    // The front of the queue holds the newest request, so what was asked for last is decoded
    // first.
    while (cache.running < ImageCache::MAX_RUNNING && !cache.waiting.empty()) {
        ImageCache::Request req = std::move(cache.waiting.front());
        cache.waiting.pop_front();
        ImageCache::Entry* e = cache.find(req.path, req.bucket);
        // The queue can lag behind the entries: the file may have been forgotten, or its decode
        // already started or finished.
        if (!e || e->state != ImageCache::State::Loading || e->running) continue;
        // Layout renews last_drawn each time the image is used, so an old value means it has left
        // the screen. Its entry goes away with the request; otherwise it would stay Loading with
        // nothing queued, and the image would not load when shown again.
        if (now - e->last_drawn > ImageCache::STALE) {
            auto& sizes = cache.entries[req.path];
            sizes.erase(req.bucket);
            if (sizes.empty()) cache.entries.erase(req.path);
            continue;
        }
        e->running = true;
        ++cache.running;
        // The callbacks carry the path, bucket and ticket rather than the entry pointer, because
        // the entry can be erased while the decode runs.
        const std::uint64_t ticket = e->ticket;
        // Both decoders are copied before the work starts, so the background function reads
        // neither the slots nor the cache.
        auto decoder = scaled_image_decoder();
        auto plain = image_decoder();
        app.background(
               [path = std::filesystem::path(req.path), bucket = req.bucket, decoder,
                plain]() -> std::pair<std::shared_ptr<const Bitmap>, std::string> {
                   auto bytes = read_regular_file(path);
                   if (!bytes) return {nullptr, bytes.error()};
                   // This error stands when no decoder is installed.
                   std::expected<Bitmap, std::string> bm = std::unexpected(std::string("无法解码图片"));
                   // The scaled decoder is preferred and gets the bucket as its target size. The
                   // plain one takes no size, so with it each bucket holds the same full decode.
                   if (decoder) bm = decoder(*bytes, int(bucket));
                   else if (plain) bm = plain(*bytes);
                   if (!bm) return {nullptr, bm.error()};
                   return {std::make_shared<const Bitmap>(std::move(*bm)), {}};
               },
               [req, ticket](std::pair<std::shared_ptr<const Bitmap>, std::string> result, App& a) {
                   if (!a.has_global<ImageCache>()) return;
                   auto& c = a.global<ImageCache>();
                   // The slot is given back before the ticket test, since a discarded result frees
                   // a slot as well.
                   if (c.running > 0) --c.running;
                   // A file forgotten while it decoded has a new request, or none.
                   if (ImageCache::Entry* e = c.find(req.path, req.bucket); e && e->ticket == ticket) {
                       e->running = false;
                       e->bitmap = std::move(result.first);
                       e->state = e->bitmap ? ImageCache::State::Loaded : ImageCache::State::Failed;
                       e->error = std::move(result.second);
                       // Marked as just drawn before trim runs; otherwise the time spent decoding
                       // could make the new bitmap the first to be evicted.
                       e->last_drawn = a.now();
                       c.trim();
                   }
                   // Hands the freed slot to the next waiting request. Without this call the queue
                   // would stand still until a new image is requested.
                   pump_decodes(a);
                   refresh_windows(a);
               })
            .detach();
    }
}

// The decode size for an element whose style gives its size in pixels.
std::uint32_t style_bucket(const layout::Style& style, float scale) {
    if (style.width.kind != layout::Length::Kind::Px || style.height.kind != layout::Length::Kind::Px) return 0;
    return size_bucket({style.width.value, style.height.value}, scale);
}

}  // namespace

void set_png_encoder(PngEncoder encoder) { encoder_slot() = std::move(encoder); }
PngEncoder png_encoder() { return encoder_slot(); }

void set_image_decoder(ImageDecoder decoder) { decoder_slot() = std::move(decoder); }
ImageDecoder image_decoder() { return decoder_slot(); }

// Returns the part of the image to read, in image pixels, and the place to draw it. The examples
// below put a 200 by 100 image in a 100 by 100 box at the origin.
std::pair<Bounds, Bounds> fit_image(Size natural, Bounds dest, ObjectFit fit) {
    Bounds source{{0, 0}, natural};
    // Leaves before the divisions below when either rectangle has no area.
    if (natural.width <= 0 || natural.height <= 0 || dest.empty()) return {source, dest};
    float sx = dest.size.width / natural.width, sy = dest.size.height / natural.height;
    auto centred = [&](float scale) {
        Size s{natural.width * scale, natural.height * scale};
        return Bounds{
            {dest.origin.x + (dest.size.width - s.width) / 2, dest.origin.y + (dest.size.height - s.height) / 2}, s};
    };
    switch (fit) {
    case ObjectFit::Fill: return {source, dest};
    // The smaller ratio makes the whole image fit: min(0.5, 1) gives 100 by 50, placed at y 25.
    case ObjectFit::Contain: return {source, centred(std::min(sx, sy))};
    // The extra 1 in the minimum means a small image is centred but not enlarged.
    case ObjectFit::ScaleDown: return {source, centred(std::min({sx, sy, 1.f}))};
    case ObjectFit::None: {
        // Crop the centre at natural size.
        Bounds placed = centred(1);
        Bounds visible = placed.intersect(dest);
        // Clipping is done by hand, so nothing is drawn outside dest. The image is placed at x
        // -50, the visible part starts at 0, and so reading starts at x 50 and is 100 wide.
        Bounds src{{visible.origin.x - placed.origin.x, visible.origin.y - placed.origin.y}, visible.size};
        return {src, visible};
    }
    case ObjectFit::Cover: {
        // The larger ratio fills the box and the overflow is cropped evenly: scale 1 gives a 100
        // by 100 crop starting at x 50.
        float scale = std::max(sx, sy);
        Size crop{dest.size.width / scale, dest.size.height / scale};
        Bounds src{{(natural.width - crop.width) / 2, (natural.height - crop.height) / 2}, crop};
        return {src, dest};
    }
    }
    return {source, dest};
}

Img img(ImageSource source) { return Img(std::move(source)); }

layout::NodeId Img::request_layout(Window& window, App& app) {
    interactivity_.gid = window.enter_element(interactivity_.id);
    refined_ = interactivity_.refine(style_, window);
    bitmap_.reset();
    placeholder_ = AnyElement{};
    bool failed = false;
    if (auto* b = std::get_if<std::shared_ptr<const Bitmap>>(&source_)) {
        bitmap_ = *b;
        failed = !bitmap_ || bitmap_->width <= 0;
    } else {
        const auto& path = std::get<std::filesystem::path>(source_);
        if (!app.has_global<ImageCache>()) app.set_global(ImageCache{});
        auto& cache = app.global<ImageCache>();
        const std::string key = path.string();
        // The bucket depends on the window's scale factor, so moving to a display with another
        // scale can request another size of the same file.
        const std::uint32_t bucket = full_size_ ? 0 : style_bucket(computed().layout, window.scale_factor());
        const Instant now = app.now();
        ImageCache::Entry* e = cache.find(key, bucket);
        if (!e) {
            e = &cache.entries[key][bucket];
            // The ticket tells this request from an earlier one for the same path and bucket that
            // may still be decoding.
            e->ticket = cache.next_ticket++;
            e->last_drawn = now;
            cache.waiting.push_front({key, bucket});
            // A fast scroll can queue more than is worth decoding, so the oldest requests go.
            // Their entries go with them, and an image that is laid out again is then requested
            // afresh.
            while (cache.waiting.size() > ImageCache::MAX_WAITING) {
                ImageCache::Request dropped = std::move(cache.waiting.back());
                cache.waiting.pop_back();
                if (auto it = cache.entries.find(dropped.path); it != cache.entries.end()) {
                    it->second.erase(dropped.bucket);
                    if (it->second.empty()) cache.entries.erase(it);
                }
            }
            pump_decodes(app);
            // The entry may have been dropped by the queue limit or by pump_decodes, so the
            // earlier pointer can't be used.
            e = cache.find(key, bucket);
        }
        if (e) {
            // Keeps the entry from being treated as stale in the queue and from being evicted
            // early by trim.
            e->last_drawn = now;
            if (e->state == ImageCache::State::Loaded) bitmap_ = e->bitmap;
            else if (e->state == ImageCache::State::Failed) failed = true;
        }
        // While one size decodes another size of the same file stands in.
        if (!bitmap_ && !failed)
            if (auto it = cache.entries.find(key); it != cache.entries.end())
                for (auto& [b, other] : it->second)
                    if (other.bitmap) {
                        other.last_drawn = now;
                        bitmap_ = other.bitmap;
                    }
    }
    layout::NodeId node;
    if (bitmap_) {
        Size natural{float(bitmap_->width), float(bitmap_->height)};
        layout::Style ls = computed().layout;
        // The ratio is filled in only when the style has none, so that one given side yields the
        // other: a 400 by 200 image with width 100 gets height 50.
        if (!ls.aspect_ratio && natural.height > 0) ls.aspect_ratio = natural.width / natural.height;
        node = window.request_measured_layout(
            ls, [natural](layout::KnownSize, layout::AvailableSpace, layout::AvailableSpace) { return natural; });
    } else {
        if (failed && fallback_) placeholder_ = fallback_();
        if (!failed && loading_) placeholder_ = loading_();
        if (placeholder_) {
            // Laid out before exit_element, so the placeholder's ids nest under this image's id.
            layout::NodeId child = placeholder_.request_layout(window, app);
            node = window.request_layout(computed().layout, std::span<const layout::NodeId>(&child, 1));
        } else {
            node = window.request_layout(computed().layout, {});
        }
    }
    window.exit_element();
    return node;
}

void Img::prepaint(Bounds bounds, Window& window, App& app) {
    interactivity_.prepaint_leaf(bounds, computed(), window);
    if (placeholder_) placeholder_.prepaint(window, app);
}

void Img::paint(Bounds bounds, Window& window, App& app) {
    if (!computed().visible) return;
    window.push_opacity(computed().opacity);
    if (bitmap_) {
        auto [src, dest] = fit_image({float(bitmap_->width), float(bitmap_->height)}, bounds, fit_);
        window.paint_image(ImagePrimitive{dest, src, bitmap_, computed().corner_radii, grayscale_});
    } else if (placeholder_) {
        placeholder_.paint(window, app);
    }
    window.pop_opacity();
}

layout::NodeId canvas_layout(const Style& style, Window& window) { return window.request_layout(style.layout, {}); }

// The window receives the address of child_, so this element must stay alive and in place until
// the deferred drawing is done.
void Deferred::prepaint(Bounds, Window& window, App&) { window.defer_draw(&child_, priority_); }

Anchored anchored() { return Anchored{}; }

// The given corner of the box is put on the point at, then the box is moved into the window. A 100
// wide box with its top left at x 790 in an 800 wide window with margin 8 ends at 890, past 792,
// so it moves to x 692.
Point anchored_origin(Point at, Size size, Corner corner, Size window, float margin) {
    Point o = at;
    if (corner == Corner::TopRight || corner == Corner::BottomRight) o.x -= size.width;
    if (corner == Corner::BottomLeft || corner == Corner::BottomRight) o.y -= size.height;
    // Shift inside; when the box is larger than the window its start wins.
    if (o.x + size.width > window.width - margin) o.x = window.width - margin - size.width;
    if (o.y + size.height > window.height - margin) o.y = window.height - margin - size.height;
    o.x = std::max(o.x, margin);
    o.y = std::max(o.y, margin);
    return o;
}

// Absolute position keeps the box out of its parent's flow, so a popup doesn't push its siblings
// aside. Its children stack in a column at their own widths.
layout::NodeId Anchored::request_layout(Window& window, App& app) {
    std::vector<layout::NodeId> nodes;
    for (auto& c : children_) nodes.push_back(c.request_layout(window, app));
    layout::Style s;
    s.position = layout::Position::Absolute;
    s.display = layout::Display::Flex;
    s.flex_direction = layout::FlexDirection::Column;
    s.align_items = layout::Align::Start;
    return window.request_layout(s, nodes);
}

void Anchored::prepaint(Bounds bounds, Window& window, App& app) {
    Point at = bounds.origin;
    // Window mode takes the position as window coordinates; otherwise it counts from where layout
    // put this element. With no position the layout origin itself is the anchor.
    if (position_) at = mode_ == AnchorPosition::Window ? *position_ : bounds.origin + *position_;
    Point origin = anchored_origin(at, bounds.size, corner_, window.viewport_size());
    // The children already have layout positions relative to bounds.origin, so only the difference
    // is pushed.
    window.push_element_offset(origin - bounds.origin);
    for (auto& c : children_) c.prepaint(window, app);
    window.pop_element_offset();
}

void Anchored::paint(Bounds, Window& window, App& app) {
    for (auto& c : children_) c.paint(window, app);
}

std::shared_ptr<ListState> list_state(std::size_t count, float overdraw) {
    return std::make_shared<ListState>(count, overdraw);
}

// Forgets all measured heights and returns to the start. For a change to part of the items, splice
// keeps the other heights and the scroll position.
void ListState::reset(std::size_t count) {
    heights_.assign(count, std::nullopt);
    rebuild_sums();
    top_ = {};
    visible_.clear();
}

// Builds two Fenwick trees with 1-based nodes, one for the heights of measured items and one for
// their number. Node k covers as many items as the value of its lowest set bit, ending at item k -
// 1. They let offset_of answer in logarithmic time.
void ListState::rebuild_sums() {
    const std::size_t n = heights_.size();
    height_sums_.assign(n + 1, 0);
    measured_counts_.assign(n + 1, 0);
    measured_height_ = 0;
    measured_ = 0;
    // Linear build: each node passes its sum on to its parent.
    for (std::size_t k = 1; k <= n; ++k) {
        if (const auto& h = heights_[k - 1]) {
            height_sums_[k] += *h;
            measured_counts_[k] += 1;
            measured_height_ += *h;
            ++measured_;
        }
        // k & (~k + 1) isolates the lowest set bit. For k = 6 that is 2, so node 6, which covers
        // items 4 and 5, passes its sum to node 8.
        const std::size_t parent = k + (k & (~k + 1));
        if (parent <= n) {
            height_sums_[parent] += height_sums_[k];
            measured_counts_[parent] += measured_counts_[k];
        }
    }
}

// Adds to each node that covers item i: with 8 items, i = 4 touches nodes 5, 6 and 8. It leaves
// heights_ alone, so the caller must change that too, or sums and heights drift apart.
void ListState::add_measured(std::size_t i, double h, std::int64_t count) {
    measured_height_ += h;
    measured_ += count;
    for (std::size_t k = i + 1; k < height_sums_.size(); k += k & (~k + 1)) {
        height_sums_[k] += h;
        measured_counts_[k] += count;
    }
}

void ListState::set_height(std::size_t i, float h) {
    if (i >= heights_.size()) return;
    if (heights_[i] == h) return;
    // An item that already had a height changes only the sum; it has been counted before.
    if (heights_[i]) add_measured(i, double(h) - double(*heights_[i]), 0);
    else add_measured(i, h, 1);
    heights_[i] = h;
}

// Replaces items [start, end) with count unmeasured ones and keeps the view on the same content.
// Out-of-range indexes are clamped.
void ListState::splice(std::size_t start, std::size_t end, std::size_t count) {
    start = std::min(start, heights_.size());
    end = std::clamp(end, start, heights_.size());
    if (end - start == count) {
        // Items replaced one for one (a keystroke's row): the sums are
        // corrected where they stand rather than built again.
        for (std::size_t i = start; i < end; ++i)
            if (heights_[i]) {
                add_measured(i, -double(*heights_[i]), -1);
                heights_[i].reset();
            }
    } else {
        heights_.erase(heights_.begin() + long(start), heights_.begin() + long(end));
        heights_.insert(heights_.begin() + long(start), count, std::nullopt);
        rebuild_sums();
    }
    if (top_.item >= end) {
        // Items above the view changed, so the index shifts with its item: top 10 after replacing
        // 2 items by 5 becomes 13. Subtracting first can't wrap below zero, because the top is at
        // or past end.
        top_.item = top_.item - (end - start) + count;
    } else if (top_.item >= start) {
        // The top item itself was replaced: the first new item takes its place.
        top_.item = start;
        top_.offset = 0;
    }
    if (top_.item >= heights_.size()) top_ = {heights_.empty() ? 0 : heights_.size() - 1, 0};
    // The stored bounds belong to the old indexes; the next prepaint fills them again.
    visible_.clear();
}

void ListState::scroll_to(ScrollTop top) {
    top_ = top;
    if (top_.item >= heights_.size()) top_ = {heights_.empty() ? 0 : heights_.size() - 1, 0};
    top_.offset = std::max(0.f, top_.offset);
}

// The average of the measured items, with 24 as a starting guess. It shifts as more items are
// measured, so offsets that include unmeasured items shift too.
float ListState::estimated_height() const { return measured_ > 0 ? float(measured_height_ / double(measured_)) : 24; }

// The distance from the list's start to item i: measured heights as they are, the rest at the
// estimate. With i = 5, three items measured at 90 in total and an average of 30, it is 90 + 2 *
// 30 = 150.
float ListState::offset_of(std::size_t i) const {
    i = std::min(i, heights_.size());
    double sum = 0;
    std::int64_t count = 0;
    for (std::size_t k = i; k > 0; k -= k & (~k + 1)) {
        sum += height_sums_[k];
        count += measured_counts_[k];
    }
    return float(sum + double(std::int64_t(i) - count) * double(estimated_height()));
}

// Moves the offset, then steps over whole items until it lies within the top one. With items 30
// high, top {2, 10} and dy 25, the offset becomes -15, so the top is {1, 15}. The offset may run
// past the last item; List::prepaint pulls that back.
void ListState::scroll_by(float dy) {
    // dy > 0 moves the content down (towards the start).
    float est = estimated_height();
    top_.offset -= dy;
    while (top_.offset < 0 && top_.item > 0) {
        --top_.item;
        top_.offset += heights_[top_.item].value_or(est);
    }
    if (top_.offset < 0) top_.offset = 0;
    while (top_.item + 1 < heights_.size() && top_.offset >= heights_[top_.item].value_or(est)) {
        top_.offset -= heights_[top_.item].value_or(est);
        ++top_.item;
    }
}

std::optional<Bounds> ListState::bounds_for_item(std::size_t i) const {
    for (auto& [ix, b] : visible_)
        if (ix == i) return b;
    return std::nullopt;
}

// The items include those rendered as overdraw, so the visible range is narrowed to those that
// touch the viewport. It is half open, and {0, 0} when none do.
void ListState::set_visible(Bounds viewport, std::vector<std::pair<std::size_t, Bounds>> items) {
    viewport_ = viewport;
    visible_ = std::move(items);
    visible_range_ = {0, 0};
    std::size_t first = SIZE_MAX, last = 0;
    for (auto& [i, b] : visible_) {
        if (!b.intersects(viewport)) continue;
        first = std::min(first, i);
        last = std::max(last, i + 1);
    }
    if (first != SIZE_MAX) visible_range_ = {first, last};
}

List list(std::shared_ptr<ListState> state, RenderItem render_item) {
    return List(std::move(state), std::move(render_item));
}

// The id is entered only to obtain the gid. The rows are not children in layout, so the list's
// size comes from its own style alone.
layout::NodeId List::request_layout(Window& window, App&) {
    gid_ = window.enter_element(id_);
    window.exit_element();
    return window.request_layout(style_.layout, {});
}

// Renders one item and measures it at the list's width with unlimited height. The height is
// recorded on each call, so an item that changed size corrects the sums by itself.
std::pair<AnyElement, float> List::render_item(std::size_t i, float width, Window& window, App& app) {
    // Items without ids keep their state under the list, keyed by index.
    window.push_gid((gid_ ^ (0x9E3779B97F4A7C15ull * (i + 1))) + 1);
    AnyElement el = render_(i, window, app);
    float h = el.layout_as_root({width, INFINITY}, window, app).height;
    window.pop_gid();
    state_->set_height(i, h);
    return {std::move(el), h};
}

// Fills items_ from the top item down to the viewport's end plus the overdraw. It trusts the
// scroll top, so prepaint settles that first and calls again after changing it.
void List::render_from_top(Bounds bounds, Window& window, App& app) {
    auto& st = *state_;
    items_.clear();
    float y = -st.top().offset;
    for (std::size_t i = st.top().item; i < st.item_count() && y < bounds.size.height + st.overdraw(); ++i) {
        auto [el, h] = render_item(i, bounds.size.width, window, app);
        items_.emplace_back(i, std::move(el));
        y += h;
    }
}

// The order matters: apply a pending reveal, render, correct an overshoot, place the rows, then
// record their bounds. The render callback may run more than once for an item in a frame, so it
// must not count on a single call.
void List::prepaint(Bounds bounds, Window& window, App& app) {
    auto& st = *state_;
    window.insert_hitbox(gid_, bounds, false);
    // Taking the reveal also clears it, so it applies once and leaves later scrolling alone.
    if (auto reveal = st.take_reveal(); reveal && *reveal < st.item_count()) {
        std::size_t i = *reveal;
        auto [first, last] = st.visible_range();
        if (i < st.top().item || (i == st.top().item && st.top().offset > 0)) {
            st.top() = {i, 0};
        } else if (i >= last || !st.bounds_for_item(i) || st.bounds_for_item(i)->bottom() > bounds.bottom()) {
            // Put the item's bottom at the viewport's bottom.
            float need = bounds.size.height;
            std::size_t k = i + 1;
            // Walks up from the item until the heights fill the viewport. With height 100, items
            // of 40 and i = 5, need goes 60, 20, -20 at item 3, so the top is {3, 20} and item 5
            // ends exactly at the bottom.
            while (k > 0 && need > 0) {
                --k;
                // Rendered only for its height; the element is dropped and built again by
                // render_from_top.
                if (!st.height(k)) render_item(k, bounds.size.width, window, app);
                need -= *st.height(k);
            }
            st.top() = {k, std::max(0.f, -need)};
        }
    }
    render_from_top(bounds, window, app);
    // Scrolled past the end: pull the content back down to the last item.
    float total = -st.top().offset;
    for (auto& [i, el] : items_) total += *st.height(i);
    // Applies only if the last item is rendered and something remains above to pull down. A list
    // shorter than its viewport simply stays at the start.
    if (total < bounds.size.height && (st.top().item > 0 || st.top().offset > 0) &&
        (items_.empty() || items_.back().first + 1 == st.item_count())) {
        float deficit = bounds.size.height - total;
        // Takes the missing height first from the offset, then from the items above. With 40
        // missing, top {4, 0} and items of 30, item 3 gives 30 and item 2 gives 10, leaving top
        // {2, 20}.
        while (deficit > 0 && (st.top().offset > 0 || st.top().item > 0)) {
            if (st.top().offset > 0) {
                float take = std::min(st.top().offset, deficit);
                st.top().offset -= take;
                deficit -= take;
                continue;
            }
            --st.top().item;
            if (!st.height(st.top().item)) render_item(st.top().item, bounds.size.width, window, app);
            st.top().offset = *st.height(st.top().item);
        }
        render_from_top(bounds, window, app);
    }
    window.push_content_mask(bounds);
    std::vector<std::pair<std::size_t, Bounds>> placed;
    float y = bounds.origin.y - st.top().offset;
    for (auto& [i, el] : items_) {
        el.prepaint_at({bounds.origin.x, y}, window, app);
        placed.emplace_back(i, el.bounds());
        y += *st.height(i);
    }
    window.pop_content_mask();
    st.set_visible(bounds, std::move(placed));
}

void List::paint(Bounds bounds, Window& window, App& app) {
    window.push_content_mask(bounds);
    for (auto& [i, el] : items_) el.paint(window, app);
    window.pop_content_mask();
    auto state = state_;
    GlobalId gid = gid_;
    float line = window.text_style().line_height();
    // The handler captures the shared state and plain values instead of this, so it doesn't depend
    // on the element's lifetime.
    window.on_mouse_event<ScrollWheelEvent>(
        [state, gid, line](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase != DispatchPhase::Bubble || !w.is_hovered(gid)) return;
            auto before = state->logical_scroll_top();
            state->scroll_by(e.delta.pixels(line).y);
            // The event is stopped only when the list moved. At the very start an upward scroll
            // changes nothing, so an outer scroller can take it.
            if (state->logical_scroll_top() != before) {
                w.refresh();
                app.stop_propagation();
            }
        });
}

UniformList uniform_list(ElementId id, std::size_t count, RenderRange render_range) {
    return UniformList(std::move(id), count, std::move(render_range));
}

layout::NodeId UniformList::request_layout(Window& window, App&) {
    gid_ = window.enter_element(id_);
    window.exit_element();
    return window.request_layout(style_.layout, {});
}

void UniformList::prepaint(Bounds bounds, Window& window, App& app) {
    // Without a handle from the caller, the scroll position is kept in the window's state under
    // this gid and so survives rebuilt elements.
    if (!handle_) handle_ = window.element_state<UniformListScrollHandle>(gid_);
    window.record_element_bounds(id_, bounds);
    window.insert_hitbox(gid_, bounds, false);
    window.push_gid(gid_);
    // Pops the gid on the early returns below as well.
    struct PopGid {
        Window& w;
        ~PopGid() { w.pop_gid(); }
    } pop{window};
    items_.clear();
    if (count_ == 0) return;
    // Item 0 is rendered as a sample, and its height is used for all rows. That makes positions
    // plain multiplication, but a taller row still gets only this height.
    auto first = render_({0, 1}, window, app);
    float h = first.empty() ? 0 : first[0].layout_as_root({bounds.size.width, INFINITY}, window, app).height;
    handle_->item_height_ = h;
    if (h <= 0) return;
    float content = h * float(count_);
    if (handle_->reveal_ && *handle_->reveal_ < count_) {
        // offset_ is zero or negative: it is the distance the content has moved up. With rows of
        // 20, a viewport of 100 and row 10 revealed from offset 0, the row ends at 220, so the
        // offset becomes -120.
        float top = h * float(*handle_->reveal_);
        if (top + handle_->offset_ < 0) handle_->offset_ = -top;
        else if (top + h + handle_->offset_ > bounds.size.height) handle_->offset_ = bounds.size.height - top - h;
    }
    // Reached only once a row height is known; an empty list returns earlier and keeps the request
    // for a later frame.
    handle_->reveal_.reset();
    // The lower limit is 0 when the content is shorter than the viewport, which pins it to the
    // top.
    handle_->offset_ = std::clamp(handle_->offset_, std::min(0.f, bounds.size.height - content), 0.f);
    // Offset -50, rows of 20 and height 100 give begin 2 and end 8, so rows cut at either edge are
    // included.
    std::size_t begin = std::size_t(std::floor(-handle_->offset_ / h));
    std::size_t end = std::min(count_, std::size_t(std::ceil((-handle_->offset_ + bounds.size.height) / h)));
    begin = std::min(begin, end);
    items_ = render_({begin, end}, window, app);
    window.push_content_mask(bounds);
    for (std::size_t k = 0; k < items_.size(); ++k) {
        items_[k].layout_as_root({bounds.size.width, h}, window, app, true);
        items_[k].prepaint_at({bounds.origin.x, bounds.origin.y + handle_->offset_ + h * float(begin + k)}, window,
                              app);
    }
    window.pop_content_mask();
}

void UniformList::paint(Bounds bounds, Window& window, App& app) {
    window.push_content_mask(bounds);
    for (auto& el : items_) el.paint(window, app);
    window.pop_content_mask();
    auto handle = handle_;
    // No handle means prepaint has not run, so there is nothing to scroll.
    if (!handle) return;
    GlobalId gid = gid_;
    std::size_t count = count_;
    float height = bounds.size.height;
    float line = window.text_style().line_height();
    window.on_mouse_event<ScrollWheelEvent>(
        [handle, gid, count, height, line](const ScrollWheelEvent& e, DispatchPhase phase, Window& w, App& app) {
            if (phase != DispatchPhase::Bubble || !w.is_hovered(gid)) return;
            float content = handle->item_height_ * float(count);
            // Clamped here as in prepaint, so at either end the offset stays equal and the event
            // passes on to an outer scroller.
            float next = std::clamp(handle->offset_ + e.delta.pixels(line).y, std::min(0.f, height - content), 0.f);
            if (next != handle->offset_) {
                handle->offset_ = next;
                w.refresh();
                app.stop_propagation();
            }
        });
}

namespace {
// Mixes the key with the current element's gid, so one key used under two elements runs two
// animations. restart_animation must therefore be called under the same element as
// animation_progress.
GlobalId animation_gid(Window& window, const ElementId& key) {
    return (window.current_gid() ^ key.hash()) * 0x9E3779B97F4A7C15ull + 0xA11;
}
}  // namespace

// The first call stores the start time and yields 0 for a positive duration. With 200 ms, 500 ms
// later t is 2.5: a repeating animation returns 0.5, a single one 1.
float animation_progress(Window& window, const ElementId& key, Duration duration, bool repeat) {
    auto state = window.element_state<AnimationState>(animation_gid(window, key));
    Instant now = window.app().now();
    if (!state->start) state->start = now;
    if (duration <= Duration::zero()) return 1;
    double t = double((now - *state->start).count()) / double(duration.count());
    if (repeat) {
        window.request_animation_frame();
        return float(t - std::floor(t));
    }
    if (t < 1) {
        // A new frame is requested only while the animation runs, so a finished one causes no more
        // redraws.
        window.request_animation_frame();
        return float(std::max(0.0, t));
    }
    return 1;
}

// Clears the start, so the next animation_progress call begins again at 0. No frame is requested
// here; the caller has to cause the redraw.
void restart_animation(Window& window, const ElementId& key) {
    window.element_state<AnimationState>(animation_gid(window, key))->start.reset();
}

}  // namespace fw
