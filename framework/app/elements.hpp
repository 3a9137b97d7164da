#pragma once
// The element builders beyond div(): text, svg, img, canvas, deferred,
// anchored, list and uniform_list.
//
// Hooks other modules install (each has a plain fallback here):
//   set_text_layouter(...)  measuring and painting of text labels (the text system)
//   set_asset_loader(...)   bytes of embedded assets for svg()
//   set_image_decoder(...)  image bytes to pixels for img() (the platform)

#include <any>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "framework/app/element.hpp"

namespace fw {

// A text label as laid out and painted: the text, its resolved style, and an
// optional run list owned by the text system (styled_text).
struct TextLabel {
    std::string text;
    TextStyle style;
    std::shared_ptr<const void> runs;
};

class TextLayouter {
public:
    virtual ~TextLayouter() = default;
    // Size of the label; `wrap_width` empty means unbounded (max-content),
    // `min_content` asks for the narrowest width it can take.
    virtual Size measure(const TextLabel& label, std::optional<float> wrap_width, bool min_content) = 0;
    virtual void paint(const TextLabel& label, Bounds bounds, Window& window) = 0;
};

void set_text_layouter(std::shared_ptr<TextLayouter> layouter);
// The installed layouter, or a fixed-advance fallback that paints nothing.
std::shared_ptr<TextLayouter> text_layouter();

class TextElement : public Element {
public:
    explicit TextElement(TextLabel label) : label_(std::make_shared<TextLabel>(std::move(label))) {}
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;
    const TextLabel& label() const { return *label_; }

private:
    std::shared_ptr<TextLabel> label_;
    std::shared_ptr<TextLayouter> layouter_;
};

// A label whose runs the text system supplies (their styled_text builds on it).
AnyElement text_label(std::string text, std::shared_ptr<const void> runs);

using AssetLoader = std::function<std::optional<std::string>(std::string_view path)>;
void set_asset_loader(AssetLoader loader);
// Cached per path; empty when the asset does not exist.
std::shared_ptr<const std::string> load_asset(std::string_view path);

class Svg : public Element, public Styled<Svg>, public Interactive<Svg> {
public:
    explicit Svg(std::string path) : path_(std::move(path)) {}
    Style& style() { return style_; }
    Interactivity& interactivity() { return interactivity_; }
    Svg&& with_rotation(float degrees) {
        rotation_ = degrees;
        return std::move(*this);
    }
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::string path_;
    float rotation_ = 0;
    const Style& computed() const { return refined_ ? *refined_ : style_; }

