#pragma once
// Images and attachments without any UI: what a file is, where an image
// source points, how it gets into the library, and the caches behind them.
// Views own the per-editor records below and call these from the UI thread;
// the blocking functions are meant for background jobs.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "core/model/model.hpp"
#include "core/update/update.hpp"

namespace velto::media {

namespace fs = std::filesystem;

// Opens a path for reading only when it names a regular file, without ever
// blocking on a FIFO or a device. The result is a file descriptor, or -1.
int open_regular(const fs::path& path);

// Reads a regular file whole; none for anything else, or when it is larger
// than max_bytes.
std::optional<std::string> read_regular(const fs::path& path, std::uint64_t max_bytes);

// Whether the path names a regular file (links followed), and its size.
std::optional<std::uint64_t> regular_file_size(const fs::path& path);

}  // namespace velto::media

namespace velto::image {

namespace fs = std::filesystem;

// ---- header sniffing ----

enum class ImageFormat : std::uint8_t { Png, Jpeg, Gif, Webp, Bmp, Tiff, Ico };

struct ImageInfo {
    ImageFormat format = ImageFormat::Png;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(const ImageInfo&) const = default;
};

// Larger pictures are refused before anyone decodes them: 512 MiB as RGBA.
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 134'217'728;

// Format from the first bytes (never the extension), size from the header;
// none when the header is truncated, forged, empty or too large.
std::optional<ImageInfo> sniff_image(std::string_view bytes);

// The same for a regular file, reading only as much as the header needs.
std::optional<ImageInfo> read_image_info(const fs::path& path);

// ---- intake ----

inline constexpr std::uint64_t MAX_IMAGE_BYTES = 20'971'520;
inline constexpr std::string_view IMAGE_EXTENSIONS[] = {"jpg", "png", "gif", "bmp", "jpeg", "webp"};

inline constexpr std::string_view FORMAT_MESSAGE = "图片格式仅支持 jpeg、jpg、png、gif、webp、bmp";
inline constexpr std::string_view SIZE_MESSAGE = "上传图片大小不能超过 20 MB";
inline constexpr std::string_view READ_MESSAGE = "识别图片宽高失败";

bool is_image_extension(std::string_view extension);

// Checks the bytes and stores them under a fresh name in the assets folder;
// gives the stored path or the message to show.
std::expected<fs::path, std::string> validate_image_file(std::string_view bytes, std::string_view extension,
                                                         const fs::path& assets);
std::expected<fs::path, std::string> validate_image_file(std::string_view bytes, std::string_view extension);

std::expected<model::Block, std::string> image_block_from_bytes(std::string_view bytes, std::string_view extension,
                                                                const fs::path& assets);
std::expected<model::Block, std::string> image_block_from_bytes(std::string_view bytes, std::string_view extension);
std::expected<model::Block, std::string> image_block_from_file(const fs::path& path, const fs::path& assets);
std::expected<model::Block, std::string> image_block_from_file(const fs::path& path);

struct PathPartition {
    std::vector<fs::path> images;
    std::vector<fs::path> others;
};
PathPartition partition_image_paths(std::span<const fs::path> paths);

// Standard base64 with required padding and nothing else in the text.
std::optional<std::string> decode_base64_strict(std::string_view text);

// A "data:image/..." source split into its extension ("jpeg" read as "jpg")
// and its decoded bytes; none when it is not a well-formed one, or its
// text alone is far past MAX_IMAGE_BYTES.
struct DataUrl {
    std::string extension;
    std::string bytes;
};
std::optional<DataUrl> parse_data_url(std::string_view source);

// A picture the fix-up could not bring into the library: its file name (or
// the start of an embedded source) and why.
struct DroppedImage {
    std::string name;
    std::string reason;

