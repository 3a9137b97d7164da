/*
 * Builds small image headers byte by byte and feeds them to the format sniffer, intake, source
 * resolver and layout code, largely as tables of cases. Many refused inputs are near copies of
 * accepted ones, which ties the refusal to one changed detail. Sniffer and intake tests that need
 * files use a scratch folder, while the resolver runs against FakeWorld, whose callbacks replace
 * disk, preference and clock. In the resolver tests call order matters: queue, retry timer and
 * size cache carry over from one expectation to the next.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/media/media.hpp"
#include "tests/core/media/helpers.hpp"

namespace velto {
namespace {

using image::ImageFormat;
using image::ImageInfo;
using namespace media_test;

// Lays out 30 bytes: 20 for the RIFF header, chunk tag and chunk size, three zero bytes, the start
// code at offsets 23 to 25, then width and height. The bad-start-code case depends on offset 23.
// The explicit length 6 keeps the leading NULs, at which a plain C string would end.
std::string webp_lossy(std::uint32_t w, std::uint32_t h) {
    return "RIFF" + le32(30) + "WEBPVP8 " + le32(10) + std::string("\0\0\0\x9D\x01\x2A", 6) + le16(w) + le16(h);
}
// Both sides are stored minus one in 14-bit fields of one little-endian word. For 4000 by 3 that
// is 3999 | (2 << 14) = 36767. A side of 0 would wrap and one above 16384 would not fit its field,
// so pass 1 to 16384.
std::string webp_lossless(std::uint32_t w, std::uint32_t h) {
    return "RIFF" + le32(30) + "WEBPVP8L" + le32(5) + "\x2F" + le32((w - 1) | ((h - 1) << 14));
}
// The sides are stored minus one in 24 bits, so this form holds sides that 16 bits cannot. Width
// 70000 becomes 69999, or 0x01116F, written as 6F 11 01.
std::string webp_extended(std::uint32_t w, std::uint32_t h) {
    auto l24 = [](std::uint32_t v) {
        return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16)};
    };
    return "RIFF" + le32(30) + "WEBPVP8X" + le32(10) + le32(0) + l24(w - 1) + l24(h - 1);
}
// Writes a 14-byte file header and a 40-byte info header (4 + 4 + 4 + 28). The casts keep the bit
// pattern of negative sides: a height of -50 is stored as 0xFFFFFFCE, which the sniffer must
// report as 50.
std::string bmp_bytes(std::int32_t w, std::int32_t h) {
    return "BM" + std::string(12, '\0') + le32(40) + le32(static_cast<std::uint32_t>(w)) +
           le32(static_cast<std::uint32_t>(h)) + std::string(28, '\0');
}
// The width is a SHORT yet written with le32: in little-endian order its two bytes come first in
// the four-byte value field, which is where a SHORT belongs.
std::string tiff_le(std::uint32_t w, std::uint32_t h) {
    // Header, then an IFD of two entries: width as SHORT, height as LONG.
    return std::string("II*\0", 4) + le32(8) + le16(2) + le16(256) + le16(3) + le32(1) + le32(w) + le16(257) + le16(4) +
           le32(1) + le32(h) + le32(0);
}
// Width is a LONG here, unlike in tiff_le. A big-endian SHORT would have to fill the first half of
// the value field, while be32 puts small numbers in the second half.
std::string tiff_be(std::uint32_t w, std::uint32_t h) {
    auto b16 = [](std::uint32_t v) { return std::string{static_cast<char>(v >> 8), static_cast<char>(v)}; };
    return std::string("MM\0*", 4) + be32(8) + b16(2) + b16(256) + b16(4) + be32(1) + be32(w) + b16(257) + b16(4) +
           be32(1) + be32(h) + be32(0);
}
// Writes a six-byte header and one 16-byte entry per pair, with the sides in single bytes. A side
// byte of 0 means 256, so {0, 0} describes a 256 by 256 icon.
std::string ico_bytes(std::vector<std::pair<int, int>> entries) {
    std::string out = std::string("\0\0\1\0", 4) + le16(static_cast<std::uint32_t>(entries.size()));
    for (auto [w, h] : entries) out += std::string{static_cast<char>(w), static_cast<char>(h)} + std::string(14, '\0');
    return out;
}

TEST(Sniffer, FormatsTruncationAndForgery) {
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<ImageInfo> want;
    };
    auto png = png_bytes(640, 480);
    auto jpg = jpeg_bytes(1920, 1080);
    // Offset 12 is the type of the first chunk, after the 8-byte signature and the 4-byte length.
    // The size bytes stay intact.
    std::string png_forged = png;
    png_forged.replace(12, 4, "IHDX");
    // Twenty PNG bytes end after the width, before the height. A side of 0x80000000 is one above
    // the largest PNG value, while 100000 by 100000 has valid sides but 10^10 pixels. A JPEG
    // segment length counts its own two bytes, so 1 is impossible. The ICO count of 9 needs 144
    // bytes of entries and finds 16.
    std::vector<Case> cases = {
        {"png", png, ImageInfo{ImageFormat::Png, 640, 480}},
        {"png truncated in IHDR", png.substr(0, 20), std::nullopt},
        {"png chunk not IHDR", png_forged, std::nullopt},
        {"png zero width", png_bytes(0, 5), std::nullopt},
        {"png side past 2^31", png_bytes(0x80000000u, 1), std::nullopt},
        {"png pixel bomb", png_bytes(100000, 100000), std::nullopt},
        {"jpeg", jpg, ImageInfo{ImageFormat::Jpeg, 1920, 1080}},
        {"jpeg cut before SOF", jpg.substr(0, 20), std::nullopt},
        {"jpeg zero height", jpeg_bytes(10, 0), std::nullopt},
        {"jpeg segment length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), std::nullopt},
        {"jpeg scan before frame", std::string("\xFF\xD8\xFF\xDA\x00\x02", 6), std::nullopt},
        {"gif", gif_bytes(32, 16), ImageInfo{ImageFormat::Gif, 32, 16}},
        {"gif87a truncated", std::string("GIF87a\x20", 7), std::nullopt},
        {"webp lossy", webp_lossy(300, 200), ImageInfo{ImageFormat::Webp, 300, 200}},
        {"webp lossless", webp_lossless(4000, 3), ImageInfo{ImageFormat::Webp, 4000, 3}},
        {"webp extended", webp_extended(70000, 2), ImageInfo{ImageFormat::Webp, 70000, 2}},
        {"webp bad start code", webp_lossy(3, 3).replace(23, 1, "\x9E"), std::nullopt},
        {"webp unknown chunk", "RIFF" + le32(30) + "WEBPVP9 " + std::string(16, '\0'), std::nullopt},
        {"bmp", bmp_bytes(100, 50), ImageInfo{ImageFormat::Bmp, 100, 50}},
        {"bmp top-down", bmp_bytes(100, -50), ImageInfo{ImageFormat::Bmp, 100, 50}},
        {"bmp negative width", bmp_bytes(-100, 50), std::nullopt},
        {"bmp unknown header size", "BM" + std::string(12, '\0') + le32(41) + std::string(30, '\0'), std::nullopt},
        {"tiff little-endian", tiff_le(5, 7), ImageInfo{ImageFormat::Tiff, 5, 7}},
        {"tiff big-endian", tiff_be(800, 600), ImageInfo{ImageFormat::Tiff, 800, 600}},
        {"tiff ifd past the end", std::string("II*\0", 4) + le32(4000), std::nullopt},
        {"tiff entries cut", tiff_le(5, 7).substr(0, 24), std::nullopt},
        {"ico picks the largest", ico_bytes({{16, 16}, {0, 0}, {48, 48}}), ImageInfo{ImageFormat::Ico, 256, 256}},
        {"ico without entries", ico_bytes({}), std::nullopt},
        {"ico count past the end", std::string("\0\0\1\0\x09\0", 6) + std::string(16, '\0'), std::nullopt},
        {"svg text", "<svg xmlns='http://www.w3.org/2000/svg'/>", std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(image::sniff_image(c.bytes), c.want) << c.name;
}

TEST(Sniffer, FilesOnlyRegularAndHeadersBehindLargeMetadata) {
    auto dir = scratch("files");
    // An APP segment of 65 KB puts the frame header past the first read.
    std::string big;
    // Each round drops the two-byte start marker of a JPEG and keeps the next 60,002 bytes, the
    // padding segment with its marker. Three rounds put 180,006 bytes ahead of the real frame.
    // Should a slice reach the 1 by 1 frame behind the padding, that size would be reported and
    // the test would fail.
    for (int i = 0; i < 3; ++i) big += jpeg_bytes(1, 1, 60000).substr(2, 60000 + 2);
    std::string jpg = std::string("\xFF\xD8", 2) + big + jpeg_bytes(1234, 567).substr(2);
    write_file(dir / "big.jpg", jpg);
    EXPECT_EQ(image::read_image_info(dir / "big.jpg"), (ImageInfo{ImageFormat::Jpeg, 1234, 567}));

    write_file(dir / "text.png", "plain text");
    EXPECT_EQ(image::read_image_info(dir / "text.png"), std::nullopt);
    EXPECT_EQ(image::read_image_info(dir / "missing.png"), std::nullopt);
    EXPECT_EQ(image::read_image_info(dir), std::nullopt);
    // A FIFO with no writer must be refused at once, not waited on.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    // mkfifo is asserted because a pipe that was never created would also give nullopt, and this
    // check would then prove nothing.
    EXPECT_EQ(image::read_image_info(dir / "pipe.png"), std::nullopt);
    EXPECT_EQ(image::read_image_info("/dev/zero"), std::nullopt);
}

// Checks run in the order extension, size, content, and the first failure chooses the message.
// Accepted bytes are stored in the assets folder under a fresh name, and that path is returned.
TEST(Intake, ValidationOrderLimitsAndStoredName) {
    auto assets = scratch("assets");
    auto png = png_bytes(4, 4);
    struct Case {
        std::string ext;
        std::string bytes;
        std::optional<std::string_view> error;
    };
    // A file of exactly the maximum size, a PNG followed by zeros. It must pass while one byte
    // more fails, so the limit is inclusive.
    std::string exact(image::MAX_IMAGE_BYTES, '\0');
    exact.replace(0, png.size(), png);
    std::vector<Case> cases = {
        {"", png, image::FORMAT_MESSAGE},
        {"svg", png, image::FORMAT_MESSAGE},
        {"tiff", png, image::FORMAT_MESSAGE},
        {"svg", exact + "x", image::FORMAT_MESSAGE},  // the extension is checked before the size
        {"png", exact + "x", image::SIZE_MESSAGE},
        {"png", "not an image", image::READ_MESSAGE},
        {"png", exact, std::nullopt},
        {"JPG", png, std::nullopt},  // content need not match the extension
        {"jpeg", png, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = image::validate_image_file(c.bytes, c.ext, assets);
        if (c.error) {
            ASSERT_FALSE(got) << c.ext;
            EXPECT_EQ(got.error(), *c.error) << c.ext;
            continue;
        }
        ASSERT_TRUE(got) << c.ext << ": " << got.error();
        EXPECT_EQ(got->parent_path(), assets);
        auto name = got->filename().string();
        std::string lower = c.ext;
        for (auto& ch : lower) ch = static_cast<char>(std::tolower(ch));
        EXPECT_TRUE(name.ends_with("." + lower)) << name;
        EXPECT_EQ(name.size(), 36 + 1 + lower.size());
        // Index 14 follows two groups and two dashes, 8 + 1 + 4 + 1, and is where a UUID carries
        // its version digit.
        EXPECT_EQ(name[14], '4');  // a version 4 UUID
        EXPECT_EQ(fs::file_size(*got), c.bytes.size());
    }
    // Refused images leave nothing behind.
    std::size_t stored = std::distance(fs::directory_iterator(assets), fs::directory_iterator());
    // Three cases are accepted. Two of them have identical bytes, and each still gets a file of
    // its own.
    EXPECT_EQ(stored, 3u);
}

TEST(Intake, BlocksFromFiles) {
    auto dir = scratch("in");
    auto assets = dir / "assets";
    write_file(dir / "PHOTO.JPG", jpeg_bytes(8, 8));
    write_file(dir / "notes.", png_bytes(1, 1));
    fs::create_directories(dir / "folder.png");
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);

    auto block = image::image_block_from_file(dir / "PHOTO.JPG", assets);
    ASSERT_TRUE(block) << block.error();
    const auto& img = model::get<model::ImageBlock>(block->kind);
    EXPECT_EQ(img.source.kind, "src");
    EXPECT_TRUE(img.source.value.ends_with(".jpg"));
    EXPECT_EQ(fs::path(img.source.value).parent_path(), assets);
    EXPECT_EQ(block->align, model::Alignment::Center);
    EXPECT_NE(block->id, 0u);
    EXPECT_FALSE(img.crop || img.width || img.height || img.caption);

    // Empty extension, directory, pipe and absent file share the format message, so a caller
    // cannot tell from it that a file was missing. notes. holds real PNG bytes, so its name alone
    // causes the refusal.
    for (auto name : {"notes.", "folder.png", "pipe.png", "missing.png"}) {
        auto r = image::image_block_from_file(dir / name, assets);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), image::FORMAT_MESSAGE) << name;
    }

    // The test creates none of these files, so the split goes by extension, without regard to
    // case. Both lists keep the input order.
    std::vector<fs::path> paths = {"a/b.PNG", "c.txt", "notes.", "d.webp", "e"};
    auto parts = image::partition_image_paths(paths);
    EXPECT_EQ(parts.images, (std::vector<fs::path>{"a/b.PNG", "d.webp"}));
    EXPECT_EQ(parts.others, (std::vector<fs::path>{"c.txt", "notes.", "e"}));
}

TEST(Intake, DataUrls) {
    auto png = png_bytes(2, 2);
    struct Case {
        std::string url;
        std::optional<std::string> ext;  // none: refused
    };
    std::string b64 = "iVBORw0KGgo=";  // any well-formed base64 will do for parsing
    std::vector<Case> cases = {
        {"data:image/jpeg;base64," + b64, "jpg"},
        {"data:image/png," + b64, "png"},
        {"data:image/png;base64,  " + b64 + "\n", "png"},
        {"data:image/svg+xml;base64," + b64, "svg+xml"},
        {"data:image/png;base64", std::nullopt},
        {"data:image/png;base64,iVBORw0KGgo", std::nullopt},     // padding missing
        {"data:image/png;base64,iVBORw0K\nGgo=", std::nullopt},  // line break inside
        {"data:image/png;base64,iVBORw0KGgo==", std::nullopt},   // padding too long
        {"data:image/png;base64,iVBORw0KGg$=", std::nullopt},    // outside the alphabet
        {"data:text/plain;base64," + b64, std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = image::parse_data_url(c.url);
        ASSERT_EQ(got.has_value(), c.ext.has_value()) << c.url;
        if (got) {
            EXPECT_EQ(got->extension, *c.ext) << c.url;
            EXPECT_EQ(got->bytes, std::string("\x89PNG\r\n\x1a\n", 8)) << c.url;
        }
    }
    EXPECT_EQ(image::decode_base64_strict(""), std::string());
    // Y is 24 and Q is 16, in bits 011000 010000: the first eight give 0x61, 'a', and the four
    // left over are zero. With R, 17, the leftover is 0001, so the next check expects a refusal.
    EXPECT_EQ(image::decode_base64_strict("YQ=="), "a");
    EXPECT_EQ(image::decode_base64_strict("YR=="), std::nullopt);  // stray bits
}

// The width of 100 is a marker: it survives when the block is left alone and disappears when
// localizing puts a new payload in place.
model::Block image_with_source(std::string source) {
    model::ImageBlock img;
    img.source = {"src", std::move(source)};
    img.width = 100;
    return model::Block::of_kind(model::BlockKind{std::move(img)});
}

// Encodes three bytes at a time as four characters. Missing bytes of the last group count as zero
// and are marked with '=', so a lone 'a' gives YQ== without the stray bits that the strict decoder
// refuses.
std::string to_base64(std::string_view bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to an unsigned byte comes before the shift; where char is signed, the leading
        // 0xFF of a JPEG would otherwise spread its sign over the word.
        std::uint32_t v = static_cast<std::uint8_t>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) v |= static_cast<std::uint8_t>(bytes[i + 2]);
        out += alphabet[(v >> 18) & 63];
        out += alphabet[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    }
    return out;
}

// localize_pasted_block copies data and absolute file sources into the assets folder, leaves web,
// relative and drive-letter sources as they are, and returns false when the block is to be left
// out.
TEST(Intake, LocalizePastedBlocks) {
    auto dir = scratch("paste");
    auto assets = dir / "assets";
    write_file(dir / "outside.gif", gif_bytes(3, 3));
    std::string data = "data:image/jpeg;base64," + to_base64(jpeg_bytes(5, 5));

    struct Case {
        std::string source;
        bool kept;
        bool stored;  // the source now names a copy in the assets folder
    };
    std::vector<Case> cases = {
        {"", true, false},
        {data, true, true},
        {"data:image/svg+xml;base64," + to_base64("<svg/>"), false, false},
        {(dir / "outside.gif").string(), true, true},
        {(dir / "missing.gif").string(), false, false},
        {"https://example.com/a.png", true, false},
        {"assets/x.png", true, false},
        {"C:/pictures/x.png", true, false},
    };
    for (const auto& c : cases) {
        auto block = image_with_source(c.source);
        block.text = model::RichText::plain("caption text");
        auto id = block.id;
        bool kept = image::localize_pasted_block(block, assets);
        EXPECT_EQ(kept, c.kept) << c.source;
        if (!kept) continue;
        const auto& img = model::get<model::ImageBlock>(block.kind);
        EXPECT_EQ(block.id, id);
        EXPECT_EQ(block.text, model::RichText::plain("caption text"));
        if (c.stored) {
            EXPECT_EQ(fs::path(img.source.value).parent_path(), assets) << c.source;
            EXPECT_FALSE(img.width);  // the new block's payload replaces the old one
        } else {
            EXPECT_EQ(img.source.value, c.source);
            EXPECT_EQ(img.width, 100.0f);
        }
    }
    EXPECT_TRUE(model::get<model::ImageBlock>(image_with_source(data).kind).source.value.starts_with("data:"));

    // A table whose image cells were all left out keeps each cell with one
    // empty paragraph; a covered cell stays empty. Children are filtered too.
    model::Table table;
    // One cell holds an image whose file does not exist, the other is covered. Only the first may
    // receive the filler paragraph.
    table.rows = {{model::TableCell{model::BlockList{image_with_source("/nope/x.png")}}, model::TableCell::covered()}};
    auto tblock = model::Block::of_kind(model::BlockKind{std::move(table)});
    tblock.children.push_back(image_with_source("/nope/y.png"));
    tblock.children.push_back(model::Block::paragraph("kept"));
    ASSERT_TRUE(image::localize_pasted_block(tblock, assets));
    const auto& t = model::get<model::Table>(std::as_const(tblock).kind);
    ASSERT_EQ(t.rows[0][0].blocks.size(), 1u);
    EXPECT_EQ(t.rows[0][0].blocks[0].tag(), model::BlockTag::Paragraph);
    EXPECT_TRUE(t.rows[0][1].blocks.empty());
    ASSERT_EQ(tblock.children.size(), 1u);
    EXPECT_EQ(std::as_const(tblock).children[0].tag(), model::BlockTag::Paragraph);
}

// The names are pinned because remote_cache_path uses them as file names: a change in the hash
// would leave earlier downloads unfound.
TEST(CacheName, Vectors) {
    EXPECT_EQ(image::cache_name("abc"), "46984880e1507cc2");
    EXPECT_EQ(image::cache_name(""), "c15c636231f9c328");
    EXPECT_EQ(image::cache_name("0123456789abcdefghij"), "0dd03169a7a1b7d2");
    // Every length class gives 16 digits and distinct names.
    std::set<std::string> names;
    for (std::size_t n = 0; n < 70; ++n) {
        auto name = image::cache_name(std::string(n, 'q'));
        EXPECT_EQ(name.size(), 16u);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), 70u);
}

struct FakeWorld {
    std::set<fs::path> files;
    bool remote = false;
    std::chrono::steady_clock::time_point now{};
    int stats = 0;
    int reads = 0;

    // The callbacks that read fields capture this, so the object must outlive the ImageSources
    // built from it and must stay in place. The tests declare it first, so it is destroyed last.
    image::SourceEnv env() {
        image::SourceEnv e;
        e.exists = [this](const fs::path& p) {
            ++stats;
            return files.contains(p);
        };
        e.remote_images = [this] { return remote; };
        e.read_info = [this](const fs::path& p) -> std::optional<ImageInfo> {
            ++reads;
            if (p.filename() == "wide.png") return ImageInfo{ImageFormat::Png, 200, 100};
            return std::nullopt;
        };
        e.resolve_local = [](std::string_view s) -> std::optional<fs::path> {
            if (s.starts_with("/")) return fs::path(s);
            if (s.find('/') != std::string_view::npos && s.find(':') == std::string_view::npos)
                return "/lib" / fs::path(s);
            return std::nullopt;
        };
        e.now = [this] { return now; };
        return e;
    }
};

// Follows one web address from not downloaded through downloading, failed and retried to local.
// Each step builds on the state left before it, so the blocks cannot be reordered.
TEST(Sources, ResolutionOrder) {
    FakeWorld world;
    image::ImageSources sources("/lib/assets/remote", world.env());
    const std::string web = "https://example.com/a.png";
    auto cached = sources.remote_cache_path(web);
    EXPECT_EQ(cached, fs::path("/lib/assets/remote") / image::cache_name(web));

    world.files = {"/lib/assets/pic.png"};
    EXPECT_EQ(sources.resolve_source(""), image::ImageSource(image::source::Invalid{}));
    EXPECT_EQ(sources.resolve_source("pic.png"), image::ImageSource(image::source::Invalid{}));
    EXPECT_EQ(sources.resolve_source("HTTPS://example.com/a.png"), image::ImageSource(image::source::Invalid{}));
    EXPECT_EQ(sources.resolve_source("assets/pic.png"),
              image::ImageSource(image::source::Local{"/lib/assets/pic.png"}));
    EXPECT_EQ(sources.resolve_source("assets/gone.png"), image::ImageSource(image::source::Missing{}));

    // Fetching off: not downloaded, nothing queued; on: queued once.
    EXPECT_EQ(sources.resolve_source(web), image::ImageSource(image::source::NotDownloaded{}));
    EXPECT_TRUE(sources.downloads().empty());
    world.remote = true;
    EXPECT_EQ(sources.resolve_source(web), image::ImageSource(image::source::Downloading{}));
    EXPECT_EQ(sources.take_queued(), std::vector<std::string>{web});
    EXPECT_TRUE(sources.take_queued().empty());
    EXPECT_EQ(sources.downloads().at(web), image::WebImageState::Fetching);
    // The queue is only consulted after the preference.
    world.remote = false;
    EXPECT_EQ(sources.resolve_source(web), image::ImageSource(image::source::NotDownloaded{}));
    // A recorded failure outranks the preference: remote is still off, yet the answer is Invalid
    // and not NotDownloaded.
    sources.finish_download(web, false);
    EXPECT_EQ(sources.resolve_source(web), image::ImageSource(image::source::Invalid{}));

    // A retry forgets the failure and allows this one address while off.
    auto load = sources.load_image_source(web);
    EXPECT_TRUE(load.accepted);
    EXPECT_EQ(load.forget, cached);
    EXPECT_EQ(sources.resolve_source(web), image::ImageSource(image::source::Downloading{}));
    EXPECT_EQ(sources.resolve_source("https://example.com/other.png"),
              image::ImageSource(image::source::NotDownloaded{}));
    // Four seconds after the accepted request a repeat is turned down; six seconds after it, one
    // is accepted. The refused attempt does not restart the wait, since only two seconds have
    // passed since then.
    world.now += std::chrono::seconds(4);
    EXPECT_FALSE(sources.load_image_source(web).accepted);
    world.now += std::chrono::seconds(2);
    EXPECT_TRUE(sources.load_image_source(web).accepted);

    (void)sources.take_queued();
    sources.finish_download(web, true);
    world.files.insert(cached);
    EXPECT_EQ(sources.resolve_source(web), image::ImageSource(image::source::Local{cached}));
    EXPECT_FALSE(sources.load_image_source("bare-name").forget);
}

TEST(Sources, SizeCacheSparesTheDisk) {
    FakeWorld world;
    image::ImageSources sources("/r", world.env());
    EXPECT_EQ(sources.image_size("/lib/wide.png"), (image::Size{200, 100}));
    EXPECT_EQ(sources.image_size("/lib/wide.png"), (image::Size{200, 100}));
    EXPECT_EQ(sources.image_size("/lib/broken.png"), std::nullopt);
    EXPECT_EQ(sources.image_size("/lib/broken.png"), std::nullopt);
    // Four calls on two paths cost two reads, so a failure to measure is remembered too.
    EXPECT_EQ(world.reads, 2);
    // A measured path counts as present without a metadata query.
    world.stats = 0;
    // world.files is empty, so exists would have said no: Local can come only from the remembered
    // size.
    EXPECT_EQ(sources.resolve_source("/lib/wide.png"), image::ImageSource(image::source::Local{"/lib/wide.png"}));
    EXPECT_EQ(world.stats, 0);
    // A load request clears the entry so the file is read again.
    EXPECT_EQ(sources.load_image_source("/lib/wide.png").forget, fs::path("/lib/wide.png"));
    (void)sources.image_size("/lib/wide.png");
    EXPECT_EQ(world.reads, 3);
}

TEST(Layout, DisplaySizeAndCrop) {
    using image::Size;
    using model::CropRect;
    struct Case {
        std::string name;
        std::optional<float> sw, sh;
        std::optional<CropRect> crop;
        std::optional<Size> natural;
        float column;
        float w, h, fw, fh;
    };
    // Crop values are edges as fractions, left, top, right and bottom, not an offset with a size.
    // This one shows the left half.
    CropRect half{0, 0, 0.5f, 1};
    // Half of a 200 by 100 image is 100 by 100, so a stored width of 300 shows it at 300 by 300
    // and the full image at 600 by 300. Nothing known gives 480 by 270, which a column of 240
    // scales to 240 by 135. A column of 10 stops at the minimum width 32, with 32 * 270 / 480 = 18
    // for the height.
    std::vector<Case> cases = {
        {"stored size", 300, 200, {}, Size{10, 10}, 800, 300, 200, 300, 200},
        {"stored width keeps the natural ratio", 300, {}, {}, Size{200, 100}, 800, 300, 150, 300, 150},
        {"stored width with a crop", 300, {}, half, Size{200, 100}, 800, 300, 300, 600, 300},
        {"natural size cropped", {}, {}, half, Size{200, 100}, 800, 100, 100, 200, 100},
        {"nothing known", {}, {}, {}, {}, 800, 480, 270, 480, 270},
        {"narrowed to the column", {}, {}, {}, {}, 240, 240, 135, 240, 135},
        {"column below 32", {}, {}, {}, {}, 10, 32, 18, 32, 18},
        {"tiny image grows to 32", {}, {}, {}, Size{8, 4}, 800, 32, 16, 32, 16},
        {"zero stored height ignored", 300, 0, {}, {}, 800, 480, 270, 480, 270},
        {"invalid crop ignored", {}, {}, CropRect{0.5f, 0, 0.5f, 1}, Size{200, 100}, 800, 200, 100, 200, 100},
    };
    for (const auto& c : cases) {
        auto l = image::display_size(c.sw, c.sh, c.crop, c.natural, c.column);
        EXPECT_FLOAT_EQ(l.width, c.w) << c.name;
        EXPECT_FLOAT_EQ(l.height, c.h) << c.name;
        EXPECT_FLOAT_EQ(l.full_width, c.fw) << c.name;
        EXPECT_FLOAT_EQ(l.full_height, c.fh) << c.name;
        EXPECT_FLOAT_EQ(l.column_width, c.column) << c.name;
    }

    EXPECT_EQ(image::valid_crop_rect(std::nullopt), std::nullopt);
    EXPECT_EQ(image::valid_crop_rect(CropRect{0, 0, 1, 1}), std::nullopt);
    EXPECT_EQ(image::valid_crop_rect(CropRect{0.2f, 0.1f, 0.9f, 1}), (CropRect{0.2f, 0.1f, 0.9f, 1}));
    EXPECT_EQ(image::valid_crop_rect(CropRect{-0.1f, 0, 1, 1}), std::nullopt);
    EXPECT_EQ(image::valid_crop_rect(CropRect{0, 0.6f, 1, 0.5f}), std::nullopt);
    // NaN compares false with any number, so a check that merely looks for values out of range
    // would let it through.
    EXPECT_EQ(image::valid_crop_rect(CropRect{0, 0, std::nanf(""), 1}), std::nullopt);
}

}  // namespace
}  // namespace velto