    Style style_;
    std::shared_ptr<const Style> refined_;
    Hsla color_;
    Interactivity interactivity_;
};

Svg svg(std::string asset_path);

using ImageDecoder = std::function<std::expected<Bitmap, std::string>(std::string_view bytes)>;
void set_image_decoder(ImageDecoder decoder);
ImageDecoder image_decoder();
// Image bytes to pixels with the longer side at most `max_side` pixels (0:
// full size), refusing headers over MAX_DECODE_PIXELS; the platform's.
using ScaledImageDecoder = std::function<std::expected<Bitmap, std::string>(std::string_view bytes, int max_side)>;
void set_scaled_image_decoder(ScaledImageDecoder decoder);
ScaledImageDecoder scaled_image_decoder();

// Bitmap to the bytes of an image format named by its extension ("png",
// "jpg", "bmp", "webp", "tiff", "ico", "ppm"); the platform's.
using ImageEncoder = std::function<std::expected<std::string, std::string>(const Bitmap&, std::string_view format)>;
void set_image_encoder(ImageEncoder encoder);
ImageEncoder image_encoder();

// Pictures declaring more pixels are refused before decoding: 512 MiB as RGBA.
inline constexpr std::uint64_t MAX_DECODE_PIXELS = 134'217'728;
// Files read for decoding are at most this large.
inline constexpr std::uint64_t MAX_DECODE_BYTES = 268'435'456;

// The whole content of a regular file (links followed), opened without
// blocking so that a FIFO or a device never holds the caller.
std::expected<std::string, std::string> read_regular_file(const std::filesystem::path& path,
                                                          std::uint64_t max_bytes = MAX_DECODE_BYTES);

// The decode size of a picture drawn `drawn` large at `scale`: the power of
// two at or above its longer side in device pixels; 0 for an unknown size.
std::uint32_t size_bucket(Size drawn, float scale);
// Bitmap to PNG bytes (the platform); captures are saved through it.
using PngEncoder = std::function<std::expected<std::string, std::string>(const Bitmap&)>;
void set_png_encoder(PngEncoder encoder);
PngEncoder png_encoder();

enum class ObjectFit : std::uint8_t { Fill, Contain, Cover, ScaleDown, None };

// The part of a bitmap that fills `dest`, and where it goes, for a fit mode.
std::pair<Bounds, Bounds> fit_image(Size natural, Bounds dest, ObjectFit fit);

using ImageSource = std::variant<std::filesystem::path, std::shared_ptr<const Bitmap>>;

class Img : public Element, public Styled<Img>, public Interactive<Img> {
public:
    explicit Img(ImageSource source) : source_(std::move(source)) {}
    Style& style() { return style_; }
    Interactivity& interactivity() { return interactivity_; }
    Img&& object_fit(ObjectFit f) {
        fit_ = f;
        return std::move(*this);
    }
    Img&& grayscale(bool on = true) {
        grayscale_ = on;
        return std::move(*this);
    }
    Img&& with_loading(std::function<AnyElement()> fn) {
        loading_ = std::move(fn);
        return std::move(*this);
    }
    Img&& with_fallback(std::function<AnyElement()> fn) {
        fallback_ = std::move(fn);
        return std::move(*this);
    }
    // Decodes the file at its own size instead of at the drawn size.
    Img&& full_size(bool on = true) {
        full_size_ = on;
        return std::move(*this);
    }
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    ImageSource source_;
    ObjectFit fit_ = ObjectFit::Contain;
    bool grayscale_ = false;
    std::function<AnyElement()> loading_;
    std::function<AnyElement()> fallback_;
    bool full_size_ = false;
    const Style& computed() const { return refined_ ? *refined_ : style_; }

    Style style_;
    std::shared_ptr<const Style> refined_;
    Interactivity interactivity_;
    std::shared_ptr<const Bitmap> bitmap_;
    AnyElement placeholder_;
};

Img img(ImageSource source);

// Images decoded so far, shared by every window of the app, by path and
// size bucket (0: full size). Decodes run through one queue: at most
// MAX_RUNNING at once and MAX_WAITING waiting, the newest first; a waiting
// request that was not drawn for STALE is dropped. Loaded bitmaps are kept
// within BUDGET bytes, the least recently drawn evicted first.
struct ImageCache {
    enum class State : std::uint8_t { Loading, Loaded, Failed };
    struct Entry {
        State state = State::Loading;
        std::shared_ptr<const Bitmap> bitmap;
        std::string error;
        Instant last_drawn{};
        std::uint64_t ticket = 0;
        bool running = false;
    };
    struct Request {
        std::string path;
        std::uint32_t bucket = 0;
        bool operator==(const Request&) const = default;
    };
    static constexpr std::size_t BUDGET = 268'435'456;
    static constexpr std::size_t MAX_RUNNING = 2;
    static constexpr std::size_t MAX_WAITING = 64;
    static constexpr Duration STALE = std::chrono::seconds(1);

    std::unordered_map<std::string, std::map<std::uint32_t, Entry>> entries;
    std::deque<Request> waiting;
    std::size_t running = 0;
    std::uint64_t next_ticket = 1;

