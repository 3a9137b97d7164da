#include "framework/platform/qt/painter.hpp"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QThread>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QSvgRenderer>

#include <cmath>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "framework/app/elements.hpp"

namespace fw::platform::qt {
namespace {

QColor qcolor(const Hsla& c) {
    Rgba8 v = to_rgba8(c);
    return QColor(v.r, v.g, v.b, v.a);
}

QRectF qrect(const Bounds& b) { return QRectF(b.origin.x, b.origin.y, b.size.width, b.size.height); }

Corners<float> clamp_radii(Corners<float> r, Size s) {
    float limit = std::max(0.f, std::min(s.width, s.height) / 2);
    for (float* c : {&r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left}) *c = std::clamp(*c, 0.f, limit);
    return r;
}

QPainterPath rounded_path(const Bounds& b, Corners<float> radii) {
    QPainterPath path;
    if (b.empty()) return path;
    Corners<float> r = clamp_radii(radii, b.size);
    float l = b.left(), t = b.top(), rt = b.right(), bt = b.bottom();
    path.moveTo(l + r.top_left, t);
    path.lineTo(rt - r.top_right, t);
    if (r.top_right > 0) path.arcTo(rt - 2 * r.top_right, t, 2 * r.top_right, 2 * r.top_right, 90, -90);
    path.lineTo(rt, bt - r.bottom_right);
    if (r.bottom_right > 0)
        path.arcTo(rt - 2 * r.bottom_right, bt - 2 * r.bottom_right, 2 * r.bottom_right, 2 * r.bottom_right, 0, -90);
    path.lineTo(l + r.bottom_left, bt);
    if (r.bottom_left > 0) path.arcTo(l, bt - 2 * r.bottom_left, 2 * r.bottom_left, 2 * r.bottom_left, 270, -90);
    path.lineTo(l, t + r.top_left);
    if (r.top_left > 0) path.arcTo(l, t, 2 * r.top_left, 2 * r.top_left, 180, -90);
    path.closeSubpath();
    return path;
}

QBrush brush_for(const Background& bg, const Bounds& b) {
    if (auto* c = std::get_if<Hsla>(&bg)) return QBrush(qcolor(*c));
    const auto& g = std::get<LinearGradient>(bg);
    // CSS angles: 0 points up, 90 right, 180 down.
    double a = g.angle * M_PI / 180;
    double dx = std::sin(a), dy = -std::cos(a);
    double len = std::abs(b.size.width * dx) + std::abs(b.size.height * dy);
    QPointF c(b.center().x, b.center().y);
    QPointF half(dx * len / 2, dy * len / 2);
    QLinearGradient lg(c - half, c + half);
    lg.setColorAt(std::clamp(g.from_position, 0.f, 1.f), qcolor(g.from));
    lg.setColorAt(std::clamp(g.to_position, 0.f, 1.f), qcolor(g.to));
    return QBrush(lg);
}

bool has_border(const Quad& q) {
    const auto& w = q.border_widths;
    return !q.border_color.transparent() && (w.top > 0 || w.right > 0 || w.bottom > 0 || w.left > 0);
}

bool any_rounded(const Corners<float>& r) {
    return r.top_left > 0 || r.top_right > 0 || r.bottom_left > 0 || r.bottom_right > 0;
}

// Whether `box` stays clear of every corner of the quad. `reach(radius,
// across, down)` gives how far a corner with that radius and those sides'
// border widths reaches in from the quad's edges, or nothing for a corner
// that needs no care; antialiasing adds a pixel.
template <class Reach>
bool corners_clear(const Quad& q, const QRectF& box, Reach reach) {
    const Bounds& b = q.bounds;
    const Corners<float> r = clamp_radii(q.corner_radii, b.size);
    const auto& w = q.border_widths;
    const auto clear = [&](float radius, float across, float down, float x, float y, float dx, float dy) {
        const std::optional<std::pair<float, float>> in = reach(radius, across, down);
        if (!in) return true;
        const QPointF far(x + dx * (in->first + 1), y + dy * (in->second + 1));
        return !QRectF(QPointF(x, y), far).normalized().intersects(box);
    };
    return clear(r.top_left, w.left, w.top, b.left(), b.top(), 1, 1) &&
           clear(r.top_right, w.right, w.top, b.right(), b.top(), -1, 1) &&
           clear(r.bottom_right, w.right, w.bottom, b.right(), b.bottom(), -1, -1) &&
           clear(r.bottom_left, w.left, w.bottom, b.left(), b.bottom(), 1, -1);
}

// Within `box` the quad is its plain fill: no corner arc and no border (with
// the pixel antialiasing adds to each) reaches into it.
bool plain_within(const Quad& q, const QRectF& box) {
    const Bounds& b = q.bounds;
    const bool arcs_clear = corners_clear(q, box, [](float radius, float, float) {
        return radius > 0 ? std::optional(std::pair{radius, radius}) : std::nullopt;
    });
    if (!arcs_clear) return false;
    if (!has_border(q)) return true;
    const auto& w = q.border_widths;
    // A dashed border is stroked at its widest width on every side.
    const float widest = std::max({w.top, w.right, w.bottom, w.left});
    const bool dashed = q.border_style == BorderStyle::Dashed;
    const auto band = [&](float width) { return (dashed ? widest : std::max(0.f, width)) + 1; };
    const QRectF inner(QPointF(b.left() + band(w.left), b.top() + band(w.top)),
                       QPointF(b.right() - band(w.right), b.bottom() - band(w.bottom)));
    return inner.contains(box);
}

// A quad's fill over `b`. A transparent colour paints nothing. A solid
// rectangle on whole device pixels, under no clip path, takes the raster
// engine's rectangle fill: the same pixels as the path fill (full cover
// inside, none outside) at a fraction of its cost. A clip path is excluded
// because the two fills meet its antialiased edge differently.
void fill_background(QPainter& p, const Quad& q, const Bounds& b, Corners<float> radii, bool clip_path) {
    const auto* color = std::get_if<Hsla>(&q.background);
    if (color && to_rgba8(*color).a == 0) return;
    if (color && !clip_path && !any_rounded(radii) && p.transform().type() <= QTransform::TxScale) {
        const QRectF device = p.transform().mapRect(qrect(b));
        if (device == QRectF(device.toAlignedRect())) {
            const bool antialiased = p.testRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.fillRect(qrect(b), qcolor(*color));
            p.setRenderHint(QPainter::Antialiasing, antialiased);
            return;
        }
    }
    p.fillPath(rounded_path(b, radii), brush_for(q.background, q.bounds));
}

// Within `box`, clear of every corner (its arc, and where two sides'
// borders meet, with the pixel antialiasing adds), a solid border is its
// straight sides' bands, no two of them touching there.
bool straight_within(const Quad& q, const QRectF& box) {
    const Bounds& b = q.bounds;
    const auto& w = q.border_widths;
    if (q.border_style == BorderStyle::Dashed || b.size.width - w.left - w.right <= 0 ||
        b.size.height - w.top - w.bottom <= 0)
        return false;
    return corners_clear(q, box, [](float radius, float across, float down) {
        return std::optional(std::pair{std::max(radius, across), std::max(radius, down)});
    });
}

// `reach`, when given, bounds what is kept of the painting: the parts of a
// large quad outside it are not rasterised at all.
void paint_quad(QPainter& p, const Quad& q, const QRectF* reach, bool clip_path) {
    if (reach) {
        const QRectF box = qrect(q.bounds) & *reach;
        if (box.isEmpty()) return;
        const Bounds cut{{float(box.left()), float(box.top())}, {float(box.width()), float(box.height())}};
        if (plain_within(q, box)) {
            fill_background(p, q, cut, {}, clip_path);
            return;
        }
        // A small repaint beside a long border (the caret next to its
        // block's outline) fills the few bands it meets, not the whole ring.
        if (straight_within(q, box)) {
            fill_background(p, q, cut, {}, clip_path);
            const Bounds& b = q.bounds;
            const auto& w = q.border_widths;
            const float l = b.left(), t = b.top(), rt = b.right(), bt = b.bottom();
            const QRectF bands[] = {
                QRectF(QPointF(l, t), QPointF(rt, t + w.top)),
                QRectF(QPointF(l, bt - w.bottom), QPointF(rt, bt)),
                QRectF(QPointF(l, t + w.top), QPointF(l + w.left, bt - w.bottom)),
                QRectF(QPointF(rt - w.right, t + w.top), QPointF(rt, bt - w.bottom)),
            };
            for (const QRectF& band : bands) {
                const QRectF part = band & box;
                if (part.isEmpty()) continue;
                QPainterPath path;
                path.addRect(part);
                p.fillPath(path, qcolor(q.border_color));
            }
            return;
        }
    }
    fill_background(p, q, q.bounds, q.corner_radii, clip_path);
    const auto& w = q.border_widths;
    if (!has_border(q)) return;
    const QPainterPath outer = rounded_path(q.bounds, q.corner_radii);
    if (q.border_style == BorderStyle::Dashed) {
        float width = std::max({w.top, w.right, w.bottom, w.left});
        Bounds inner = q.bounds.inset(width / 2);
        Corners<float> r = q.corner_radii;
        for (float* c : {&r.top_left, &r.top_right, &r.bottom_right, &r.bottom_left})
            *c = std::max(0.f, *c - width / 2);
        QPen pen(qcolor(q.border_color), width);
        pen.setStyle(Qt::CustomDashLine);
        pen.setDashPattern({3, 2});
        pen.setCapStyle(Qt::FlatCap);
        p.strokePath(rounded_path(inner, r), pen);
        return;
    }
    Bounds inner{{q.bounds.left() + w.left, q.bounds.top() + w.top},
                 {std::max(0.f, q.bounds.size.width - w.left - w.right),
                  std::max(0.f, q.bounds.size.height - w.top - w.bottom)}};
    Corners<float> r = q.corner_radii;
    r.top_left = std::max(0.f, r.top_left - std::max(w.top, w.left));
    r.top_right = std::max(0.f, r.top_right - std::max(w.top, w.right));
    r.bottom_right = std::max(0.f, r.bottom_right - std::max(w.bottom, w.right));
    r.bottom_left = std::max(0.f, r.bottom_left - std::max(w.bottom, w.left));
    // The inner outline cut out by the even-odd rule: a path subtraction
    // costs far more than the fill.
    QPainterPath ring = outer;
    ring.addPath(rounded_path(inner, r));
    ring.setFillRule(Qt::OddEvenFill);
    p.fillPath(ring, qcolor(q.border_color));
}

// Three box blurs approximate a Gaussian of the shadow's blur radius. The
// pixels are reached through one pointer: QImage::scanLine checks for a
// detach on every call, which costs more than the blur itself.
void blur_alpha(QImage& img, int radius) {
    if (radius <= 0) return;
    int w = img.width(), h = img.height();
    uchar* base = img.bits();
    const qsizetype stride = img.bytesPerLine();
    std::vector<int> buf(std::size_t(std::max(w, h)));
    auto pass = [&](bool horizontal) {
        int outer = horizontal ? h : w, inner = horizontal ? w : h;
        for (int o = 0; o < outer; ++o) {
            auto at = [&](int i) -> QRgb& {
                return horizontal ? reinterpret_cast<QRgb*>(base + stride * o)[i]
                                  : reinterpret_cast<QRgb*>(base + stride * i)[o];
            };
            for (int i = 0; i < inner; ++i) buf[std::size_t(i)] = qAlpha(at(i));
            int sum = 0, window = 2 * radius + 1;
            for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < inner) ? buf[std::size_t(i)] : 0;
            for (int i = 0; i < inner; ++i) {
                int a = sum / window;
                at(i) = qRgba(0, 0, 0, a);
                int add = i + radius + 1, drop = i - radius;
                sum += (add < inner ? buf[std::size_t(add)] : 0) - (drop >= 0 ? buf[std::size_t(drop)] : 0);
            }
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

// The blurred, tinted image of a shadow; the same shadow comes back in
// every frame while its box stays, so a few are kept.
struct ShadowKey {
    float w, h, blur, scale, fx, fy;
    Corners<float> radii;
    QRgb color;
    bool operator==(const ShadowKey&) const = default;
};

QImage shadow_image(const Shadow& s, const Bounds& area, int iw, int ih, float scale) {
    static std::mutex mutex;
    static std::list<std::pair<ShadowKey, QImage>> kept;
    // Where the box falls inside its first device pixel changes the edge's antialiasing.
    const auto fraction = [&](float v) { return std::round((v * scale - std::floor(v * scale)) * 8) / 8; };
    const ShadowKey key{s.bounds.size.width,   s.bounds.size.height, s.blur,         scale,
                        fraction(area.left()), fraction(area.top()), s.corner_radii, qcolor(s.color).rgba()};
    std::lock_guard lock(mutex);
    for (auto it = kept.begin(); it != kept.end(); ++it)
        if (it->first == key) {
            kept.splice(kept.begin(), kept, it);
            return it->second;
        }
    QImage mask(iw, ih, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.scale(scale, scale);
        mp.translate(-area.left(), -area.top());
        mp.fillPath(rounded_path(s.bounds, s.corner_radii), Qt::black);
    }
    // A box of radius r applied three times has a spread close to blur / 2.
    blur_alpha(mask, int(std::round(s.blur * scale / 2)));
    QImage tinted(iw, ih, QImage::Format_ARGB32_Premultiplied);
    tinted.fill(qcolor(s.color));
    {
        QPainter tp(&tinted);
        tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tp.drawImage(0, 0, mask);
    }
    kept.emplace_front(key, tinted);
    if (kept.size() > 64) kept.pop_back();
    return tinted;
}

void paint_shadow(QPainter& p, const Shadow& s, float scale) {
    if (s.color.transparent() || s.bounds.empty()) return;
    if (s.blur <= 0) {
        p.fillPath(rounded_path(s.bounds, s.corner_radii), qcolor(s.color));
        return;
    }
    float pad = s.blur * 2;
    Bounds area = {{s.bounds.left() - pad, s.bounds.top() - pad},
                   {s.bounds.size.width + 2 * pad, s.bounds.size.height + 2 * pad}};
    int iw = std::min(8192, int(std::ceil(area.size.width * scale))),
        ih = std::min(8192, int(std::ceil(area.size.height * scale)));
    if (iw <= 0 || ih <= 0) return;
    p.drawImage(qrect(area), shadow_image(s, area, iw, ih, scale));
}

QPainterPath build_path(const std::vector<PathCommand>& cmds) {
    QPainterPath path;
    QPointF cur;
    for (const auto& c : cmds) {
        QPointF to(c.to.x, c.to.y);
        switch (c.kind) {
        case PathCommand::Kind::MoveTo: path.moveTo(to); break;
        case PathCommand::Kind::LineTo: path.lineTo(to); break;
        case PathCommand::Kind::QuadTo: path.quadTo(QPointF(c.c1.x, c.c1.y), to); break;
        case PathCommand::Kind::CubicTo: path.cubicTo(QPointF(c.c1.x, c.c1.y), QPointF(c.c2.x, c.c2.y), to); break;
        case PathCommand::Kind::Close: path.closeSubpath(); break;
        case PathCommand::Kind::ArcTo: {
            // SVG endpoint arc to centre form (SVG implementation notes, F.6.5).
            double rx = std::abs(c.c1.x), ry = std::abs(c.c1.y);
            if (rx == 0 || ry == 0 || cur == to) {
                path.lineTo(to);
                break;
            }
            double phi = c.c2.x * M_PI / 180, cp = std::cos(phi), sp = std::sin(phi);
            double dx = (cur.x() - to.x()) / 2, dy = (cur.y() - to.y()) / 2;
            double x1 = cp * dx + sp * dy, y1 = -sp * dx + cp * dy;
            double lam = x1 * x1 / (rx * rx) + y1 * y1 / (ry * ry);
            if (lam > 1) {
                rx *= std::sqrt(lam);
                ry *= std::sqrt(lam);
            }
            double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
            double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
            double k = std::sqrt(std::max(0.0, num / den)) * (c.large_arc == c.sweep ? -1 : 1);
            double cx1 = k * rx * y1 / ry, cy1 = -k * ry * x1 / rx;
            double cx = cp * cx1 - sp * cy1 + (cur.x() + to.x()) / 2, cy = sp * cx1 + cp * cy1 + (cur.y() + to.y()) / 2;
            auto angle = [](double ux, double uy, double vx, double vy) {
                return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
            };
            double t1 = angle(1, 0, (x1 - cx1) / rx, (y1 - cy1) / ry);
            double dt = angle((x1 - cx1) / rx, (y1 - cy1) / ry, (-x1 - cx1) / rx, (-y1 - cy1) / ry);
            if (!c.sweep && dt > 0) dt -= 2 * M_PI;
            if (c.sweep && dt < 0) dt += 2 * M_PI;
            int steps = std::max(4, int(std::ceil(std::abs(dt) / (M_PI / 16))));
            for (int i = 1; i <= steps; ++i) {
                double t = t1 + dt * i / steps;
                double ex = rx * std::cos(t), ey = ry * std::sin(t);
                path.lineTo(cp * ex - sp * ey + cx, sp * ex + cp * ey + cy);
            }
            path.lineTo(to);
            break;
        }
        }
        cur = path.currentPosition();
    }
    return path;
}

// Small LRU of rasterised, tinted SVGs; icons repeat every frame. Entries
// are keyed by the document's address, so each keeps a weak hold on its own
// document: once that is gone the address may hold another one, and the
// entry no longer counts.
struct SvgKey {
    const std::string* data;
    int w, h;
    QRgb color;
    bool operator==(const SvgKey&) const = default;
};
struct SvgKeyHash {
    std::size_t operator()(const SvgKey& k) const {
        return std::hash<const void*>()(k.data) ^ (std::size_t(k.w) << 16) ^ std::size_t(k.h) ^
               (std::size_t(k.color) << 24);
    }
};
struct SvgEntry {
    SvgKey key;
    std::weak_ptr<const std::string> owner;
    QImage image;
};

QImage tinted_svg(const SvgPrimitive& s, int w, int h) {
    static std::list<SvgEntry> order;
    static std::unordered_map<SvgKey, std::list<SvgEntry>::iterator, SvgKeyHash> index;
    SvgKey key{s.data.get(), w, h, qcolor(s.color).rgba()};
    if (auto it = index.find(key); it != index.end()) {
        if (!it->second->owner.expired()) {
            order.splice(order.begin(), order, it->second);
            return it->second->image;
        }
        order.erase(it->second);
        index.erase(it);
    }
    QSvgRenderer renderer(QByteArray::fromRawData(s.data->data(), qsizetype(s.data->size())));
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    if (renderer.isValid()) {
        QPainter ip(&img);
        ip.setRenderHint(QPainter::Antialiasing);
        renderer.render(&ip, QRectF(0, 0, w, h));
        ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
        ip.fillRect(QRect(0, 0, w, h), qcolor(s.color));
    }
    order.push_front({key, s.data, img});
    index[key] = order.begin();
    if (order.size() > 512) {
        index.erase(order.back().key);
        order.pop_back();
    }
    return img;
}

QImage to_qimage(const Bitmap& b, bool grayscale) {
    QImage img(b.rgba.data(), b.width, b.height, b.width * 4, QImage::Format_RGBA8888);
    QImage copy = img.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (grayscale) {
        for (int y = 0; y < copy.height(); ++y) {
            auto* px = reinterpret_cast<QRgb*>(copy.scanLine(y));
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb c = px[x];
                const int g = (qRed(c) * 299 + qGreen(c) * 587 + qBlue(c) * 114) / 1000;
                px[x] = qRgba(g, g, g, qAlpha(c));
            }
        }
    }
    return copy;
}

// Each bitmap is converted once: the painter's own pixel format costs a
// full copy, which a frame cannot pay per image. Entries die with their
// bitmap.
struct ConvertedImage {
    std::weak_ptr<const Bitmap> bitmap;
    QImage image;
};
std::mutex& converted_mutex() {
    static std::mutex m;
    return m;
}
std::unordered_map<std::uintptr_t, ConvertedImage>& converted_images() {
    static std::unordered_map<std::uintptr_t, ConvertedImage> images;
    return images;
}

QImage cached_qimage(const std::shared_ptr<const Bitmap>& bitmap, bool grayscale) {
    const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(bitmap.get()) | (grayscale ? 1u : 0u);
    std::lock_guard lock(converted_mutex());
    auto& images = converted_images();
    if (auto it = images.find(key); it != images.end()) {
        if (it->second.bitmap.lock() == bitmap) return it->second.image;
        images.erase(it);
    }
    std::erase_if(images, [](const auto& kv) { return kv.second.bitmap.expired(); });
    QImage img = to_qimage(*bitmap, grayscale);
    images[key] = ConvertedImage{bitmap, img};
    return img;
}

// Pictures drawn at a size other than their bitmap's are scaled once and
// kept: a smooth scale in every frame costs more than the rest of a frame
// over a photograph. A size is kept from its second frame on, so a resize
// drag that changes it every frame keeps nothing. The first frame draws
// the same scaled picture, so a frame looks the same whether it found one
// kept or not. Entries die with their bitmap and stay within a byte budget,
// the least recently drawn dropped first.
struct ScaledKey {
    std::uintptr_t bitmap;
    bool grayscale;
    int sx, sy, sw, sh;  // source rectangle, 64ths of bitmap pixels
    int w, h;            // device pixels
    bool operator==(const ScaledKey&) const = default;
};
struct ScaledKeyHash {
    std::size_t operator()(const ScaledKey& k) const {
        std::size_t h = std::hash<std::uintptr_t>()(k.bitmap) ^ std::size_t(k.grayscale);
        for (int v : {k.sx, k.sy, k.sw, k.sh, k.w, k.h}) h = h * 1000003u ^ std::size_t(v);
        return h;
    }
};
struct ScaledEntry {
    ScaledKey key;
    std::weak_ptr<const Bitmap> bitmap;
    QImage image;  // null while the size has been seen once
};
constexpr std::size_t SCALED_BUDGET = 64u << 20;

// The bitmap's source part scaled to `w` x `h`, kept from its second frame on.
QImage scaled_qimage(const ImagePrimitive& v, int w, int h) {
    static std::mutex mutex;
    static std::list<ScaledEntry> order;
    static std::unordered_map<ScaledKey, std::list<ScaledEntry>::iterator, ScaledKeyHash> index;
    static std::size_t bytes = 0;
    // The source to a 64th of a pixel: fits that crop give fractional ones.
    const auto q = [](float f) { return int(std::lround(f * 64)); };
    const ScaledKey key{reinterpret_cast<std::uintptr_t>(v.bitmap.get()),
                        v.grayscale,
                        q(v.source.left()),
                        q(v.source.top()),
                        q(v.source.size.width),
                        q(v.source.size.height),
                        w,
                        h};
    std::lock_guard lock(mutex);
    auto drop = [&](std::list<ScaledEntry>::iterator it) {
        bytes -= std::size_t(it->image.sizeInBytes());
        index.erase(it->key);
        order.erase(it);
    };
    // Scaled as a direct draw would scale it.
    const auto scale = [&] {
        QImage scaled(w, h, QImage::Format_ARGB32_Premultiplied);
        scaled.fill(Qt::transparent);
        QPainter sp(&scaled);
        sp.setRenderHint(QPainter::SmoothPixmapTransform);
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        sp.drawImage(QRectF(0, 0, w, h), cached_qimage(v.bitmap, v.grayscale), qrect(v.source));
        sp.end();
        return scaled;
    };
    if (auto it = index.find(key); it != index.end()) {
        if (it->second->bitmap.lock() == v.bitmap) {
            order.splice(order.begin(), order, it->second);
            if (!it->second->image.isNull()) return it->second->image;
            QImage scaled = scale();
            it->second->image = scaled;
            bytes += std::size_t(scaled.sizeInBytes());
            while (bytes > SCALED_BUDGET && order.size() > 1) drop(std::prev(order.end()));
            return scaled;
        }
        drop(it->second);
    }
    for (auto it = order.begin(); it != order.end();) {
        auto next = std::next(it);
        if (it->bitmap.expired()) drop(it);
        it = next;
    }
    order.push_front({key, v.bitmap, QImage()});
    index[key] = order.begin();
    // Sizes seen once and never again are forgotten after a while.
    if (order.size() > 256) drop(std::prev(order.end()));
    return scale();
}

void paint_image_primitive(QPainter& p, const ImagePrimitive& v) {
    p.save();
    Corners<float> r = v.corner_radii;
    if (any_rounded(r)) p.setClipPath(rounded_path(v.bounds, r), Qt::IntersectClip);
    const QTransform t = p.transform();
    // Only where the painter's coordinates after a reset are device pixels: a
    // device with its own pixel ratio would scale the kept picture again.
    if (t.type() <= QTransform::TxScale && p.device() && p.device()->devicePixelRatio() == 1) {
        const QRectF device = t.mapRect(qrect(v.bounds));
        const int w = int(std::lround(device.width())), h = int(std::lround(device.height()));
        const QRectF src = qrect(v.source);
        const bool same_size = std::abs(src.width() - w) < 0.01 && std::abs(src.height() - h) < 0.01;
        if (!same_size && w > 0 && h > 0 && std::int64_t(w) * h <= (std::int64_t(1) << 26)) {
            const QImage scaled = scaled_qimage(v, w, h);
            // The clip stays where it was set; the picture goes 1:1 in device pixels.
            p.resetTransform();
            p.drawImage(device.topLeft(), scaled);
            p.restore();
            return;
        }
    }
    p.drawImage(qrect(v.bounds), cached_qimage(v.bitmap, v.grayscale), qrect(v.source));
    p.restore();
}

void paint_primitive(QPainter& p, const Primitive& prim, float scale, const QRectF* reach, bool clip_path) {
    std::visit(
        [&](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, Quad>) {
                paint_quad(p, v, reach, clip_path);
            } else if constexpr (std::is_same_v<T, Shadow>) {
                paint_shadow(p, v, scale);
            } else if constexpr (std::is_same_v<T, GlyphRunPrimitive>) {
                if (paint_glyph_run) paint_glyph_run(p, v, reach);
            } else if constexpr (std::is_same_v<T, Underline>) {
                if (v.wavy) {
                    QPainterPath wave;
                    float amp = std::max(1.f, v.thickness), step = amp * 2;
                    wave.moveTo(v.origin.x, v.origin.y);
                    for (float x = 0; x < v.width; x += step)
                        wave.quadTo(v.origin.x + x + step / 2, v.origin.y + ((int(x / step) % 2) ? amp : -amp),
                                    v.origin.x + std::min(v.width, x + step), v.origin.y);
                    p.strokePath(wave, QPen(qcolor(v.color), v.thickness));
                } else {
                    p.fillRect(QRectF(v.origin.x, v.origin.y - v.thickness / 2, v.width, v.thickness), qcolor(v.color));
                }
            } else if constexpr (std::is_same_v<T, Strikethrough>) {
                p.fillRect(QRectF(v.origin.x, v.origin.y - v.thickness / 2, v.width, v.thickness), qcolor(v.color));
            } else if constexpr (std::is_same_v<T, PathPrimitive>) {
                QPainterPath path = build_path(v.commands);
                if (v.stroke_width > 0) {
                    QPen pen(qcolor(v.color), v.stroke_width);
                    pen.setCapStyle(Qt::RoundCap);
                    pen.setJoinStyle(Qt::RoundJoin);
                    p.strokePath(path, pen);
                } else {
                    p.fillPath(path, qcolor(v.color));
                }
            } else if constexpr (std::is_same_v<T, SvgPrimitive>) {
                if (!v.data || v.bounds.empty()) return;
                int w = std::min(4096, int(std::ceil(v.bounds.size.width * scale)));
                int h = std::min(4096, int(std::ceil(v.bounds.size.height * scale)));
                QImage img = tinted_svg(v, w, h);
                p.save();
                if (v.rotation != 0) {
                    p.translate(v.bounds.center().x, v.bounds.center().y);
                    p.rotate(v.rotation);
                    p.translate(-v.bounds.center().x, -v.bounds.center().y);
                }
                p.drawImage(qrect(v.bounds), img);
                p.restore();
            } else if constexpr (std::is_same_v<T, ImagePrimitive>) {
                if (!v.bitmap || v.bitmap->width <= 0 ||
                    v.bitmap->rgba.size() < std::size_t(v.bitmap->width) * std::size_t(v.bitmap->height) * 4)
                    return;
                paint_image_primitive(p, v);
            }
        },
        prim.kind);
}

}  // namespace

namespace {

// A primitive drawn whole and one cut to the area's bounds, grown by this
// much, give the same pixels inside the area at every scale: the cut edges
// fall in pixels outside it.
constexpr qreal REACH_MARGIN = 2;

// The last primitive that leaves every pixel of `reach` in one opaque
// colour: nothing painted before it shows there. A small repaint inside the
// page starts at the page's background rather than the window's.
std::size_t first_shown(const Scene& scene, const QRectF& reach) {
    for (std::size_t i = scene.primitives.size(); i-- > 0;) {
        const Primitive& prim = scene.primitives[i];
        const auto* q = std::get_if<Quad>(&prim.kind);
        if (!q || prim.opacity < 1) continue;
        const auto* color = std::get_if<Hsla>(&q->background);
        if (!color || color->a < 1 || !qrect(q->bounds).contains(reach) || !plain_within(*q, reach)) continue;
        if (prim.mask && (any_rounded(prim.mask->corner_radii) || !qrect(prim.mask->bounds).contains(reach))) continue;
        return i;
    }
    return 0;
}

// Masks intersect the clip already in force, so a partial repaint keeps to
// its area; with none in force that is the mask alone.
void paint_primitives(QPainter& painter, const Scene& scene, const QRegion* area) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    std::optional<QRectF> reach, within;
    if (area) {
        within = QRectF(area->boundingRect());
        reach = within->adjusted(-REACH_MARGIN, -REACH_MARGIN, REACH_MARGIN, REACH_MARGIN);
    }
    const bool opaque = painter.opacity() == 1;
    const std::size_t first = reach && opaque ? first_shown(scene, *reach) : 0;
    // Most primitives lie clear of a small area's box: that test is a few
    // compares, where the region's own takes whole pixels first.
    const Bounds box = within ? Bounds{{float(within->left()), float(within->top())},
                                       {float(within->width()), float(within->height())}}
                              : Bounds{};
    const bool boxed = area && area->rectCount() == 1;
    for (const auto& prim : std::span(scene.primitives).subspan(first)) {
        if (area) {
            const Bounds shown = visual_bounds(prim);
            if (!shown.intersects(box) || (!boxed && !area->intersects(qrect(shown).toAlignedRect()))) continue;
        }
        const bool clip_path = prim.mask && any_rounded(prim.mask->corner_radii);
        // A square mask around the whole repaint area clips nothing there,
        // and a clip of its own would cost the raster engine a fresh set of
        // clip spans for each primitive painted.
        const bool clip_rect = prim.mask && !clip_path && !(area && qrect(prim.mask->bounds).contains(*within));
        // Most primitives have neither a mask nor an opacity of their own,
        // and then the painter's state is theirs as it is.
        const bool own_state = clip_path || clip_rect || !opaque || prim.opacity < 1;
        if (own_state) {
            painter.save();
            painter.setOpacity(std::clamp(prim.opacity, 0.f, 1.f));
        }
        if (clip_path) painter.setClipPath(rounded_path(prim.mask->bounds, prim.mask->corner_radii), Qt::IntersectClip);
        else if (clip_rect) painter.setClipRect(qrect(prim.mask->bounds), Qt::IntersectClip);
        paint_primitive(painter, prim, scene.scale, reach ? &*reach : nullptr, clip_path);
        if (own_state) painter.restore();
    }
}

}  // namespace

