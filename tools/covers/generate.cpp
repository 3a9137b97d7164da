// Draws the 26 built-in covers and their gallery thumbnails: smooth
// gradients, aurora bands over a night sky, mountain ridges fading into the
// distance and tiled geometric shapes. Every random choice comes from a fixed
// seed per cover, so a run reproduces the committed files byte for byte on the
// same Qt. Each JPEG is written at the highest quality that keeps it under its
// size budget.

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

// A cover is drawn on a canvas five times as wide as it is high, and the drawing functions below
// scale most positions from these two constants. The ridge amplitudes, the sun radius and the
// curtain heights are plain pixel values, so they would not follow a change of size.
constexpr int WIDTH = 2000;
constexpr int HEIGHT = 400;
constexpr int THUMB_WIDTH = 236;
constexpr int THUMB_HEIGHT = 128;
constexpr qint64 FULL_BUDGET = 120 * 1024;
constexpr qint64 THUMB_BUDGET = 12 * 1024;
constexpr double PI = std::numbers::pi;

// Uniform values from a fixed-seed engine, computed here rather than through
// the standard distributions, whose results differ between libraries.
class Random {
public:
    explicit Random(std::uint32_t seed) : engine_(seed) {}
    // The engine yields 32-bit integers and the divisor is 2^32, so the result lies in [0, 1) and
    // never reaches 1. Each call consumes exactly one engine output, which means that adding,
    // removing or reordering calls changes everything drawn later from the same seed.
    double unit() { return engine_() / 4294967296.0; }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }

private:
    // The C++ standard fixes the output sequence of mt19937 for a given seed, so the raw numbers
    // are the same with every library.
    std::mt19937 engine_;
};

QColor rgb(std::uint32_t hex) { return QColor::fromRgb((hex >> 16) & 0xFF, (hex >> 8) & 0xFF, hex & 0xFF); }

// Blends channel by channel: t = 0 gives a, t = 1 gives b. t is not clamped, so callers keep it
// within 0 to 1. Alpha is not carried over and the result is opaque.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

QImage canvas() {
    QImage image(WIDTH, HEIGHT, QImage::Format_RGB32);
    // A QImage created from a size holds uninitialised pixels, so it is filled before anything is
    // blended onto it.
    image.fill(Qt::black);
    return image;
}

// ---- gradients

struct GradientSpec {
    std::array<std::uint32_t, 3> stops;
    // Measured with y pointing down, so a positive angle tilts the line downwards to the right.
    double angle;        // degrees of the linear direction
    std::uint32_t glow;  // a soft radial light on top
    // Fraction of the canvas width, 0 at the left edge and 1 at the right.
    double glow_x;
};

constexpr std::array<GradientSpec, 8> GRADIENTS = {{
    {{0xFF9A8B, 0xFF6A88, 0xFF99AC}, 10, 0xFFE3C8, 0.2},
    {{0x8EC5FC, 0xB5B8F5, 0xE0C3FC}, 0, 0xFFFFFF, 0.8},
    {{0x43E97B, 0x38D9A9, 0x38F9D7}, 20, 0xE8FFF4, 0.3},
    {{0xFA709A, 0xFB9F7A, 0xFEE140}, 5, 0xFFF6D6, 0.7},
    {{0x30CFD0, 0x3A6BB0, 0x330867}, 15, 0x9BE7FF, 0.15},
    {{0xA18CD1, 0xC7A2DC, 0xFBC2EB}, 0, 0xFFFFFF, 0.5},
    {{0xF6D365, 0xF8B77B, 0xFDA085}, 12, 0xFFF3C4, 0.85},
    {{0x1E3C72, 0x2A5298, 0x6A8FD0}, 8, 0xA9C8FF, 0.6},
}};

// n counts from 1, as in the file names, and is not range-checked; the same holds for the other
// three drawing functions.
QImage gradient(int n) {
    const GradientSpec& spec = GRADIENTS[n - 1];
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const double a = spec.angle * PI / 180.0;
    const QPointF centre(WIDTH / 2.0, HEIGHT / 2.0);
    // Half of a line that is WIDTH long at any angle and passes through the centre. At 0 degrees
    // it runs from (0, 200) to (2000, 200); at 10 degrees the half vector is about (985, 174).
    // Pixels beyond either end take the nearest end colour.
    const QPointF half(std::cos(a) * WIDTH / 2.0, std::sin(a) * WIDTH / 2.0);
    QLinearGradient line(centre - half, centre + half);
    line.setColorAt(0, rgb(spec.stops[0]));
    line.setColorAt(0.5, rgb(spec.stops[1]));
    line.setColorAt(1, rgb(spec.stops[2]));
    p.fillRect(image.rect(), line);
    QRadialGradient glow(QPointF(WIDTH * spec.glow_x, HEIGHT * 0.1), WIDTH * 0.45);
    QColor light = rgb(spec.glow);
    light.setAlphaF(0.45f);
    glow.setColorAt(0, light);
    // The outer stop keeps the hue and drops only the opacity, so the glow fades out at its radius
    // of 900 pixels without an edge.
    light.setAlphaF(0);
    glow.setColorAt(1, light);
    p.fillRect(image.rect(), glow);
    return image;
}