    Entry* find(const std::string& path, std::uint32_t bucket);
    // Drops every size of one file, so that its next draw reads it again.
    void forget(const std::filesystem::path& path);
    std::size_t loaded_bytes() const;
    // Evicts the least recently drawn bitmaps until the rest fits the budget.
    void trim(std::size_t budget = BUDGET);
};

// Forgets one file's decoded images in the app's cache, when there is one.
void forget_image(App& app, const std::filesystem::path& path);

template <class T>
class Canvas : public Element, public Styled<Canvas<T>> {
public:
    using Prepaint = std::function<T(Bounds, Window&, App&)>;
    using Paint = std::function<void(Bounds, T&, Window&, App&)>;
    Canvas(Prepaint prepaint, Paint paint) : prepaint_(std::move(prepaint)), paint_(std::move(paint)) {}
    Style& style() { return style_; }
    layout::NodeId request_layout(Window& window, App&) override;
    void prepaint(Bounds bounds, Window& window, App& app) override { state_.emplace(prepaint_(bounds, window, app)); }
    void paint(Bounds bounds, Window& window, App& app) override {
        if (state_) paint_(bounds, *state_, window, app);
    }

private:
    Prepaint prepaint_;
    Paint paint_;
    Style style_;
    std::optional<T> state_;
};

layout::NodeId canvas_layout(const Style& style, Window& window);

template <class T>
layout::NodeId Canvas<T>::request_layout(Window& window, App&) {
    return canvas_layout(style_, window);
}

// prepaint(Bounds, Window&, App&) -> T; paint(Bounds, T&, Window&, App&).
template <class P, class F>
auto canvas(P prepaint, F paint) {
    using T = std::invoke_result_t<P, Bounds, Window&, App&>;
    return Canvas<T>(std::move(prepaint), std::move(paint));
}

class Deferred : public Element {
public:
    explicit Deferred(AnyElement child) : child_(std::move(child)) {}
    Deferred&& priority(int p) {
        priority_ = p;
        return std::move(*this);
    }
    layout::NodeId request_layout(Window& window, App& app) override { return child_.request_layout(window, app); }
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds, Window&, App&) override {}

private:
    AnyElement child_;
    int priority_ = 0;
};

template <IntoElement E>
Deferred deferred(E&& child) {
    return Deferred(into_any(std::forward<E>(child)));
}

enum class Corner : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
enum class AnchorPosition : std::uint8_t { Window, Local };

// Positions its children at a point, by one of their corners, shifted to
// stay at least 8 px inside the window.
class Anchored : public Element, public ParentElement<Anchored> {
public:
    static constexpr float KEEP_INSIDE = 8;
    Anchored&& position(Point p) {
        position_ = p;
        return std::move(*this);
    }
    Anchored&& anchor(Corner c) {
        corner_ = c;
        return std::move(*this);
    }
    Anchored&& position_mode(AnchorPosition m) {
        mode_ = m;
        return std::move(*this);
    }
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::optional<Point> position_;
    Corner corner_ = Corner::TopLeft;
    AnchorPosition mode_ = AnchorPosition::Window;
};

Anchored anchored();
// Where a box of `size` goes when its `corner` sits at `at`, kept `margin`
// inside `window`.
Point anchored_origin(Point at, Size size, Corner corner, Size window, float margin = Anchored::KEEP_INSIDE);

// State of a virtual list: item heights as measured, and the logical scroll
// top (an item and a pixel offset into it) that survives splices.
class ListState {
public:
    struct ScrollTop {
        std::size_t item = 0;
        float offset = 0;
        bool operator==(const ScrollTop&) const = default;
    };
    explicit ListState(std::size_t count = 0, float overdraw = 200) : overdraw_(overdraw) { reset(count); }

    std::size_t item_count() const { return heights_.size(); }
    void reset(std::size_t count);
    // Replaces items [start, end) with `count` new ones; the item at the top
    // of the view stays at the top.
    void splice(std::size_t start, std::size_t end, std::size_t count);
    ScrollTop logical_scroll_top() const { return top_; }
    void scroll_to(ScrollTop top);
    // Scrolls just enough to show the item at the next frame.
    void scroll_to_item(std::size_t i) { reveal_ = i; }
    std::optional<Bounds> bounds_for_item(std::size_t i) const;
    std::pair<std::size_t, std::size_t> visible_range() const { return visible_range_; }
    // The list's own bounds as of the last layout (empty before the first);
    // splices and resets keep it, as the list still stands where it stood.
    Bounds viewport() const { return viewport_; }
    void scroll_by(float dy);