void paint_scene(QPainter& painter, const Scene& scene) { paint_primitives(painter, scene, nullptr); }

QRegion area_region(std::span<const Bounds> area) {
    QRegion region;
    for (const Bounds& b : area) region += qrect(b).toAlignedRect();
    return region;
}

void repaint_scene(QPainter& painter, const Scene& scene, const QRegion& area) {
    painter.save();
    painter.setClipRegion(area);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : area) painter.fillRect(r, Qt::white);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paint_primitives(painter, scene, &area);
    painter.restore();
}

QRegion repaint_region(const Scene& before, const Scene& after, bool whole) {
    const float scale = after.scale;
    const QRect window(0, 0, int(std::ceil(after.size.width)), int(std::ceil(after.size.height)));
    if (whole || scale != std::round(scale)) return window;
    QRegion region = area_region(repaint_area(before, after)) & window;
    if (region.rectCount() > 1) {
        const QRect box = region.boundingRect();
        std::int64_t covered = 0;
        for (const QRect& r : region) covered += std::int64_t(r.width()) * r.height();
        if (std::int64_t(box.width()) * box.height() <= 2 * covered) return box;
    }
    return region;
}

namespace {

void ensure_gui_application() {
    if (!QCoreApplication::instance()) {
        // Glyph painting needs a GUI application object (offscreen in tests).
        static int argc = 1;
        static char name[] = "velto-md";
        static char* argv[] = {name, nullptr};
        static QGuiApplication app(argc, argv);
    }
}

QImage paint_image(const Scene& scene, Hsla background) {
    ensure_gui_application();
    int w = std::clamp(int(std::ceil(scene.size.width * scene.scale)), 1, 16384);
    int h = std::clamp(int(std::ceil(scene.size.height * scene.scale)), 1, 16384);
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(qcolor(background));
    {
        QPainter p(&img);
        p.scale(scene.scale, scene.scale);
        paint_scene(p, scene);
    }
    return img;
}

}  // namespace