// ---- aurora

struct AuroraSpec {
    std::uint32_t sky_top, sky_bottom;
    std::array<std::uint32_t, 3> bands;
};

constexpr std::array<AuroraSpec, 6> AURORAS = {{
    {0x040A1C, 0x0B2140, {0x3DF5A7, 0x2BD9C5, 0x7A6CFF}},
    {0x05071A, 0x1A1440, {0xB46CFF, 0x5AD7FF, 0x49F2A0}},
    {0x020D14, 0x09313A, {0x5CFFB8, 0x9CFF6B, 0x39C6FF}},
    {0x0A0618, 0x2A0E3A, {0xFF6FB5, 0xA66BFF, 0x46E3C7}},
    {0x03101E, 0x0E2A4A, {0x4FE0FF, 0x3DF5A7, 0xE8FF8A}},
    {0x060612, 0x13203A, {0x7CFFC4, 0xFFB86B, 0x8F7CFF}},
}};

// Each star takes four random values, so the 220 stars of an aurora advance the generator by 880
// before its bands are chosen. Changing the count therefore reshapes the bands too. The pen stays
// switched off in the painter after the return.
void stars(QPainter& p, Random& r, int count) {
    p.setPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const double x = r.range(0, WIDTH), y = r.range(0, HEIGHT * 0.9), size = r.range(0.6, 1.8);
        p.setBrush(QColor(255, 255, 255, static_cast<int>(r.range(60, 200))));
        p.drawEllipse(QPointF(x, y), size, size);
    }
}

QImage aurora(int n) {
    const AuroraSpec& spec = AURORAS[n - 1];
    // The seed bases differ by enough between the groups that no two covers share one: 161 to 166
    // here, 417 to 422 for landscapes and 1761 to 1766 for geometry.
    Random r(0xA0 + n);
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, HEIGHT);
    sky.setColorAt(0, rgb(spec.sky_top));
    sky.setColorAt(1, rgb(spec.sky_bottom));
    p.fillRect(image.rect(), sky);
    stars(p, r, 220);
    // From here colours add up, so overlapping bands brighten each other and the stars shine
    // through instead of being covered.
    p.setCompositionMode(QPainter::CompositionMode_Plus);
    for (std::size_t band = 0; band < spec.bands.size(); ++band) {
        const double base = r.range(0.3, 0.6) * HEIGHT;
        const double amp1 = r.range(25, 70), amp2 = r.range(10, 30);
        const double f1 = r.range(1.0, 2.2), f2 = r.range(3.0, 5.0);
        const double ph1 = r.range(0, 2 * PI), ph2 = r.range(0, 2 * PI);
        const double height = r.range(90, 170);
        // Later bands are fainter: 0.55, 0.43, then 0.31. A fourth and a fifth would still be
        // positive, but a sixth would give a negative alpha.
        const double strength = 0.55 - 0.12 * static_cast<double>(band);
        const QColor colour = rgb(spec.bands[band]);
        // The step equals the width of the filled columns. A smaller step would overlap them, and
        // under additive blending the overlap would be counted twice.
        for (int x = 0; x < WIDTH; x += 2) {
            const double t = static_cast<double>(x) / WIDTH;
            const double centre =
                base + amp1 * std::sin(2 * PI * f1 * t + ph1) + amp2 * std::sin(2 * PI * f2 * t + ph2);
            // Curtains: brightness rises and falls along the band.
            const double shimmer = 0.55 + 0.45 * std::sin(2 * PI * (f2 + 2) * t + ph1 * 2);
            // The column reaches much further above the centre line than below it, and the stops
            // put the peak near the bottom. With centre 180 and height 100 it spans 80 to 205 and
            // is brightest at 0.92 of that, y = 195: a long fade upwards and a sharp lower edge.
            QLinearGradient curtain(0, centre - height, 0, centre + height * 0.25);
            QColor c = colour;
            c.setAlphaF(0);
            curtain.setColorAt(0, c);
            c.setAlphaF(static_cast<float>(strength * shimmer * 0.6));
            curtain.setColorAt(0.75, c);
            c.setAlphaF(static_cast<float>(strength * shimmer));
            curtain.setColorAt(0.92, c);
            c.setAlphaF(0);
            curtain.setColorAt(1, c);
            p.fillRect(QRectF(x, centre - height, 2, height * 1.25), curtain);
        }
    }
    // Under additive blending the near-black ground would only tint the sky slightly; normal mode
    // lets it cover the bands.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // A dark horizon line of low hills anchors the sky.
    QPainterPath ground;
    ground.moveTo(0, HEIGHT);
    for (int x = 0; x <= WIDTH; x += 10) {
        const double t = static_cast<double>(x) / WIDTH;
        // The two waves keep the outline between y = 350 and y = 394, so it stays on the canvas. n
        // serves as a phase, giving each cover its own hills without drawing on the generator.
        ground.lineTo(x, HEIGHT - 28 - 14 * std::sin(2 * PI * 1.5 * t + n) - 8 * std::sin(2 * PI * 5 * t));
    }
    ground.lineTo(WIDTH, HEIGHT);
    ground.closeSubpath();
    p.fillPath(ground, QColor(3, 6, 12));
    return image;
}