    bool operator==(const DroppedImage&) const = default;
};

// The fix-up of pasted and imported blocks: stores embedded and absolute
// images in the library. False means the block is to be left out; with
// `dropped`, each picture left out is told there.
bool localize_pasted_block(model::Block& block, const fs::path& assets, std::vector<DroppedImage>* dropped = nullptr);
bool localize_pasted_block(model::Block& block);
// Applies the fix-up to a list, dropping the blocks it leaves out.
void localize_pasted_blocks(model::BlockList& blocks, const fs::path& assets,
                            std::vector<DroppedImage>* dropped = nullptr);

// ---- sources ----

struct Size {
    float width = 0;
    float height = 0;
    bool operator==(const Size&) const = default;
};

namespace source {
struct Local {
    fs::path path;
    bool operator==(const Local&) const = default;
};
struct Missing {
    bool operator==(const Missing&) const = default;
};
struct Downloading {
    bool operator==(const Downloading&) const = default;
};
struct Invalid {
    bool operator==(const Invalid&) const = default;
};
struct NotDownloaded {
    bool operator==(const NotDownloaded&) const = default;
};
}  // namespace source

using ImageSource =
    std::variant<source::Local, source::Missing, source::Downloading, source::Invalid, source::NotDownloaded>;
inline std::uint8_t tag(const ImageSource& s) { return static_cast<std::uint8_t>(s.index()); }

enum class WebImageState : std::uint8_t { Queued = 0, Fetching = 1, Failed = 2 };

bool is_web_address(std::string_view source);

// The 64-bit name hash of the web-image cache, and its 16-digit text.
std::uint64_t cache_name_hash(std::string_view bytes);
std::string cache_name(std::string_view address);

// The real file system, preferences and library behind the source rules.
bool metadata_readable(const fs::path& path);
bool remote_images_enabled();
std::optional<fs::path> resolve_local(std::string_view source);

// What the outside world looks like to the source rules; tests swap parts.
struct SourceEnv {
    std::function<bool(const fs::path&)> exists = metadata_readable;
    std::function<bool()> remote_images = remote_images_enabled;
    std::function<std::optional<ImageInfo>(const fs::path&)> read_info = read_image_info;
    std::function<std::optional<fs::path>(std::string_view)> resolve_local = image::resolve_local;
    std::function<std::chrono::steady_clock::time_point()> now = std::chrono::steady_clock::now;
};

// The per-view caches that turn an image source text into a file: natural
// sizes, web images being fetched, the user's load requests. UI thread only.
class ImageSources {
public:
    ImageSources(fs::path remote_dir, SourceEnv env);
    // The library's "assets/remote" cache over the real world.
    static ImageSources for_library();

    ImageSource resolve_source(std::string_view source);
    std::optional<Size> image_size(const fs::path& path);
    fs::path remote_cache_path(std::string_view address) const;

    // The "load" / "retry" request. Gives the file whose decoded image the
    // caller must forget, or none (ignored within 5 s, or no local file).
    struct LoadOutcome {
        bool accepted = false;
        std::optional<fs::path> forget;
    };
    LoadOutcome load_image_source(std::string_view source);

    // The queued addresses, now marked as fetching, in map order.
    std::vector<std::string> take_queued();
    void finish_download(std::string_view address, bool ok);

    const std::map<std::string, WebImageState, std::less<>>& downloads() const { return downloads_; }
    const fs::path& remote_dir() const { return remote_dir_; }

private:
    bool known_or_present(const fs::path& path) const;

    fs::path remote_dir_;
    SourceEnv env_;
    // Keyed by the path's text: comparing fs::path values walks components.
    std::unordered_map<std::string, std::optional<Size>> size_cache_;
    // Looked up by the source text itself, without a copy of it per frame.
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    mutable std::unordered_map<std::string, fs::path, TextHash, std::equal_to<>> remote_paths_;
    std::map<std::string, WebImageState, std::less<>> downloads_;
    std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> load_requests_;
};

// ---- web downloads ----

struct DownloadContext {
    std::string curl = "curl";
    update::ProcessRunner run = update::run_process;
};

// The curl arguments for one download; the address goes after "--url" so
// that no address can be read as an option.
std::vector<std::string> curl_arguments(const DownloadContext& ctx, const fs::path& part, std::string_view address);

// Web-image fetches of the whole process: one job per address at a time (a
// second asker waits for the first and then finds its file), at most
// `limit` curl runs at once. Blocking; background threads only.
class WebDownloads {
public:
    explicit WebDownloads(std::size_t limit) : limit_(limit == 0 ? 1 : limit) {}

    bool download_web_image(const DownloadContext& ctx, std::string_view address, const fs::path& dest);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<std::string, std::less<>> in_flight_;
    std::size_t running_ = 0;
    std::size_t limit_;
};

WebDownloads& web_downloads();
bool download_web_image(std::string_view address, const fs::path& dest);

// ---- layout ----

struct ImageLayout {
    model::CropRect crop{0, 0, 1, 1};
    float width = 0;
    float height = 0;
    float full_width = 0;
    float full_height = 0;
    float column_width = 0;
    bool operator==(const ImageLayout&) const = default;
};

std::optional<model::CropRect> valid_crop_rect(const std::optional<model::CropRect>& crop);
ImageLayout display_size(std::optional<float> stored_width, std::optional<float> stored_height,
                         const std::optional<model::CropRect>& crop, std::optional<Size> natural, float column_width);

}  // namespace velto::image