std::expected<void, std::string> save_png(const Scene& scene, const std::filesystem::path& path, Hsla background) {
    QImage img = paint_image(scene, background);
    std::error_code ec;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ec);
    // Qt reads a PNG's quality as its compression: 80 is zlib's fastest
    // level but one, a few times faster than the default for files a third
    // larger, which suits pictures saved to be looked at.
    if (!img.save(QString::fromStdString(path.string()), "PNG", 80))
        return std::unexpected(std::string("无法保存图片"));
    return {};
}

namespace {

std::expected<Bitmap, std::string> to_bitmap(const QImage& image) {
    QImage img = image.convertToFormat(QImage::Format_RGBA8888);
    if (img.isNull()) return std::unexpected(std::string("out of memory for the capture"));
    Bitmap out;
    out.width = img.width();
    out.height = img.height();
    const auto row = std::size_t(out.width) * 4;
    out.rgba.resize(row * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) std::memcpy(out.rgba.data() + row * std::size_t(y), img.constScanLine(y), row);
    return out;
}

}  // namespace

std::expected<Bitmap, std::string> capture_scene(const Scene& scene, Hsla background) {
    return to_bitmap(paint_image(scene, background));
}

struct RetainedImage::State {
    QImage image;
    std::int64_t repainted = 0;
};