// ---- landscape

struct LandscapeSpec {
    // The bottom sky colour doubles as the haze that distant ridges fade into; the third colour is
    // that of the closest ridge.
    std::uint32_t sky_top, sky_bottom, near;
    double sun_x;
};

constexpr std::array<LandscapeSpec, 6> LANDSCAPES = {{
    {0x8FC3F0, 0xE8F2FA, 0x23394F, 0.75},
    {0xF7B267, 0xFCE4C4, 0x4A2C3F, 0.3},
    {0x6B5B95, 0xF2A07B, 0x2B1F3A, 0.6},
    {0xA8E0D8, 0xF1F7EE, 0x1F4D45, 0.2},
    {0x1B2A4A, 0x5A6F9A, 0x0B1224, 0.8},
    {0xC9D6E3, 0xF5F1EA, 0x3E4A59, 0.45},
}};

// Midpoint displacement with a roughness that halves per level.
std::vector<double> ridge(Random& r, double roughness) {
    // One more than a power of two, so the step halves exactly from 256 down to 2 and every
    // midpoint falls on an index.
    constexpr int points = 257;
    std::vector<double> h(points, 0.0);
    h[0] = r.range(-1, 1);
    h[points - 1] = r.range(-1, 1);
    double spread = 1.0;
    // Each pass fills the points halfway between those already set: first 128 from 0 and 256, then
    // 64 and 192, and so on. The coarse-to-fine order matters because a midpoint reads both
    // neighbours.
    for (int step = points - 1; step > 1; step /= 2) {
        for (int i = step / 2; i < points; i += step)
            h[i] = (h[i - step / 2] + h[i + step / 2]) / 2 + r.range(-1, 1) * spread;
        // Smaller factors give smoother ridges. Heights are not confined to -1 to 1: the offsets
        // of all levels add up, so with a factor of 0.5 they can approach 3 in either direction.
        spread *= roughness;
    }
    return h;
}

QImage landscape(int n) {
    const LandscapeSpec& spec = LANDSCAPES[n - 1];
    Random r(0x1A0 + n);
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor top = rgb(spec.sky_top), bottom = rgb(spec.sky_bottom);
    QLinearGradient sky(0, 0, 0, HEIGHT);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(QPointF(WIDTH * spec.sun_x, HEIGHT * 0.38), 260);
    sun.setColorAt(0, QColor(255, 250, 235, 220));
    sun.setColorAt(0.12, QColor(255, 246, 225, 170));
    sun.setColorAt(1, QColor(255, 240, 220, 0));
    p.fillRect(image.rect(), sun);
    constexpr int layers = 5;
    // Far ridges are painted first so that nearer ones cover them. The base lines descend from y =
    // 180 to y = 372 in steps of 48, while the amplitude grows from 50 to 70.
    for (int layer = 0; layer < layers; ++layer) {
        const double depth = static_cast<double>(layer) / (layers - 1);  // 0 far, 1 near
        const auto h = ridge(r, 0.5 + 0.05 * depth);
        const double base = HEIGHT * (0.45 + 0.12 * layer);
        const double amp = 50 + 20 * depth;
        // Distance fades a ridge into the haze near the horizon.
        const QColor colour = mix(bottom, rgb(spec.near), 0.25 + 0.75 * depth);
        QPainterPath path;
        path.moveTo(0, HEIGHT);
        for (std::size_t i = 0; i < h.size(); ++i)
            path.lineTo(WIDTH * static_cast<double>(i) / (h.size() - 1), base - amp * h[i]);
        path.lineTo(WIDTH, HEIGHT);
        path.closeSubpath();
        // Peaks may rise above the gradient's start, where they simply keep the first colour.
        // Towards the bottom the farthest ridge shifts a quarter of the way to the haze, and the
        // closest stays uniform.
        QLinearGradient fill(0, base - amp, 0, HEIGHT);
        fill.setColorAt(0, colour);
        fill.setColorAt(1, mix(colour, bottom, 0.25 * (1 - depth)));
        p.fillPath(path, fill);
    }
    return image;
}

