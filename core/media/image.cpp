/*
 * Stores pictures in the library, resolves image source texts to files, fetches web pictures and
 * works out display sizes. Bytes, files and pasted data URLs all pass through validate_image_file,
 * which writes a checked copy under a new name. For web addresses, resolve_source queues,
 * take_queued hands the queue out, WebDownloads fetches, and finish_download reports back. The two
 * sides meet only at the cache file, so a download must be written to remote_cache_path of its
 * address to be found. ImageSources has no lock and belongs to one thread, while WebDownloads
 * guards its shared state with a mutex.
 */
#include <sodium.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <bit>
#include <fmt/format.h>

#include "core/media/media.hpp"
#include "core/settings/settings.hpp"
#include "core/store/documents.hpp"
#include "core/store/files.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::image {
namespace {

using utf8::ascii_lower;

std::string_view trim_ws(std::string_view s) {
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && ws(s.front())) s.remove_prefix(1);
    while (!s.empty() && ws(s.back())) s.remove_suffix(1);
    return s;
}

model::Block new_image_block(const fs::path& stored) {
    model::ImageBlock img;
    img.source = model::MediaSource{"src", utf8::repair(stored.native())};
    auto block = model::Block::of_kind(model::BlockKind{std::move(img)});
    // localize_pasted_block takes over only the kind of this block, so the centring reaches
    // directly inserted pictures and a pasted block keeps its own alignment.
    block.align = model::Alignment::Center;
    return block;
}

}  // namespace

// Expects the extension without its dot, in any letter case: "PNG" matches, ".png" and an empty
// text do not.
bool is_image_extension(std::string_view extension) {
    auto lower = ascii_lower(extension);
    return std::ranges::find(IMAGE_EXTENSIONS, std::string_view(lower)) != std::end(IMAGE_EXTENSIONS);
}

// The checks run before anything touches the disk, so a refused picture leaves no file or folder
// behind. A size of exactly MAX_IMAGE_BYTES still passes. The stored name keeps the given
// extension in lower case; the format found by sniffing is not compared with it.
std::expected<fs::path, std::string> validate_image_file(std::string_view bytes, std::string_view extension,
                                                         const fs::path& assets) {
    auto ext = ascii_lower(extension);
    if (!is_image_extension(ext)) return std::unexpected(std::string(FORMAT_MESSAGE));
    if (bytes.size() > MAX_IMAGE_BYTES) return std::unexpected(std::string(SIZE_MESSAGE));
    if (!sniff_image(bytes)) return std::unexpected(std::string(READ_MESSAGE));
    std::error_code ec;
    // The error code is not looked at here: if the folder could not be made, the write below fails
    // and reports it.
    fs::create_directories(assets, ec);
    auto path = assets / fmt::format("{}.{}", store::new_document_id(), ext);
    if (!store::write_atomic(path, bytes)) return std::unexpected(std::string(READ_MESSAGE));
    return path;
}

std::expected<fs::path, std::string> validate_image_file(std::string_view bytes, std::string_view extension) {
    return validate_image_file(bytes, extension, store::assets_dir());
}

std::expected<model::Block, std::string> image_block_from_bytes(std::string_view bytes, std::string_view extension,
                                                                const fs::path& assets) {
    auto stored = validate_image_file(bytes, extension, assets);
    if (!stored) return std::unexpected(stored.error());
    return new_image_block(*stored);
}

std::expected<model::Block, std::string> image_block_from_bytes(std::string_view bytes, std::string_view extension) {
    return image_block_from_bytes(bytes, extension, store::assets_dir());
}

// Anything but a regular file gets the format message, the same as an unknown extension. The size
// is checked first from the file's metadata, so a huge file is refused without being read.
std::expected<model::Block, std::string> image_block_from_file(const fs::path& path, const fs::path& assets) {
    auto lower = ascii_lower(file::extension_of(path.native()).value_or(""));
    auto size = media::regular_file_size(path);
    if (!size || !is_image_extension(lower)) return std::unexpected(std::string(FORMAT_MESSAGE));
    if (*size > MAX_IMAGE_BYTES) return std::unexpected(std::string(SIZE_MESSAGE));
    // Read one byte past the limit so a file that grew since is still refused.
    auto bytes = media::read_regular(path, MAX_IMAGE_BYTES + 1);
    // A file that has grown to exactly one byte over the limit is read and then gets the size
    // message from validate_image_file; one that has grown further fails here with the read
    // message.
    if (!bytes) return std::unexpected(std::string(READ_MESSAGE));
    return image_block_from_bytes(*bytes, lower, assets);
}