RetainedImage::RetainedImage() : state_(std::make_unique<State>()) {}
RetainedImage::~RetainedImage() = default;

void RetainedImage::present(const Scene& scene, const Scene& shown) {
    ensure_gui_application();
    State& s = *state_;
    const QSize device(std::clamp(int(std::ceil(scene.size.width * scene.scale)), 1, 16384),
                       std::clamp(int(std::ceil(scene.size.height * scene.scale)), 1, 16384));
    const bool whole = s.image.size() != device || s.image.devicePixelRatio() != scene.scale;
    if (whole) {
        s.image = QImage(device, QImage::Format_ARGB32_Premultiplied);
        s.image.setDevicePixelRatio(scene.scale);
    }
    QRegion region = repaint_region(shown, scene, whole);
    s.repainted = 0;
    for (const QRect& r : region) s.repainted += std::int64_t(r.width()) * r.height();
    s.repainted = std::int64_t(double(s.repainted) * scene.scale * scene.scale);
    QPainter p(&s.image);
    repaint_scene(p, scene, region);
}

std::int64_t RetainedImage::repainted() const { return state_->repainted; }

std::expected<Bitmap, std::string> RetainedImage::bitmap() const {
    if (state_->image.isNull()) return std::unexpected(std::string("nothing presented yet"));
    return to_bitmap(state_->image);
}