// ---- geometry

struct GeometrySpec {
    std::array<std::uint32_t, 4> palette;
    int shape;  // 0 triangles, 1 hexagons, 2 circles, 3 diamonds, 4 squares, 5 quarter circles
    // Edge length or spacing of the pattern in pixels; for hexagons it is the distance between
    // opposite corners before they are shrunk.
    double tile;
};

constexpr std::array<GeometrySpec, 6> GEOMETRIES = {{
    {{0x264653, 0x2A9D8F, 0xE9C46A, 0xF4A261}, 0, 100},
    {{0xF1FAEE, 0xA8DADC, 0x457B9D, 0x1D3557}, 1, 60},
    {{0xFFCDB2, 0xFFB4A2, 0xE5989B, 0xB5838D}, 2, 100},
    {{0x22223B, 0x4A4E69, 0x9A8C98, 0xC9ADA7}, 3, 100},
    {{0xEDF6F9, 0x83C5BE, 0x006D77, 0xFFDDD2}, 4, 80},
    {{0xFEFAE0, 0xDDA15E, 0xBC6C25, 0x606C38}, 5, 100},
}};

QImage geometry(int n) {
    const GeometrySpec& spec = GEOMETRIES[n - 1];
    Random r(0x6E0 + n);
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Maps [0, 1) to an index from 0 to 3; 0.6 gives 2. Every call consumes a random value, so the
    // order of picks and other draws inside a tile is part of the picture.
    auto pick = [&] { return rgb(spec.palette[static_cast<std::size_t>(r.unit() * 4) % 4]); };
    const double s = spec.tile;
    // The first palette colour shows wherever shapes leave gaps, and shapes that pick it blend
    // into the background.
    p.fillRect(image.rect(), rgb(spec.palette[0]));
    switch (spec.shape) {
    case 0:  // triangles, each square split along a random diagonal
        for (double y = 0; y < HEIGHT; y += s)
            for (double x = 0; x < WIDTH; x += s) {
                const bool flip = r.unit() < 0.5;
                QPolygonF a, b;
                if (flip) {
                    a << QPointF(x, y) << QPointF(x + s, y) << QPointF(x, y + s);
                    b << QPointF(x + s, y) << QPointF(x + s, y + s) << QPointF(x, y + s);
                } else {
                    a << QPointF(x, y) << QPointF(x + s, y) << QPointF(x + s, y + s);
                    b << QPointF(x, y) << QPointF(x + s, y + s) << QPointF(x, y + s);
                }
                p.setBrush(pick());
                p.drawPolygon(a);
                p.setBrush(pick());
                p.drawPolygon(b);
            }
        break;
    case 1: {  // hexagons in offset rows
        // Column and row spacing of hexagons standing on a corner. With s = 60 the columns are
        // about 52 apart and the rows 45, and odd rows shift by half a column to interlock.
        const double w = std::sqrt(3.0) * s / 2, v = 1.5 * s / 2;
        int row = 0;
        for (double cy = 0; cy < HEIGHT + s; cy += v, ++row)
            for (double cx = (row % 2) * w / 2; cx < WIDTH + w; cx += w) {
                QPolygonF hex;
                for (int k = 0; k < 6; ++k) {
                    const double a = PI / 3 * k + PI / 6;
                    // The factor 0.94 shrinks each hexagon about its centre, leaving thin seams of
                    // background between neighbours.
                    hex << QPointF(cx + s / 2 * 0.94 * std::cos(a), cy + s / 2 * 0.94 * std::sin(a));
                }
                p.setBrush(pick());
                p.drawPolygon(hex);
            }
        break;
    }
    case 2:  // circles of varied size on a grid
        // The bounds go one cell past the right and bottom edges. Those circles are invisible at
        // this tile size, yet they consume random values, so trimming the loops would alter the
        // visible rows after the first.
        for (double y = s / 2; y < HEIGHT + s; y += s)
            for (double x = s / 2; x < WIDTH + s; x += s) {
                p.setBrush(pick());
                // Stays below half a cell, so neighbouring circles never touch.
                const double radius = s * r.range(0.2, 0.48);
                p.drawEllipse(QPointF(x, y), radius, radius);
            }
        break;
    case 3:  // diamonds
        for (double y = 0; y < HEIGHT + s; y += s / 2)
            for (double x = (static_cast<int>(y / (s / 2)) % 2) * s / 2; x < WIDTH + s; x += s) {
                QPolygonF d;
                d << QPointF(x, y - s / 2) << QPointF(x + s / 2, y) << QPointF(x, y + s / 2) << QPointF(x - s / 2, y);
                p.setBrush(pick());
                p.drawPolygon(d);
            }
        break;
    case 4:  // squares, some inset
        for (double y = 0; y < HEIGHT; y += s)
            for (double x = 0; x < WIDTH; x += s) {
                p.setBrush(pick());
                p.drawRect(QRectF(x, y, s, s));
                if (r.unit() < 0.5) {
                    p.setBrush(pick());
                    p.drawRect(QRectF(x + s / 4, y + s / 4, s / 2, s / 2));
                }
            }
        break;
    default:  // quarter circles turned at random
        for (double y = 0; y < HEIGHT; y += s)
            for (double x = 0; x < WIDTH; x += s) {
                p.setBrush(pick());
                p.drawRect(QRectF(x, y, s, s));
                const int corner = static_cast<int>(r.unit() * 4) % 4;
                // Bit 0 selects the right side and bit 1 the bottom, so corner 2 is the bottom
                // left.
                const QPointF at(x + (corner & 1) * s, y + (corner >> 1) * s);
                p.setBrush(pick());
                // The clip cuts the full circle down to the quarter inside this tile. Without the
                // restore it would still be active when the next tile's background is drawn and
                // would hide it.
                p.save();
                p.setClipRect(QRectF(x, y, s, s));
                p.drawEllipse(at, s, s);
                p.restore();
            }
        break;
    }
    return image;
}