std::expected<model::Block, std::string> image_block_from_file(const fs::path& path) {
    return image_block_from_file(path, store::assets_dir());
}

PathPartition partition_image_paths(std::span<const fs::path> paths) {
    PathPartition out;
    for (const auto& p : paths) {
        // A name without an extension counts as an empty one, which is not in the list, so it
        // lands in others. Both lists keep the input order.
        bool image = is_image_extension(file::extension_of(p.native()).value_or(""));
        (image ? out.images : out.others).push_back(p);
    }
    return out;
}

std::optional<std::string> decode_base64_strict(std::string_view text) {
    // Room for the decoded bytes even when the length is no multiple of four: 7 characters give 1
    // * 3 + 3 = 6 bytes, enough for the 5 they can hold.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t len = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &len, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Given an end pointer, libsodium reports success even when it stops early, so trailing
    // characters show up only in this comparison. With no ignore set, a line break inside the text
    // also stops it.
    if (end != text.data() + text.size()) return std::nullopt;
    out.resize(len);
    return out;
}

std::optional<DataUrl> parse_data_url(std::string_view source) {
    constexpr std::string_view prefix = "data:image/";
    if (!source.starts_with(prefix)) return std::nullopt;
    auto rest = source.substr(prefix.size());
    auto comma = rest.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    auto head = rest.substr(0, comma);
    // For "png;base64" this is "png". Without a semicolon find gives npos, and substr then takes
    // the whole head.
    auto type = head.substr(0, head.find(';'));
    std::string ext;
    for (std::size_t i = 0; i < type.size();) {
        // Other types pass through unchanged and are judged later: "svg+xml" is returned as the
        // extension and refused by validate_image_file.
        if (type.substr(i).starts_with("jpeg")) {
            ext += "jpg";
            i += 4;
        } else {
            ext += type[i++];
        }
    }
    auto text = trim_ws(rest.substr(comma + 1));
    // A pasted text far past the intake limit is not worth decoding.
    if (text.size() / 4 * 3 > MAX_IMAGE_BYTES + 3) return std::nullopt;
    auto bytes = decode_base64_strict(text);
    if (!bytes) return std::nullopt;
    return DataUrl{std::move(ext), std::move(*bytes)};
}

// Works in mutual recursion with localize_pasted_block, so pictures nested in children or table
// cells are handled too. The surviving blocks keep their order.
void localize_pasted_blocks(model::BlockList& blocks, const fs::path& assets, std::vector<DroppedImage>* dropped) {
    model::BlockList kept;
    kept.reserve(blocks.size());
    for (auto& block : blocks) {
        if (localize_pasted_block(block, assets, dropped)) kept.push_back(std::move(block));
    }
    blocks = std::move(kept);
}

namespace {

// Why a picture that could be read was not stored: a pictures folder that
// cannot take files says so (a file in its place, no room), else the
// intake's own message stands.
std::string drop_reason(std::string_view error, const fs::path& assets) {
    // Format and size errors do not concern the folder. Only the read message is shared with a
    // failed write, so only then is the folder examined.
    if (error != READ_MESSAGE) return std::string(error);
    struct stat st {};
    if (::stat(assets.c_str(), &st) != 0) return store::io_error("无法创建", assets, errno).message;
    if (!S_ISDIR(st.st_mode)) return store::io_error("无法创建", assets, ENOTDIR).message;
    return std::string(error);
}

// How a dropped picture is named: its file name, or the start of an
// embedded source.
std::string dropped_name(std::string_view source) {
    // An embedded source is cut to 24 bytes: with "data:image/png;base64," taking 22, two
    // characters of the data remain. "/home/a/cat.png" becomes "cat.png".
    if (source.starts_with("data:")) {
        constexpr std::size_t SHOWN = 24;
        return source.size() > SHOWN ? std::string(source.substr(0, SHOWN)) + "…" : std::string(source);
    }
    return fs::path(source).filename().string();
}

}  // namespace