std::expected<std::string, std::string> encode_png(const Bitmap& bitmap) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.rgba.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height) * 4)
        return std::unexpected(std::string("bitmap has no pixels"));
    QImage img(bitmap.rgba.data(), bitmap.width, bitmap.height, bitmap.width * 4, QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, "PNG")) return std::unexpected(std::string("PNG encoding failed"));
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::expected<std::string, std::string> encode_image(const Bitmap& bitmap, std::string_view format) {
    if (bitmap.width <= 0 || bitmap.height <= 0 ||
        bitmap.rgba.size() != std::size_t(bitmap.width) * std::size_t(bitmap.height) * 4)
        return std::unexpected(std::string("bitmap has no pixels"));
    const std::string name(format);
    QImage img(bitmap.rgba.data(), bitmap.width, bitmap.height, bitmap.width * 4, QImage::Format_RGBA8888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!img.save(&buffer, name.c_str())) return std::unexpected(std::string("cannot write ") + name);
    return std::string(bytes.constData(), std::size_t(bytes.size()));
}

std::expected<Bitmap, std::string> decode_scaled_image(std::string_view bytes, int max_side) {
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    // The header's size is checked before any pixel is allocated.
    const QSize declared = reader.size();
    if (declared.isValid()) {
        if (std::uint64_t(declared.width()) * std::uint64_t(declared.height()) > MAX_DECODE_PIXELS)
            return std::unexpected(std::string("图片过大"));
        const int longer = std::max(declared.width(), declared.height());
        if (max_side > 0 && longer > max_side && reader.supportsOption(QImageIOHandler::ScaledSize))
            reader.setScaledSize(declared.scaled(max_side, max_side, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    }
    QImage img = reader.read();
    if (img.isNull()) return std::unexpected(std::string("无法解码图片"));
    img = img.convertToFormat(QImage::Format_RGBA8888);
    Bitmap b;
    b.width = img.width();
    b.height = img.height();
    b.rgba.resize(std::size_t(b.width) * std::size_t(b.height) * 4);
    for (int y = 0; y < b.height; ++y)
        std::memcpy(b.rgba.data() + std::size_t(y) * std::size_t(b.width) * 4, img.constScanLine(y),
                    std::size_t(b.width) * 4);
    return b;
}

std::expected<Bitmap, std::string> decode_image(std::string_view bytes) { return decode_scaled_image(bytes, 0); }

void install_image_decoder() {
    // Images are decoded on worker threads. Without an application object
    // (the tests' platform) Qt takes the first thread that makes a QObject
    // for its main thread and ties the image-format plugins to it; if that is
    // a worker, the plugins' destructors at exit read its freed thread data.
    // Asking for the current thread here makes the installing thread Qt's.
    (void)QThread::currentThread();
    fw::set_image_decoder(&decode_image);
    fw::set_scaled_image_decoder(&decode_scaled_image);
    fw::set_image_encoder(&encode_image);
    fw::set_png_encoder(&encode_png);
}

}  // namespace fw::platform::qt