// ---- output

QByteArray encode(const QImage& image, qint64 budget) {
    for (int quality = 92; quality >= 30; quality -= 2) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "JPG", quality)) return {};
        if (bytes.size() <= budget) return bytes;
    }
    return {};
}

// The gallery shows the thumbnail cropped to cover its box, so it is drawn
// from the middle of the full image at the box's aspect.
QImage thumbnail(const QImage& full) {
    // Integer division makes this 737 of an exact 737.5, taken from x = 631. The scaling ignores
    // the aspect ratio so that the lost half pixel cannot change the final size.
    const int crop_width = full.height() * THUMB_WIDTH / THUMB_HEIGHT;
    const QImage middle = full.copy((full.width() - crop_width) / 2, 0, crop_width, full.height());
    return middle.scaled(THUMB_WIDTH, THUMB_HEIGHT, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // Empty data is rejected before the file is opened, so a failed encoding does not truncate a
    // file already there.
    if (bytes.isEmpty() || !file.open(QIODevice::WriteOnly)) return false;
    return file.write(bytes) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which picks its platform plugin on construction;
    // offscreen lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: generate_covers <assets/covers folder>\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // Creates the missing parent folders too, so the output folder itself need not exist.
    if (!out.mkpath("thumb")) {
        std::fprintf(stderr, "cannot create %s/thumb\n", argv[1]);
        return 1;
    }
    struct Group {
        const char* name;
        // Must not exceed the size of the matching table, since draw is called with 1 up to this
        // value.
        int count;
        std::function<QImage(int)> draw;
    };
    const std::array<Group, 4> groups = {{
        {"gradient", 8, gradient},
        {"aurora", 6, aurora},
        {"landscape", 6, landscape},
        {"geometry", 6, geometry},
    }};
    for (const Group& group : groups)
        for (int n = 1; n <= group.count; ++n) {
            const QString name = QStringLiteral("%1-%2.jpg").arg(group.name).arg(n);
            const QImage full = group.draw(n);
            const QByteArray big = encode(full, FULL_BUDGET);
            const QByteArray small = encode(thumbnail(full), THUMB_BUDGET);
            // The cover is written before its thumbnail, and the first failure ends the run. Files
            // written up to then remain.
            if (!write(out.filePath(name), big) || !write(out.filePath("thumb/" + name), small)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(name));
                return 1;
            }
            std::printf("%s %lld %lld\n", qPrintable(name), static_cast<long long>(big.size()),
                        static_cast<long long>(small.size()));
        }
    return 0;
}
