/*
 * Sorts files into kinds by the extension of their name and builds icons, colours, thumbnails,
 * previews and attachment cards on that. A name passes through last_component and extension_of to
 * become a FileKind, which the later functions switch on. Thumbnails live in a folder named by a
 * hash of path, size and modification time, so make_thumbnail looks there before it runs an
 * outside program, and one semaphore shared by its callers limits how many run together.
 * store_attachment copies a file into a new folder under the assets and returns a block that
 * points at the copy.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fmt/format.h>
#include <semaphore>
#include <thread>

#include "core/media/media.hpp"
#include "core/store/documents.hpp"
#include "core/store/files.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::file {
namespace {

// Both separators count, so "C:\docs\a.pdf" gives "a.pdf" on Linux too.
bool is_sep(char c) { return c == '/' || c == '\\'; }

using utf8::ascii_lower;

// The array length is fixed, so shorter lists are padded with empty views that a lookup must not
// match. A list of more than 26 needs a larger array to compile.
struct KindRow {
    FileKind kind;
    std::array<std::string_view, 26> extensions;
};

// Entries have to be lower case, because file_kind lowers the name's extension before comparing.
// The first row that holds an extension wins, so each extension belongs in one row only.
constexpr KindRow KINDS[] = {
    {FileKind::Pdf, {"pdf"}},
    {FileKind::Word, {"doc", "docx", "rtf", "odt", "wps", "pages"}},
    {FileKind::Excel, {"xls", "xlsx", "csv", "ods", "et", "numbers"}},
    {FileKind::Ppt, {"ppt", "pptx", "key", "odp", "dps"}},
    {FileKind::Video, {"mp4", "mov", "m4v", "avi", "mkv", "wmv", "flv", "3gp", "mpg", "webm", "mpeg"}},
    {FileKind::Audio, {"mp3", "m4a", "wav", "aac", "aif", "caf", "ogg", "wma", "amr", "flac", "aiff", "opus"}},
    {FileKind::Image, {"png", "jpg", "gif", "bmp", "tif", "svg", "jpeg", "webp", "heic", "tiff"}},
    {FileKind::Zip, {"zip", "rar", "tar", "tgz", "bz2", "7z", "gz", "xz"}},
    {FileKind::Text, {"md", "markdown", "txt", "log"}},
    {FileKind::Code,
     {"c",   "h",   "rs",  "js",  "ts",  "py",  "go",  "cc",   "sh",   "kt",   "rb",   "tsx",  "jsx",
      "cpp", "hpp", "css", "php", "xml", "yml", "sql", "java", "json", "html", "yaml", "toml", "swift"}},
};

// No extension, an empty one as in "a." and one that is not valid UTF-8 all give nullopt, which
// file_kind turns into Other.
std::optional<std::string> lower_extension(std::string_view name) {
    auto ext = extension_of(name);
    if (!ext || ext->empty() || !utf8::is_valid(*ext)) return std::nullopt;
    return ascii_lower(*ext);
}

}  // namespace

// Trailing separators go first, so "a/b/" gives "b" and "/" gives an empty view. The result points
// into the caller's text and must not outlive it.
std::string_view last_component(std::string_view path) {
    while (!path.empty() && is_sep(path.back())) path.remove_suffix(1);
    // The search runs backwards, so rend() - cut is the index just after the last separator: 2 for
    // "a/b", hence "b". With no separator it is 0 and the whole text is kept.
    auto cut = std::find_if(path.rbegin(), path.rend(), is_sep);
    return path.substr(static_cast<std::size_t>(path.rend() - cut));
}

// "a.tar.gz" gives "gz", ".bashrc" gives nullopt because its only dot is the first character, and
// "a." gives an empty view rather than nullopt.
std::optional<std::string_view> extension_of(std::string_view name) {
    auto last = last_component(name);
    // Without this, the second dot of ".." would count as the start of an empty extension.
    if (last == "..") return std::nullopt;
    auto dot = last.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return last.substr(dot + 1);
}

FileKind file_kind(std::string_view name) {
    auto ext = lower_extension(name);
    if (!ext) return FileKind::Other;
    for (const auto& row : KINDS) {
        for (auto e : row.extensions) {
            if (!e.empty() && e == *ext) return row.kind;
        }
    }
    return FileKind::Other;
}

// Narrower than file_kind: "a.mkv" is a Video and "a.ogg" an Audio, yet both give nullopt here.
// Kinds other than Video, Audio, Zip and Other pass whatever their extension.
std::optional<FileKind> playable_kind(std::string_view name) {
    auto kind = file_kind(name);
    auto ext = lower_extension(name).value_or("");
    switch (kind) {
    case FileKind::Video:
        if (ext == "mp4" || ext == "mov" || ext == "m4v") return kind;
        return std::nullopt;
    case FileKind::Audio: {
        static constexpr std::string_view playable[] = {"mp3", "m4a", "wav", "aac", "aif", "caf", "flac", "aiff"};
        if (std::ranges::find(playable, std::string_view(ext)) != std::end(playable)) return kind;
        return std::nullopt;
    }
    case FileKind::Zip:
    case FileKind::Other: return std::nullopt;
    default: return kind;
    }
}

std::string_view icon_glyph(FileKind kind) {
    switch (kind) {
    case FileKind::Pdf: return "editor-icons/file-g-pdf.svg";
    case FileKind::Word: return "editor-icons/file-g-word.svg";
    case FileKind::Excel: return "editor-icons/file-g-excel.svg";
    case FileKind::Ppt: return "editor-icons/file-g-ppt.svg";
    case FileKind::Video: return "editor-icons/file-g-video.svg";
    case FileKind::Audio: return "editor-icons/file-g-audio.svg";
    case FileKind::Image: return "editor-icons/file-g-image.svg";
    case FileKind::Zip: return "editor-icons/file-g-zip.svg";
    case FileKind::Code: return "editor-icons/file-g-code.svg";
    // Text and Other share this icon.
    default: return "editor-icons/file-g-text.svg";
    }
}

std::uint32_t page_color(FileKind kind) {
    switch (kind) {
    case FileKind::Pdf: return 0xFB2C36;
    case FileKind::Word: return 0x2B7FFF;
    case FileKind::Excel: return 0x00BC7D;
    case FileKind::Ppt: return 0xFF6900;
    case FileKind::Video: return 0x8E51FF;
    case FileKind::Audio: return 0x00B8DB;
    case FileKind::Image: return 0x00BBA7;
    case FileKind::Zip: return 0xFE9A00;
    case FileKind::Code: return 0x2B7FFF;
    default: return 0x9EA4AA;
    }
}

std::optional<fs::path> local_path(const model::MediaSource& source) {
    if (source.kind == "token") return std::nullopt;
    return store::resolve_local_path(source.value);
}

// Each step divides by 1024, so 1023 gives "1023 B" and 1536 gives "1.50KB". GB is the largest
// unit, so bigger sizes just get a larger number.
std::string size_text(std::uint64_t bytes) {
    if (bytes < 1024) return fmt::format("{} B", bytes);
    double v = static_cast<double>(bytes) / 1024.0;
    std::string_view unit = "KB";
    if (v >= 1024) {
        v /= 1024;
        unit = "MB";
        if (v >= 1024) {
            v /= 1024;
            unit = "GB";
        }
    }
    return fmt::format("{:.2f}{}", v, unit);
}

// ---- thumbnails ----

std::uint64_t thumbnail_key(std::string_view path, std::optional<std::pair<std::uint64_t, std::int64_t>> stamp) {
    XXH3_state_t* state = XXH3_createState();
    XXH3_64bits_reset(state);
    XXH3_64bits_update(state, path.data(), path.size());
    if (stamp) {
        unsigned char buf[16];
        // Writing the bytes out lowest first keeps the key independent of the machine's byte
        // order: 0x0102 is stored as 02 01 and six zeros.
        for (int i = 0; i < 8; ++i) buf[i] = static_cast<unsigned char>(stamp->first >> (8 * i));
        auto t = static_cast<std::uint64_t>(stamp->second);
        for (int i = 0; i < 8; ++i) buf[8 + i] = static_cast<unsigned char>(t >> (8 * i));
        XXH3_64bits_update(state, buf, sizeof buf);
    }
    auto key = XXH3_64bits_digest(state);
    XXH3_freeState(state);
    return key;
}

// A change of size or modification time leads to another folder, so an edited file does not get
// its old picture. When stat fails, the key rests on the path alone.
fs::path thumbnail_dir(const fs::path& file, const fs::path& assets) {
    std::optional<std::pair<std::uint64_t, std::int64_t>> stamp;
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) {
        std::int64_t ns = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
        stamp = std::pair{static_cast<std::uint64_t>(st.st_size), ns};
    }
    return assets / "thumbs" / fmt::format("{:016x}", thumbnail_key(file.native(), stamp));
}

fs::path thumbnail_dir(const fs::path& file) { return thumbnail_dir(file, store::assets_dir()); }

std::optional<fs::path> find_thumbnail(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // A folder that does not exist yet ends here, since the error_code form does not throw.
    if (ec) return std::nullopt;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->path().extension() == ".png" && it->path().stem() != "") return it->path();
    }
    return std::nullopt;
}

namespace {

// A path the outside program could read as an option gets a "./" in front.
std::string safe_arg(const fs::path& p) {
    auto s = p.string();
    return s.starts_with("-") ? "./" + s : s;
}

// The static is created once, on first use, so all callers share the same two slots and a third
// waits.
std::counting_semaphore<2>& thumbnail_slots() {
    static std::counting_semaphore<2> slots(2);
    return slots;
}

}  // namespace

std::optional<std::vector<std::string>> LinuxThumbnailer::command(const fs::path& file, FileKind kind,
                                                                  const fs::path& folder) {
    // With -singlefile, pdftoppm adds ".png" to the given root without a page number, so both
    // programs write "thumb.png".
    if (kind == FileKind::Pdf)
        return std::vector<std::string>{"pdftoppm",
                                        "-png",
                                        "-singlefile",
                                        "-f",
                                        "1",
                                        "-l",
                                        "1",
                                        "-scale-to",
                                        "1200",
                                        safe_arg(file),
                                        safe_arg(folder / "thumb")};
    if (kind == FileKind::Video)
        return std::vector<std::string>{
            "ffmpegthumbnailer", "-i", safe_arg(file), "-o", safe_arg(folder / "thumb.png"), "-s", "1200", "-c", "png"};
    return std::nullopt;
}

void LinuxThumbnailer::make(const fs::path& file, FileKind kind, const fs::path& folder) {
    auto argv = command(file, kind, folder);
    // The result is dropped because make_thumbnail judges success by whether a picture is in the
    // folder afterwards.
    if (argv) (void)run_(*argv, 64 * 1024);
}

std::optional<fs::path> make_thumbnail(Thumbnailer& thumbnailer, const fs::path& file, const fs::path& assets) {
    auto folder = thumbnail_dir(file, assets);
    if (auto found = find_thumbnail(folder)) return found;
    // A FIFO or a device named by a document would hang the outside program.
    if (!media::regular_file_size(file)) return std::nullopt;
    std::error_code ec;
    // The programs write into this folder, so it has to exist first. If it cannot be created, the
    // final lookup finds nothing and the caller gets nullopt.
    fs::create_directories(folder, ec);
    auto& slots = thumbnail_slots();
    slots.acquire();
    thumbnailer.make(file, file_kind(file.string()), folder);
    slots.release();
    return find_thumbnail(folder);
}

std::optional<fs::path> quick_look_thumbnail(const fs::path& file) {
    static LinuxThumbnailer thumbnailer;
    return make_thumbnail(thumbnailer, file, store::assets_dir());
}

// ---- preview ----

std::string file_url(const fs::path& path) {
    std::error_code ec;
    auto abs = path.is_absolute() ? path : fs::absolute(path, ec);
    std::string out = "file://";
    // The byte must be unsigned, or values above 0x7F could turn negative and format wrongly. A
    // space becomes "%20" and a UTF-8 "é" becomes "%C3%A9".
    for (unsigned char c : abs.string()) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                     c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

// True for a ".desktop" extension in any case, or when any execute bit is set. stat follows
// symbolic links, so the target's bits count.
bool unsafe_to_open(const fs::path& path) {
    auto ext = extension_of(path.native());
    if (ext && ascii_lower(*ext) == "desktop") return true;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return false;
    return (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

void open_detached(std::vector<std::string> argv) {
    try {
        // The thread owns its copy of the arguments, so the caller may return at once, however
        // long the program runs.
        std::thread([argv = std::move(argv)] { (void)update::run_process(argv, 64 * 1024); }).detach();
    } catch (const std::system_error&) {
        // No thread to be had: the preview just does not appear.
    }
}

// With KZV_SCRIPT set, the path is only printed and none of the checks run. Otherwise success
// means the file was handed to the opener, not that a preview appeared.
std::expected<void, std::string> quick_look(const fs::path& path, const update::EnvLookup& env, const Opener& opener) {
    if (env("KZV_SCRIPT")) {
        std::fprintf(stderr, "quicklook %s\n", path.c_str());
        return {};
    }
    // This comes first because unsafe_to_open answers false for a path it cannot stat.
    if (!media::regular_file_size(path)) return std::unexpected(std::string(NOT_FOUND));
    if (unsafe_to_open(path)) return std::unexpected(std::string(UNSAFE_NOTICE));
    opener({"xdg-open", file_url(path)});
    return {};
}

std::expected<void, std::string> quick_look(const fs::path& path) { return quick_look(path, update::system_env()); }

// ---- attachments ----

std::uint8_t initial_view_type(std::string_view name, std::uint64_t size) {
    auto kind = playable_kind(name);
    if (!kind) return 0;
    switch (*kind) {
    case FileKind::Pdf:
    case FileKind::Word:
    case FileKind::Excel:
    // The limit is exclusive: a file of exactly DOCUMENT_PREVIEW_LIMIT bytes gets 0.
    case FileKind::Ppt: return size < DOCUMENT_PREVIEW_LIMIT ? 1 : 0;
    case FileKind::Video: return size < VIDEO_PREVIEW_LIMIT ? 1 : 0;
    case FileKind::Audio: return 1;
    default: return 0;
    }
}

namespace {

bool copy_into(int from, const fs::path& to) {
    // O_EXCL makes the open fail if the name is taken, so an existing file is not overwritten.
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (out < 0) return false;
    char buf[1 << 16];
    bool ok = true;
    while (ok) {
        auto got = ::read(from, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) ok = false;
        if (got <= 0) break;
        // write may accept fewer bytes than asked. If 40000 of 65536 are taken, the next round
        // sends the remaining 25536 from offset 40000.
        for (ssize_t done = 0; done < got;) {
            auto put = ::write(out, buf + done, static_cast<std::size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                ok = false;
                break;
            }
            done += put;
        }
    }
    // Write errors may show up only at fsync or close, so both decide whether the copy counts.
    if (ok && ::fsync(out) != 0) ok = false;
    if (::close(out) != 0) ok = false;
    return ok;
}

}  // namespace

std::optional<model::Block> store_attachment(const fs::path& source, const fs::path& assets) {
    auto raw_name = last_component(source.native());
    if (raw_name.empty() || raw_name == "." || raw_name == "..") return std::nullopt;
    // The card shows the repaired name, while the copy on disk keeps the original bytes.
    std::string name = utf8::repair(raw_name);
    int fd = media::open_regular(source);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    ::fstat(fd, &st);
    auto size = static_cast<std::uint64_t>(st.st_size);
    // Reads from here on may wait; the open itself must not.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);

    std::error_code ec;
    // A new folder for each attachment lets files of the same name keep it without clashing.
    auto folder = assets / "files" / store::new_document_id();
    fs::create_directories(folder, ec);
    if (ec) {
        ::close(fd);
        return std::nullopt;
    }
    // Copied under a temporary name first, so a half copy never looks whole.
    auto target = folder / fs::path(std::string(raw_name));
    auto part = target;
    part += ".part";
    bool ok = copy_into(fd, part);
    ::close(fd);
    if (ok) {
        // Both names are in one folder, so the rename replaces nothing but the name and the full
        // file appears in one step.
        fs::rename(part, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(part, ec);
        return std::nullopt;
    }
    model::FileCard card;
    card.source = model::MediaSource{"path", utf8::repair(target.native())};
    card.name = name;
    card.view_type = initial_view_type(name, size);
    return model::Block::of_kind(model::BlockKind{std::move(card)});
}

std::optional<model::Block> store_attachment(const fs::path& source) {
    return store_attachment(source, store::assets_dir());
}

// Blocks keep the order of the results. Empty results are skipped but set any_failed, so the
// caller can use the rest and still report the failure.
AttachmentBatch collect_attachments(std::vector<std::optional<model::Block>> results) {
    AttachmentBatch out;
    for (auto& r : results) {
        if (r) out.blocks.push_back(std::move(*r));
        else out.any_failed = true;
    }
    return out;
}

}  // namespace velto::file