bool localize_pasted_block(model::Block& block, const fs::path& assets, std::vector<DroppedImage>* dropped) {
    if (!block.children.empty()) localize_pasted_blocks(block.children, assets, dropped);
    if (auto* table = model::get_if<model::Table>(&block.kind)) {
        for (auto& row : table->rows) {
            for (auto& cell : row) {
                localize_pasted_blocks(cell.blocks, assets, dropped);
                // A cell whose only content was a dropped picture gets an empty paragraph, so it
                // still holds a block. Cells with colspan 0 are left empty.
                if (cell.blocks.empty() && cell.colspan != 0) cell.blocks.push_back(model::Block::paragraph(""));
            }
        }
        return true;
    }
    auto* img = model::get_if<model::ImageBlock>(&block.kind);
    if (img == nullptr) return true;
    const std::string& s = img->source.value;
    if (s.empty()) return true;
    // Starts out as a failure, so a data URL that cannot be parsed is reported with the read
    // message.
    std::expected<model::Block, std::string> made = std::unexpected(std::string(READ_MESSAGE));
    if (s.starts_with("data:image/")) {
        if (auto data = parse_data_url(s)) made = image_block_from_bytes(data->bytes, data->extension, assets);
    } else if (s.starts_with("/")) {
        made = image_block_from_file(fs::path(s), assets);
    } else {
        // Web addresses, relative paths and other kinds of source stay as they are.
        return true;
    }
    if (!made) {
        if (dropped) dropped->push_back({dropped_name(s), drop_reason(made.error(), assets)});
        return false;
    }
    block.kind = std::move(made->kind);
    return true;
}

bool localize_pasted_block(model::Block& block) { return localize_pasted_block(block, store::assets_dir()); }

// ---- sources ----

bool is_web_address(std::string_view source) { return source.starts_with("http://") || source.starts_with("https://"); }

namespace {

// Builds the value byte by byte, lowest first, so the result does not depend on the machine's byte
// order: 01 02 followed by zeros gives 0x0201.
std::uint64_t le64(const unsigned char* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}
std::uint64_t le32(const unsigned char* p) {
    return std::uint64_t{p[0]} | (std::uint64_t{p[1]} << 8) | (std::uint64_t{p[2]} << 16) | (std::uint64_t{p[3]} << 24);
}
// Multiplies to 128 bits and folds the high half into the low one, so bits that overflow 64 still
// count: 2^63 times 4 is 2^65, which folds to 2.
std::uint64_t mix(std::uint64_t x, std::uint64_t y) {
    auto full = static_cast<unsigned __int128>(x) * y;
    return static_cast<std::uint64_t>(full) ^ static_cast<std::uint64_t>(full >> 64);
}

}  // namespace

// The result names files on disk, so any change to the constants, the read order or the arithmetic
// makes pictures already cached under the old names unfindable.
std::uint64_t cache_name_hash(std::string_view bytes) {
    constexpr std::uint64_t P = 0xA4093822299F31D0ull, K = 0xF1357AEA2E62A9C5ull;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::uint64_t s0 = 0x243F6A8885A308D3ull, s1 = 0x13198A2E03707344ull;
    if (n <= 16) {
        // The two reads may overlap, which covers every length without a byte loop: for 10 bytes
        // they take 0 to 7 and 2 to 9.
        if (n >= 8) {
            s0 ^= le64(b);
            s1 ^= le64(b + n - 8);
        } else if (n >= 4) {
            s0 ^= le32(b);
            s1 ^= le32(b + n - 4);
        } else if (n >= 1) {
            s0 ^= b[0];
            s1 ^= (std::uint64_t{b[n - 1]} << 8) | b[n / 2];
        }
    } else {
        // Stops short of the end so that the last 16 bytes are left to the two reads below. With
        // 20 bytes the loop takes 0 to 15 and the tail 4 to 19; with 32 bytes nothing overlaps.
        for (std::size_t off = 0; off < n - 16; off += 16) {
            std::uint64_t t = mix(s0 ^ le64(b + off), P ^ le64(b + off + 8));
            s0 = s1;
            s1 = t;
        }
        s0 ^= le64(b + n - 16);
        s1 ^= le64(b + n - 8);
    }
    // The length tells apart inputs that leave the same state: "a" and "aa" give equal s0 and s1.
    std::uint64_t h = mix(s0, s1) ^ n;
    return std::rotl((h * K + 0xFF) * K, 26);
}

// Zero padding keeps the name at 16 digits: a hash of 0x1f becomes "000000000000001f".
std::string cache_name(std::string_view address) { return fmt::format("{:016x}", cache_name_hash(address)); }

