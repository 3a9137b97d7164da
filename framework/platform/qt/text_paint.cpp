// Glyph runs of the scene, drawn from the text system's faces with our own
// glyph positions (QRawFont + QGlyphRun); Qt never shapes here.
#include <QByteArray>
#include <QColor>
#include <QGlyphRun>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cstring>
#include <map>

#include "framework/platform/qt/painter.hpp"
#include "framework/text/text.hpp"

namespace fw::platform::qt {

namespace {

// Slant of a synthesised oblique, as browsers draw it (about 11 degrees).
constexpr qreal OBLIQUE_SHEAR = -0.2;

std::uint32_t be32(const std::byte* p) {
    return (std::to_integer<std::uint32_t>(p[0]) << 24) | (std::to_integer<std::uint32_t>(p[1]) << 16) |
           (std::to_integer<std::uint32_t>(p[2]) << 8) | std::to_integer<std::uint32_t>(p[3]);
}

// QRawFont always reads the first face of a collection. For a later face,
// build a standalone font from that face's table directory; when its outline
// tables are the first face's (as in the CJK collections) the whole file works.
QByteArray face_bytes(const FontFaceInfo& face) {
    auto d = face.data;
    auto raw = [&] {
        return QByteArray::fromRawData(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
    };
    if (face.index == 0 || d.size() < 12 || std::memcmp(d.data(), "ttcf", 4) != 0) return raw();
    std::uint32_t count = be32(d.data() + 8);
    if (face.index >= count || d.size() < 12 + 4ull * count) return raw();
    auto table_dir = [&](std::uint32_t i) { return be32(d.data() + 12 + 4 * i); };
    auto outline_offset = [&](std::uint32_t dir) -> std::optional<std::uint32_t> {
        if (dir + 12 > d.size()) return std::nullopt;
        std::uint32_t n =
            (std::to_integer<std::uint32_t>(d[dir + 4]) << 8) | std::to_integer<std::uint32_t>(d[dir + 5]);
        for (std::uint32_t t = 0; t < n && dir + 12 + 16 * (t + 1) <= d.size(); ++t) {
            const std::byte* rec = d.data() + dir + 12 + 16 * t;
            if (std::memcmp(rec, "CFF ", 4) == 0 || std::memcmp(rec, "glyf", 4) == 0) return be32(rec + 8);
        }
        return std::nullopt;
    };
    std::uint32_t dir = table_dir(face.index);
    auto mine = outline_offset(dir);
    if (mine && mine == outline_offset(table_dir(0))) return raw();
    if (dir + 12 > d.size()) return raw();
    std::uint32_t n = (std::to_integer<std::uint32_t>(d[dir + 4]) << 8) | std::to_integer<std::uint32_t>(d[dir + 5]);
    if (dir + 12 + 16ull * n > d.size()) return raw();
    QByteArray out(reinterpret_cast<const char*>(d.data() + dir), 12 + 16 * n);
    for (std::uint32_t t = 0; t < n; ++t) {
        const std::byte* rec = d.data() + dir + 12 + 16 * t;
        std::uint32_t off = be32(rec + 8), len = be32(rec + 12);
        if (static_cast<std::uint64_t>(off) + len > d.size()) return raw();
        while (out.size() % 4) out.append('\0');
        std::uint32_t at = static_cast<std::uint32_t>(out.size());
        char* slot = out.data() + 12 + 16 * t + 8;
        slot[0] = static_cast<char>(at >> 24);
        slot[1] = static_cast<char>(at >> 16);
        slot[2] = static_cast<char>(at >> 8);
        slot[3] = static_cast<char>(at);
        out.append(reinterpret_cast<const char*>(d.data() + off), len);
    }
    return out;
}

QRawFont& raw_font(std::uint64_t id, const FontFaceInfo& face, float size) {
    thread_local std::map<std::uint64_t, QByteArray> data;
    thread_local std::map<std::pair<std::uint64_t, float>, QRawFont> fonts;
    auto key = std::pair{id, size};
    if (auto it = fonts.find(key); it != fonts.end()) return it->second;
    // Scaled formulas ask for many odd sizes; keep the cache from growing without end.
    if (fonts.size() >= 512) fonts.clear();
    auto d = data.find(id);
    if (d == data.end()) d = data.emplace(id, face_bytes(face)).first;
    QRawFont font;
    font.loadFromData(d->second, size, QFont::PreferNoHinting);
    return fonts.emplace(key, std::move(font)).first->second;
}

// Bitmap colour glyphs (the emoji font's PNG strikes) are scaled by us: Qt
// 6.4's FreeType engine overruns its buffer when it scales them itself.
const QImage* color_glyph(std::uint64_t font, std::uint32_t glyph, Bounds& em_box) {
    struct Entry {
        QImage image;
        Bounds box;
    };
    thread_local std::map<std::pair<std::uint64_t, std::uint32_t>, std::optional<Entry>> cache;
    auto key = std::pair{font, glyph};
    auto it = cache.find(key);
    if (it == cache.end()) {
        std::optional<Entry> e;
        if (auto img = color_glyph_image(FontId{static_cast<std::uint32_t>(font)}, glyph)) {
            QImage decoded;
            if (decoded.loadFromData(reinterpret_cast<const uchar*>(img->png.data()), static_cast<int>(img->png.size()),
                                     "PNG"))
                e = Entry{decoded.convertToFormat(QImage::Format_ARGB32_Premultiplied), img->bounds};
        }
        it = cache.emplace(key, std::move(e)).first;
    }
    if (!it->second) return nullptr;
    em_box = it->second->box;
    return &it->second->image;
}

// Whether a glyph's ink can reach into `reach`: the same generous box the
// scene gives a run's ink (an em before the pen, two after it, an em and a
// half above the baseline and three quarters below), grown by half an em.
bool may_reach(const GlyphRunPrimitive& run, const Glyph& g, const QRectF* reach) {
    if (!reach) return true;
    const qreal em = std::max(1.f, run.font_size);
    const qreal x = qreal(run.origin.x) + g.position.x, y = qreal(run.origin.y) + g.position.y;
    return x + 2.5 * em >= reach->left() && x - 1.5 * em <= reach->right() && y + 1.25 * em >= reach->top() &&
           y - 2 * em <= reach->bottom();
}

bool paint_bitmap_glyphs(QPainter& painter, const GlyphRunPrimitive& run, const QRectF* reach) {
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setOpacity(painter.opacity() * to_rgba8(run.color).a / 255.0);
    bool all = true;
    for (const auto& g : run.glyphs) {
        Bounds box;
        const QImage* image = color_glyph(run.font, g.id, box);
        if (!image) {
            all = false;
            continue;
        }
        QRectF target(run.origin.x + g.position.x + box.origin.x * run.font_size,
                      run.origin.y + g.position.y + box.origin.y * run.font_size, box.size.width * run.font_size,
                      box.size.height * run.font_size);
        // Every glyph is looked up, so a run missing one image falls back
        // to outlines whatever the reach.
        if (reach && !target.intersects(*reach)) continue;
        painter.drawImage(target, *image);
    }
    painter.restore();
    return all;
}

}  // namespace

void paint_glyph_run(QPainter& painter, const GlyphRunPrimitive& run, const QRectF* reach) {
    if (run.glyphs.empty() || !(run.font_size > 0) || run.color.transparent()) return;
    const FontFaceInfo& face = font_face(FontId{static_cast<std::uint32_t>(run.font)});
    if (face.data.empty()) return;
    if (run.color_emoji && paint_bitmap_glyphs(painter, run, reach)) return;
    QRawFont& font = raw_font(run.font, face, run.font_size);
    if (!font.isValid()) return;

    QList<quint32> ids;
    QList<QPointF> positions;
    ids.reserve(static_cast<qsizetype>(run.glyphs.size()));
    positions.reserve(static_cast<qsizetype>(run.glyphs.size()));
    for (const auto& g : run.glyphs) {
        if (g.id >= face.glyph_count) continue;  // not of this face: a stale or damaged run
        if (!may_reach(run, g, reach)) continue;
        ids.push_back(g.id);
        positions.push_back({g.position.x, g.position.y});
    }
    if (ids.empty()) return;
    QGlyphRun glyphs;
    glyphs.setRawFont(font);
    glyphs.setGlyphIndexes(ids);
    glyphs.setPositions(positions);

    auto c = to_rgba8(run.color);
    painter.save();
    if (run.color_emoji) {
        // Colour glyphs keep their own colours; the run's alpha still fades them.
        painter.setOpacity(painter.opacity() * c.a / 255.0);
        painter.setPen(QColor(0, 0, 0));
    } else {
        painter.setPen(QColor(c.r, c.g, c.b, c.a));
    }
    painter.translate(run.origin.x, run.origin.y);
    if (face.synthetic_oblique) painter.shear(OBLIQUE_SHEAR, 0);
    painter.drawGlyphRun(QPointF(0, 0), glyphs);
    if (face.synthetic_bold) {
        // A second pass a hair to the right thickens the strokes, as the
        // usual emboldening does; advances stay those of the regular face.
        painter.drawGlyphRun(QPointF(std::max(0.5, run.font_size / 28.0), 0), glyphs);
    }
    painter.restore();
}

}  // namespace fw::platform::qt
