/*
 * Reads regular files within a byte limit, and finds an image's format and pixel size from its
 * header bytes without decoding the picture. sniff_format picks the format from the leading magic
 * bytes, sniff_image hands the same bytes to that format's parser, and the parser passes the sides
 * it found through checked, which applies the shared limits. A parser answers nullopt both for a
 * broken header and for one that is cut off, so read_image_info retries with a longer prefix until
 * it has an answer or a reason to stop.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "core/media/media.hpp"

namespace velto::media {

// The caller owns the returned descriptor and must close it; on -1 nothing is left open. The type
// is checked on the open descriptor rather than on the path, so the answer is about the very file
// that will be read, even if the path is replaced meanwhile.
int open_regular(const fs::path& path) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO's writer; the
    // fstat then refuses anything that is not a plain file.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Gives the whole rest of the file or nothing: a read error or a file above max_bytes yields
// nullopt, not a partial string. The limit is tested before the append, so with a limit of 100 a
// file of 100 bytes passes and one of 101 fails. The descriptor stays open for the caller to
// close.
std::optional<std::string> read_fd(int fd, std::uint64_t max_bytes) {
    std::string out;
    char buf[65536];
    while (true) {
        auto got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            // A signal interrupted the read before any byte arrived, so nothing was consumed and
            // the read can be repeated.
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) return out;
        if (out.size() + static_cast<std::size_t>(got) > max_bytes) return std::nullopt;
        out.append(buf, static_cast<std::size_t>(got));
    }
}

}  // namespace

std::optional<std::string> read_regular(const fs::path& path, std::uint64_t max_bytes) {
    int fd = open_regular(path);
    if (fd < 0) return std::nullopt;
    auto out = read_fd(fd, max_bytes);
    ::close(fd);
    return out;
}

// Asks about the path without opening it, following symbolic links as stat does. An empty file
// gives 0, while nullopt stands for a failed lookup or something that is not a plain file.
std::optional<std::uint64_t> regular_file_size(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::uint64_t>(st.st_size);
}
}  // namespace velto::media

namespace velto::image {
namespace {

struct Reader {
    std::string_view b;
    // Written as a subtraction so that a huge offset taken from the file cannot wrap around. With
    // 24 bytes, has(20, 4) holds and has(20, 5) does not. The number readers below do no checking,
    // so a test that covers their bytes must come first.
    bool has(std::size_t off, std::size_t n) const { return off <= b.size() && n <= b.size() - off; }
    // char may be signed: without the cast a byte of 0xFF would widen to 0xFFFFFFFF and spoil the
    // shifts below.
    std::uint8_t u8(std::size_t off) const { return static_cast<std::uint8_t>(b[off]); }
    std::uint32_t be16(std::size_t off) const { return (u8(off) << 8) | u8(off + 1); }
    std::uint32_t le16(std::size_t off) const { return u8(off) | (u8(off + 1) << 8); }
    std::uint32_t be32(std::size_t off) const { return (be16(off) << 16) | be16(off + 2); }
    std::uint32_t le32(std::size_t off) const { return le16(off) | (le16(off + 2) << 16); }
    std::uint32_t le24(std::size_t off) const { return le16(off) | (static_cast<std::uint32_t>(u8(off + 2)) << 16); }
    bool starts(std::size_t off, std::string_view s) const {
        return has(off, s.size()) && b.substr(off, s.size()) == s;
    }
};

std::optional<ImageInfo> checked(ImageFormat f, std::uint64_t w, std::uint64_t h) {
    // Holding both sides to 32 bits first keeps the product on the next line within 64 bits and
    // makes the narrowing casts exact.
    if (w == 0 || h == 0 || w > 0xFFFFFFFFu || h > 0xFFFFFFFFu) return std::nullopt;
    if (w * h > MAX_IMAGE_PIXELS) return std::nullopt;
    return ImageInfo{f, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

std::optional<ImageInfo> png(const Reader& r) {
    // The 24 bytes are the 8-byte signature, the length and name of the first chunk, and the two
    // big-endian sides at 16 and 20.
    if (!r.has(0, 24) || r.be32(8) != 13 || !r.starts(12, "IHDR")) return std::nullopt;
    std::uint32_t w = r.be32(16), h = r.be32(20);
    // The format caps each side at 2^31 - 1.
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) return std::nullopt;
    return checked(ImageFormat::Png, w, h);
}

// Walks the marker segments after the two-byte start marker until a frame header gives the size. A
// segment's length counts its own two bytes: with FF E0 at 2 and a length of 16 at 4, the next
// marker is looked for at 20. pos may land beyond the data; the test at the top of the loop then
// ends the walk.
std::optional<ImageInfo> jpeg(const Reader& r) {
    std::size_t pos = 2;
    while (true) {
        if (!r.has(pos, 2)) return std::nullopt;
        if (r.u8(pos) != 0xFF) return std::nullopt;
        std::uint8_t marker = r.u8(pos + 1);
        if (marker == 0xFF) {  // fill byte
            ++pos;
            continue;
        }
        pos += 2;
        // These markers stand alone, with no length field behind them.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return std::nullopt;
        if (!r.has(pos, 2)) return std::nullopt;
        std::uint32_t len = r.be16(pos);
        if (len < 2) return std::nullopt;
        // C4, C8 and CC lie inside the range of the frame headers but are not frame headers, so
        // their bytes hold no size.
        bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof) {
            if (len < 8 || !r.has(pos, 8)) return std::nullopt;
            // Height comes before width: two bytes of length and one of precision, then the height
            // at 3 and the width at 5.
            return checked(ImageFormat::Jpeg, r.be16(pos + 5), r.be16(pos + 3));
        }
        pos += len;
    }
}

std::optional<ImageInfo> gif(const Reader& r) {
    if (!r.has(0, 10)) return std::nullopt;
    return checked(ImageFormat::Gif, r.le16(6), r.le16(8));
}

// The name of the first chunk, at 12, decides the layout; its payload starts at 20. Plain VP8
// keeps each side in the low 14 bits of a 16-bit field, while VP8L and VP8X store the side minus
// one, so a stored 639 means 640.
std::optional<ImageInfo> webp(const Reader& r) {
    if (r.starts(12, "VP8 ")) {
        if (!r.has(20, 10) || r.u8(23) != 0x9D || r.u8(24) != 0x01 || r.u8(25) != 0x2A) return std::nullopt;
        return checked(ImageFormat::Webp, r.le16(26) & 0x3FFF, r.le16(28) & 0x3FFF);
    }
    if (r.starts(12, "VP8L")) {
        if (!r.has(20, 5) || r.u8(20) != 0x2F) return std::nullopt;
        std::uint32_t bits = r.le32(21);
        return checked(ImageFormat::Webp, (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (r.starts(12, "VP8X")) {
        if (!r.has(24, 6)) return std::nullopt;
        return checked(ImageFormat::Webp, std::uint64_t{r.le24(24)} + 1, std::uint64_t{r.le24(27)} + 1);
    }
    return std::nullopt;
}

std::optional<ImageInfo> bmp(const Reader& r) {
    if (!r.has(14, 4)) return std::nullopt;
    std::uint32_t header = r.le32(14);
    if (header == 12) {
        if (!r.has(18, 4)) return std::nullopt;
        return checked(ImageFormat::Bmp, r.le16(18), r.le16(20));
    }
    static constexpr std::uint32_t sizes[] = {16, 40, 52, 56, 64, 108, 124};
    if (std::ranges::find(sizes, header) == std::end(sizes) || !r.has(18, 8)) return std::nullopt;
    auto w = static_cast<std::int32_t>(r.le32(18));
    auto h = static_cast<std::int32_t>(r.le32(22));
    // A negative height marks a top-down picture; a negative width is forged.
    if (w <= 0 || h == 0 || h == INT32_MIN) return std::nullopt;
    return checked(ImageFormat::Bmp, static_cast<std::uint64_t>(w), static_cast<std::uint64_t>(h < 0 ? -h : h));
}

std::optional<ImageInfo> tiff(const Reader& r) {
    bool le = r.u8(0) == 'I';
    auto u16 = [&](std::size_t o) { return le ? r.le16(o) : r.be16(o); };
    auto u32 = [&](std::size_t o) { return le ? r.le32(o) : r.be32(o); };
    if (!r.has(4, 4)) return std::nullopt;
    std::size_t ifd = u32(4);
    if (!r.has(ifd, 2)) return std::nullopt;
    std::uint32_t count = u16(ifd);
    std::optional<std::uint64_t> w, h;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Entries are 12 bytes behind a 2-byte count: with the directory at 8, entry 2 starts at 8
        // + 2 + 24 = 34.
        std::size_t e = ifd + 2 + std::size_t{i} * 12;
        if (!r.has(e, 12)) return std::nullopt;
        std::uint32_t tag = u16(e), type = u16(e + 2);
        if (tag != 256 && tag != 257) continue;
        std::uint64_t value;
        // A 16-bit value fills the first two bytes of the four-byte field in either byte order, so
        // it must not be read as a 32-bit number.
        if (type == 3) value = u16(e + 8);
        else if (type == 4) value = u32(e + 8);
        else return std::nullopt;
        (tag == 256 ? w : h) = value;
        if (w && h) return checked(ImageFormat::Tiff, *w, *h);
    }
    return std::nullopt;
}

std::optional<ImageInfo> ico(const Reader& r) {
    if (!r.has(0, 6) || r.le16(2) != 1) return std::nullopt;
    std::uint32_t count = r.le16(4);
    if (count == 0 || !r.has(6, std::size_t{count} * 16)) return std::nullopt;
    // The largest entry is the one a decoder would show.
    std::uint64_t bw = 0, bh = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t e = 6 + std::size_t{i} * 16;
        // A side is stored in one byte, where 0 stands for 256. Among entries of equal area the
        // first one is kept.
        std::uint64_t w = r.u8(e) == 0 ? 256 : r.u8(e);
        std::uint64_t h = r.u8(e + 1) == 0 ? 256 : r.u8(e + 1);
        if (w * h > bw * bh) bw = w, bh = h;
    }
    return checked(ImageFormat::Ico, bw, bh);
}

std::optional<ImageFormat> sniff_format(std::string_view bytes) {
    Reader r{bytes};
    if (r.starts(0, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
    if (r.starts(0, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
    if (r.starts(0, "GIF87a") || r.starts(0, "GIF89a")) return ImageFormat::Gif;
    if (r.starts(0, "RIFF") && r.starts(8, "WEBP")) return ImageFormat::Webp;
    if (r.starts(0, "BM")) return ImageFormat::Bmp;
    // The length is given because these magics contain a zero byte, at which a plain literal would
    // be cut short.
    if (r.starts(0, std::string_view("II*\0", 4)) || r.starts(0, std::string_view("MM\0*", 4)))
        return ImageFormat::Tiff;
    if (r.starts(0, std::string_view("\0\0\1\0", 4))) return ImageFormat::Ico;
    return std::nullopt;
}

}  // namespace

std::optional<ImageInfo> sniff_image(std::string_view bytes) {
    Reader r{bytes};
    auto format = sniff_format(bytes);
    if (!format) return std::nullopt;
    switch (*format) {
    case ImageFormat::Png: return png(r);
    case ImageFormat::Jpeg: return jpeg(r);
    case ImageFormat::Gif: return gif(r);
    case ImageFormat::Webp: return webp(r);
    case ImageFormat::Bmp: return bmp(r);
    case ImageFormat::Tiff: return tiff(r);
    case ImageFormat::Ico: return ico(r);
    }
    return std::nullopt;
}

std::optional<ImageInfo> read_image_info(const fs::path& path) {
    int fd = media::open_regular(path);
    if (fd < 0) return std::nullopt;
    // Most headers sit in the first few kilobytes; JPEG and TIFF may put
    // theirs behind large metadata, so the window grows up to the intake limit.
    std::string bytes;
    std::size_t want = 64 * 1024;
    std::optional<ImageInfo> info;
    while (true) {
        std::size_t old = bytes.size();
        bytes.resize(want);
        std::size_t filled = old;
        while (filled < want) {
            // Reading at the offset already filled adds just the new part of the window; the
            // earlier bytes are kept.
            auto got = ::pread(fd, bytes.data() + filled, want - filled, static_cast<off_t>(filled));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
        }
        bytes.resize(filled);
        info = sniff_image(bytes);
        // Stops on an answer, at the end of the file (the window was not filled), at the limit, or
        // when the magic is unknown, since more bytes cannot change the first ones.
        if (info || filled < want || want >= MAX_IMAGE_BYTES || !sniff_format(bytes)) break;
        want = std::min<std::size_t>(want * 8, MAX_IMAGE_BYTES);
    }
    ::close(fd);
    return info;
}

}  // namespace velto::image