// stat follows links, so a dangling link counts as absent, while a directory counts as present.
bool metadata_readable(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool remote_images_enabled() { return settings::preferences_get().remote_images; }

std::optional<fs::path> resolve_local(std::string_view source) { return store::resolve_local_path(source); }

ImageSources ImageSources::for_library() { return ImageSources(store::assets_dir() / "remote", SourceEnv{}); }

ImageSources::ImageSources(fs::path remote_dir, SourceEnv env)
    : remote_dir_(std::move(remote_dir)), env_(std::move(env)) {}

// Const to callers, yet it fills the mutable remote_paths_, so each address is hashed only once.
// This is one reason the object must stay on one thread.
fs::path ImageSources::remote_cache_path(std::string_view address) const {
    auto it = remote_paths_.find(address);
    if (it == remote_paths_.end()) it = remote_paths_.emplace(address, remote_dir_ / cache_name(address)).first;
    return it->second;
}

// A measured path is taken as present without asking the file system again, even if its measuring
// failed. A file deleted later therefore stays Local until load_image_source drops its size entry.
bool ImageSources::known_or_present(const fs::path& path) const {
    return size_cache_.contains(path.native()) || env_.exists(path);
}

ImageSource ImageSources::resolve_source(std::string_view s) {
    if (is_web_address(s)) {
        auto it = downloads_.find(s);
        // A failed address stays Invalid, with no look at the cache and no new fetch, until
        // load_image_source removes the entry.
        if (it != downloads_.end() && it->second == WebImageState::Failed) return source::Invalid{};
        auto cached = remote_cache_path(s);
        if (known_or_present(cached)) return source::Local{std::move(cached)};
        if (env_.remote_images() || load_requests_.contains(s)) {
            // Only an address without an entry is queued, so repeated calls during a fetch do not
            // put it back in the queue.
            if (it == downloads_.end()) downloads_.emplace(std::string(s), WebImageState::Queued);
            return source::Downloading{};
        }
        return source::NotDownloaded{};
    }
    auto path = env_.resolve_local(s);
    if (!path) return source::Invalid{};
    if (known_or_present(*path)) return source::Local{std::move(*path)};
    return source::Missing{};
}

// Failures are remembered as well, so an unreadable file is not read again on each call.
std::optional<Size> ImageSources::image_size(const fs::path& path) {
    if (auto it = size_cache_.find(path.native()); it != size_cache_.end()) return it->second;
    std::optional<Size> size;
    if (auto info = env_.read_info(path))
        size = Size{static_cast<float>(info->width), static_cast<float>(info->height)};
    size_cache_.emplace(path.native(), size);
    return size;
}

// Clears what is remembered about a source so that the next resolve_source starts afresh. The
// recorded request also lets a web address load while remote images are switched off, for as long
// as this object lives.
ImageSources::LoadOutcome ImageSources::load_image_source(std::string_view s) {
    auto now = env_.now();
    auto it = load_requests_.find(s);
    // An ignored request returns before the time is updated, so repeated clicks do not extend the
    // five seconds.
    if (it != load_requests_.end() && now - it->second < std::chrono::seconds(5)) return {};
    load_requests_.insert_or_assign(std::string(s), now);
    if (auto d = downloads_.find(s); d != downloads_.end()) downloads_.erase(d);
    std::optional<fs::path> path = is_web_address(s) ? std::optional(remote_cache_path(s)) : env_.resolve_local(s);
    if (path) size_cache_.erase(path->native());
    return {true, std::move(path)};
}

// Changing the state while collecting means an address is handed out once per queuing. The caller
// should answer each with finish_download, or it stays Downloading.
std::vector<std::string> ImageSources::take_queued() {
    std::vector<std::string> out;
    for (auto& [address, state] : downloads_) {
        if (state != WebImageState::Queued) continue;
        state = WebImageState::Fetching;
        out.push_back(address);
    }
    return out;
}

// Success just removes the entry, and resolve_source then finds the cached file. A failure is
// recorded even without an entry, as a load request may have removed it during the fetch.
void ImageSources::finish_download(std::string_view address, bool ok) {
    auto it = downloads_.find(address);
    if (ok) {
        if (it != downloads_.end()) downloads_.erase(it);
    } else if (it != downloads_.end()) {
        it->second = WebImageState::Failed;
    } else {
        downloads_.emplace(std::string(address), WebImageState::Failed);
    }
}

// ---- downloads ----

std::vector<std::string> curl_arguments(const DownloadContext& ctx, const fs::path& part, std::string_view address) {
    // -f turns HTTP errors into a failing exit code, and --globoff keeps brackets and braces in an
    // address literal. Since -L follows redirects, --proto-redir holds them to the same two
    // protocols.
    return {ctx.curl,      "-fsSL",       "--max-time",        "60",          "--globoff",
            "--proto",     "=http,https", "--proto-redir",     "=http,https", "-o",
            part.string(), "--url",       std::string(address)};
}

bool WebDownloads::download_web_image(const DownloadContext& ctx, std::string_view address, const fs::path& dest) {
    std::unique_lock lock(mutex_);
    // A second view asking for the same address waits for the first fetch
    // and then takes its result from the cache.
    changed_.wait(lock, [&] { return !in_flight_.contains(address); });
    // If the first fetch failed there is no file, and the waiting caller goes on to try for
    // itself.
    if (media::regular_file_size(dest)) return true;
    // The address is claimed before waiting for a free slot, because that wait releases the mutex
    // and another caller could otherwise start the same fetch.
    in_flight_.emplace(address);
    changed_.wait(lock, [&] { return running_ < limit_; });
    ++running_;
    lock.unlock();

    std::error_code ec;
    fs::create_directories(dest.parent_path(), ec);
    // A name of its own per job, so two processes never write one file.
    auto part = dest;
    part += fmt::format(".{}.part", store::new_document_id().substr(0, 8));
    bool ok = false;
    // Program arguments end at the first NUL, so such an address would reach curl cut short. It
    // counts as failed instead.
    if (address.find('\0') == std::string_view::npos) {
        auto ran = ctx.run(curl_arguments(ctx, part, address), 64 * 1024);
        // A web page served in place of a picture also ends with exit code 0, so the header is
        // checked before the file gets its final name. The rename stays within one folder, so a
        // reader never sees a half-written dest.
        if (ran && ran->exit_code == 0 && read_image_info(part)) {
            fs::rename(part, dest, ec);
            ok = !ec;
        }
    }
    if (!ok) fs::remove(part, ec);

    lock.lock();
    in_flight_.erase(in_flight_.find(address));
    --running_;
    // Callers waiting for an address and callers waiting for a slot share this condition, so
    // waking just one could pick a waiter that cannot go on.
    changed_.notify_all();
    return ok;
}

WebDownloads& web_downloads() {
    // One shared instance makes the limit of four hold for all callers of the free function below.
    static WebDownloads downloads(4);
    return downloads;
}

bool download_web_image(std::string_view address, const fs::path& dest) {
    static const DownloadContext ctx;
    return web_downloads().download_web_image(ctx, address, dest);
}

// ---- layout ----

std::optional<model::CropRect> valid_crop_rect(const std::optional<model::CropRect>& crop) {
    if (!crop) return std::nullopt;
    const auto& c = *crop;
    // NaN fails both comparisons and is rejected along with values outside 0 to 1.
    auto unit = [](float v) { return v >= 0.0f && v <= 1.0f; };
    if (!unit(c.left) || !unit(c.top) || !unit(c.right) || !unit(c.bottom)) return std::nullopt;
    if (!(c.left < c.right) || !(c.top < c.bottom)) return std::nullopt;
    // The full rectangle crops nothing, so it is reported as no crop.
    if (c == model::CropRect{0, 0, 1, 1}) return std::nullopt;
    return c;
}

// The size comes from both stored sides, else from the stored width and the natural proportions,
// else from the natural size, else from 480 by 270. The result is then fitted to the column.
ImageLayout display_size(std::optional<float> stored_width, std::optional<float> stored_height,
                         const std::optional<model::CropRect>& crop, std::optional<Size> natural, float column_width) {
    ImageLayout out;
    out.crop = valid_crop_rect(crop).value_or(model::CropRect{0, 0, 1, 1});
    float cw = out.crop.right - out.crop.left;
    float ch = out.crop.bottom - out.crop.top;
    float w = 480, h = 270;
    bool sw = stored_width && *stored_width > 0;
    if (sw && stored_height && *stored_height > 0) {
        w = *stored_width;
        h = *stored_height;
    } else if (sw && natural && natural->width > 0) {
        w = *stored_width;
        // Keeps the proportions of the cropped part: width 300 for a 1200 by 800 picture gives
        // 200, and 400 if the crop keeps only half the width.
        h = *stored_width * natural->height * ch / (natural->width * cw);
    } else if (natural && natural->width > 0 && natural->height > 0) {
        w = natural->width * cw;
        h = natural->height * ch;
    }
    // The lower bound of 32 also applies to the column, so a very narrow column gives 32 rather
    // than its own width. The height follows in proportion: 300 by 200 in a column of 240 becomes
    // 240 by 160.
    out.width = std::min(std::max(w, 32.0f), std::max(column_width, 32.0f));
    out.height = h * out.width / w;
    // The size of the whole picture at this scale: 300 wide showing half the width means 600 in
    // full. valid_crop_rect guarantees left < right and top < bottom, so neither divisor is zero.
    out.full_width = out.width / cw;
    out.full_height = out.height / ch;
    out.column_width = column_width;
    return out;
}

}  // namespace velto::image