    // Framework side.
    std::optional<float> height(std::size_t i) const { return i < heights_.size() ? heights_[i] : std::nullopt; }
    void set_height(std::size_t i, float h);
    // The mean measured height (24 before any is measured): what an item not
    // yet measured counts for.
    float estimated_height() const;
    // The height of the items before `i` (all of them past the end) and of
    // the whole list, unmeasured items at the estimate. Neither walks the
    // items, so a frame of a long list can ask for both.
    float offset_of(std::size_t i) const;
    float content_height() const { return offset_of(heights_.size()); }
    void set_visible(Bounds viewport, std::vector<std::pair<std::size_t, Bounds>> items);
    float overdraw() const { return overdraw_; }
    std::optional<std::size_t> take_reveal() { return std::exchange(reveal_, std::nullopt); }
    bool reveal_pending() const { return reveal_.has_value(); }
    ScrollTop& top() { return top_; }

private:
    // Adds `h` and `count` measured items at item `i` to the running sums.
    void add_measured(std::size_t i, double h, std::int64_t count);
    void rebuild_sums();

    std::vector<std::optional<float>> heights_;
    // Prefix sums of the measured heights and of their count over the items
    // (a Fenwick tree, 1-based), kept with every height set or spliced.
    std::vector<double> height_sums_;
    std::vector<std::int64_t> measured_counts_;
    double measured_height_ = 0;
    std::int64_t measured_ = 0;
    ScrollTop top_;
    float overdraw_;
    std::optional<std::size_t> reveal_;
    std::vector<std::pair<std::size_t, Bounds>> visible_;
    std::pair<std::size_t, std::size_t> visible_range_{0, 0};
    Bounds viewport_;
};

std::shared_ptr<ListState> list_state(std::size_t count, float overdraw = 200);

using RenderItem = std::function<AnyElement(std::size_t, Window&, App&)>;

class List : public Element, public Styled<List> {
public:
    List(std::shared_ptr<ListState> state, RenderItem render) : state_(std::move(state)), render_(std::move(render)) {}
    Style& style() { return style_; }
    List&& id(ElementId id) {
        id_ = std::move(id);
        return std::move(*this);
    }
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    void render_from_top(Bounds bounds, Window& window, App& app);
    std::pair<AnyElement, float> render_item(std::size_t i, float width, Window& window, App& app);
    std::shared_ptr<ListState> state_;
    RenderItem render_;
    Style style_;
    std::optional<ElementId> id_;
    GlobalId gid_ = 0;
    std::vector<std::pair<std::size_t, AnyElement>> items_;
};

List list(std::shared_ptr<ListState> state, RenderItem render_item);

// Scroll state of a uniform list; share it to scroll from code.
class UniformListScrollHandle {
public:
    float offset() const { return offset_; }  // <= 0
    void set_offset(float y) { offset_ = y; }
    void scroll_to_item(std::size_t i) { reveal_ = i; }
    float item_height() const { return item_height_; }
    // Framework side.
    float offset_ = 0;
    float item_height_ = 0;
    std::optional<std::size_t> reveal_;
};

using RenderRange = std::function<std::vector<AnyElement>(std::pair<std::size_t, std::size_t>, Window&, App&)>;

class UniformList : public Element, public Styled<UniformList> {
public:
    UniformList(ElementId id, std::size_t count, RenderRange render)
        : id_(std::move(id)), count_(count), render_(std::move(render)) {}
    Style& style() { return style_; }
    UniformList&& track_scroll(std::shared_ptr<UniformListScrollHandle> h) {
        handle_ = std::move(h);
        return std::move(*this);
    }
    layout::NodeId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    ElementId id_;
    std::size_t count_;
    RenderRange render_;
    Style style_;
    GlobalId gid_ = 0;
    std::shared_ptr<UniformListScrollHandle> handle_;
    std::vector<AnyElement> items_;
};

UniformList uniform_list(ElementId id, std::size_t count, RenderRange render_range);

// Keyed animations: progress 0..1 of a one-shot or repeating animation whose
// start is remembered per element id; asks for frames while running.
struct AnimationState {
    std::optional<Instant> start;
};
float animation_progress(Window& window, const ElementId& key, Duration duration, bool repeat);
void restart_animation(Window& window, const ElementId& key);

}  // namespace fw