namespace velto::file {

namespace fs = std::filesystem;

enum class FileKind : std::uint8_t { Pdf, Word, Excel, Ppt, Video, Audio, Image, Zip, Text, Code, Other };

// The extension of the last component ("/" and "\" both separate); none for
// "..", a leading-dot name or a name without a dot; "" for a trailing dot.
std::optional<std::string_view> extension_of(std::string_view name);
// The last component, trailing separators ignored.
std::string_view last_component(std::string_view path);

FileKind file_kind(std::string_view name);
std::optional<FileKind> playable_kind(std::string_view name);

// The embedded glyph asset and the page colour (0xRRGGBB) of a kind's icon.
std::string_view icon_glyph(FileKind kind);
std::uint32_t page_color(FileKind kind);

std::optional<fs::path> local_path(const model::MediaSource& source);

// "512 B", "1.50KB", "12.34MB", "3.00GB".
std::string size_text(std::uint64_t bytes);

inline constexpr std::string_view READ_FAILED = "文件读取失败";
inline constexpr std::string_view NOT_FOUND = "文件不存在";
inline constexpr std::string_view UNSAFE_NOTICE = "这是可执行文件或启动器，为安全起见不直接打开";

// ---- thumbnails ----

// Same path, size and modification time give the same key in every run.
std::uint64_t thumbnail_key(std::string_view path, std::optional<std::pair<std::uint64_t, std::int64_t>> stamp);
fs::path thumbnail_dir(const fs::path& file, const fs::path& assets);
fs::path thumbnail_dir(const fs::path& file);
std::optional<fs::path> find_thumbnail(const fs::path& folder);

// Makes a PNG picture of a file inside the given folder; blocking.
class Thumbnailer {
public:
    virtual ~Thumbnailer() = default;
    virtual void make(const fs::path& file, FileKind kind, const fs::path& folder) = 0;
};

// pdftoppm for PDFs, ffmpegthumbnailer for videos; nothing for the rest.
class LinuxThumbnailer : public Thumbnailer {
public:
    explicit LinuxThumbnailer(update::ProcessRunner run = update::run_process) : run_(std::move(run)) {}
    void make(const fs::path& file, FileKind kind, const fs::path& folder) override;
    static std::optional<std::vector<std::string>> command(const fs::path& file, FileKind kind, const fs::path& folder);

private:
    update::ProcessRunner run_;
};

// The thumbnail of a regular file, made when missing, at most two at once
// across the process. Blocking; background threads only.
std::optional<fs::path> make_thumbnail(Thumbnailer& thumbnailer, const fs::path& file, const fs::path& assets);
std::optional<fs::path> quick_look_thumbnail(const fs::path& file);

namespace thumb {
struct Pending {
    bool operator==(const Pending&) const = default;
};
struct Failed {
    bool operator==(const Failed&) const = default;
};
struct Ready {
    fs::path path;
    bool operator==(const Ready&) const = default;
};
}  // namespace thumb
using ThumbnailState = std::variant<thumb::Pending, thumb::Failed, thumb::Ready>;

// ---- preview ----

// "file://" and the path, percent-encoded.
std::string file_url(const fs::path& path);

// Executable files and launchers are never handed to the opener.
bool unsafe_to_open(const fs::path& path);

using Opener = std::function<void(std::vector<std::string> argv)>;
// Runs argv on a detached thread of its own and waits there.
void open_detached(std::vector<std::string> argv);

// Opens the desktop's preview of a regular file and returns at once. The
// error is the notice to show: the file is missing, or it may run code.
std::expected<void, std::string> quick_look(const fs::path& path, const update::EnvLookup& env,
                                            const Opener& opener = open_detached);
std::expected<void, std::string> quick_look(const fs::path& path);

// ---- attachments ----

inline constexpr std::uint64_t DOCUMENT_PREVIEW_LIMIT = 10'485'760;
inline constexpr std::uint64_t VIDEO_PREVIEW_LIMIT = 104'857'600;

// 0 "Card" or 1 "Preview" for a new attachment.
std::uint8_t initial_view_type(std::string_view name, std::uint64_t size);

// Copies a regular file into assets/files/<uuid>/ and makes its card.
std::optional<model::Block> store_attachment(const fs::path& source, const fs::path& assets);
std::optional<model::Block> store_attachment(const fs::path& source);

// What an import gives the editor: the cards in order, and whether the
// single "文件读取失败" toast is due.
struct AttachmentBatch {
    std::vector<model::Block> blocks;
    bool any_failed = false;
};
AttachmentBatch collect_attachments(std::vector<std::optional<model::Block>> results);

}  // namespace velto::file
