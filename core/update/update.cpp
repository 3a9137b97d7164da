/*
 * Carries an update from the check to the replaced program. check_for_update fetches and judges
 * the manifest, download_update brings the package into a private folder and verifies it, and
 * Updater holds the status that the UI shows, leaving the work to its hooks and taking the results
 * back through its apply methods. The installation runs in a second process: start_update_helper
 * starts the AppImage again with the id of this process, and apply_update waits for that process
 * to end, verifies the package anew, replaces the AppImage and starts it.
 */
#include "core/update/update.hpp"
#include "core/update/detail.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "core/i18n/i18n.hpp"
#include "core/store/files.hpp"
#include "core/utf8/utf8.hpp"

namespace velto::update {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view UNREACHABLE_ZH = "无法连接更新服务器";
constexpr std::string_view UNREACHABLE_EN = "Could not reach the update server";
constexpr std::string_view VERIFY_ZH = "更新包校验失败";
constexpr std::string_view VERIFY_EN = "The update package failed verification";

using detail::errno_text;
using detail::trim;

// Reads a whole file whose size is checked before memory is set aside for it. As in verify_file, a
// link as the last component is refused and the checks are made on the open descriptor.
std::expected<std::string, std::string> read_small_file(const fs::path& path, std::size_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
        ::close(fd);
        return std::unexpected(fmt::format("{}: not a regular file of at most {} bytes", path.string(), limit));
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        auto n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A read of 0 before the expected size means that the file shrank meanwhile; errno
            // says nothing then, so EIO stands for it.
            int e = n < 0 ? errno : EIO;
            ::close(fd);
            return std::unexpected(errno_text(e));
        }
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return bytes;
}

// A folder of ours that nobody else can enter: created 0700 or, when it
// exists, a real directory of this user made 0700.
std::expected<void, std::string> private_folder(const fs::path& dir) {
    // An existing entry is no error yet. lstat below looks at the entry itself, so a link to a
    // folder is refused like any other non-folder.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::unexpected(errno_text(errno));
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
    if (!S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) {
        return std::unexpected(fmt::format("{}: {}", dir.string(), errno_text(ENOTDIR)));
    }
    // Needed for a folder that existed with wider rights, and because the umask can narrow what
    // mkdir sets.
    if (::chmod(dir.c_str(), 0700) != 0) return std::unexpected(errno_text(errno));
    return {};
}

// The version of a package file name, when the name is one we make.
std::optional<std::string> package_version(std::string_view name) {
    constexpr std::string_view prefix = "velto-md-";
    const auto suffix = fmt::format("-{}.AppImage", PLATFORM_ID);
    // The length test asks for at least one character of version between prefix and suffix. It
    // also keeps the two from overlapping, which would make the length computed below wrap round.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() <= prefix.size() + suffix.size()) {
        return std::nullopt;
    }
    auto version = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    if (!parse_version(version)) return std::nullopt;
    return std::string(version);
}

}  // namespace

std::string_view builtin_public_key() { return VELTO_UPDATE_PUBLIC_KEY; }
std::string_view builtin_base_url() { return VELTO_UPDATE_BASE_URL; }

// An unset variable gives nothing, while one set to an empty text gives an empty string; callers
// treat the two differently.
EnvLookup system_env() {
    return [](std::string_view name) -> std::optional<std::string> {
        const char* v = std::getenv(std::string(name).c_str());
        if (!v) return std::nullopt;
        return std::string(v);
    };
}

// The language is chosen when the message is made, so a stored failure keeps its language if the
// setting changes later.
std::string failure(std::string_view zh, std::string_view en, std::string_view detail) {
    return fmt::format("{}: {}", i18n::english() ? en : zh, detail);
}

std::expected<PublicKey, std::string> update_public_key(const UpdateSettings& s) {
    return parse_public_key(s.public_key);
}

// An empty or non-UTF-8 value counts as unset. An override also allows plain http and lets
// check_for_update run outside an AppImage, but the size and signature checks stay in force.
std::optional<std::string> endpoint_override(const EnvLookup& env) {
    auto v = env("VELTO_MD_UPDATE_URL");
    if (!v || v->empty() || !utf8::is_valid(*v)) return std::nullopt;
    return v;
}

std::string manifest_address(std::string_view base) {
    while (base.ends_with('/')) base.remove_suffix(1);
    return fmt::format("{}/update-{}.json", base, PLATFORM_ID);
}

// Runs curl with the common options first and the caller's after them. With -f an HTTP error
// becomes a nonzero exit, -sS leaves only error texts on stderr, and the protocol limit is
// repeated for redirects so that -L can't lead to another protocol.
std::expected<std::string, std::string> run_curl(const UpdateContext& ctx, const std::vector<std::string>& args,
                                                 bool allow_http, std::size_t max_output) {
    const std::string protocols = allow_http ? "=https,http" : "=https";
    std::vector<std::string> argv = {ctx.settings.curl, "-fsSL",   "--proto",           protocols,
                                     "--proto-redir",   protocols, "--connect-timeout", "15"};
    argv.insert(argv.end(), args.begin(), args.end());
    auto r = ctx.run(argv, max_output);
    if (!r) return std::unexpected(fmt::format("curl: {}", r.error()));
    // Tested before the exit code: a child stopped for too much output also has a nonzero one, and
    // would be reported with the wrong reason.
    if (r->overflow) return std::unexpected(failure(UNREACHABLE_ZH, UNREACHABLE_EN, "Maximum file size exceeded"));
    if (r->exit_code != 0) {
        auto err = utf8::repair(r->err);
        // text is a view into err, which therefore has to stay alive until the message is made.
        std::string_view text = trim(err);
        while (text.starts_with("curl: ")) text.remove_prefix(6);
        return std::unexpected(failure(UNREACHABLE_ZH, UNREACHABLE_EN, text));
    }
    return std::move(r->out);
}

// Gives the path as the environment has it, links unresolved. A relative path is refused because
// its meaning would depend on the current folder.
std::optional<fs::path> running_appimage(const EnvLookup& env) {
    auto v = env("APPIMAGE");
    if (!v || v->empty()) return std::nullopt;
    fs::path p(*v);
    std::error_code ec;
    if (!p.is_absolute() || !fs::is_regular_file(p, ec)) return std::nullopt;
    return p;
}

CheckOutcome check_for_update(const UpdateContext& ctx) {
    // The reasons for not updating are settled before any network access: no usable key, or,
    // without an override, a KZV_SCRIPT variable or no AppImage.
    if (!update_public_key(ctx.settings)) return Unsupported{};
    const auto override_url = endpoint_override(ctx.env);
    if (!override_url) {
        // Being set is enough, even to an empty text.
        if (ctx.env("KZV_SCRIPT")) return Unsupported{};
        if (!running_appimage(ctx.env)) return Unsupported{};
    }
    const auto address = manifest_address(override_url ? *override_url : ctx.settings.base_url);
    // The size limit is given twice, to curl as its own option and to run_curl as the cap on what
    // is captured.
    auto out =
        run_curl(ctx, {"--max-time", "20", "--max-filesize", std::to_string(MAX_MANIFEST_SIZE), "--url", address},
                 override_url.has_value(), MAX_MANIFEST_SIZE);
    if (!out) return Failed{out.error()};
    auto manifest = read_manifest(*out);
    if (!manifest) return Failed{failure("更新信息无法识别", "Unrecognised update information", manifest.error())};
    if (auto ok = validate_manifest(*manifest, override_url.has_value()); !ok) {
        return Failed{failure("更新信息无效", "Invalid update information", ok.error())};
    }
    // validate_manifest has already parsed their version. If our own can't be parsed it becomes an
    // empty list, which ranks as 0, so any version above 0 is newer.
    auto theirs = parse_version(manifest->version).value_or(std::vector<std::uint64_t>{});
    auto ours = parse_version(ctx.settings.current_version).value_or(std::vector<std::uint64_t>{});
    if (compare_versions(theirs, ours) > 0) return Newer{std::move(*manifest)};
    return UpToDate{};
}

// A relative or empty XDG_CACHE_HOME is passed over in favour of HOME.
std::expected<fs::path, std::string> download_folder(const EnvLookup& env) {
    fs::path cache;
    if (auto xdg = env("XDG_CACHE_HOME"); xdg && !xdg->empty() && fs::path(*xdg).is_absolute()) {
        cache = *xdg;
    } else if (auto home = env("HOME"); home && !home->empty() && fs::path(*home).is_absolute()) {
        cache = fs::path(*home) / ".cache";
    } else {
        return std::unexpected(std::string(i18n::english() ? "No cache folder found" : "找不到缓存文件夹"));
    }
    // The helper process works this path out again and compares it with the package's folder, so
    // it has to come out in the same normal form: a cache of "/a/../b" gives
    // "/b/velto.md/updates".
    return (cache / "velto.md" / "updates").lexically_normal();
}

// Leaves an empty private folder, so whatever earlier downloads left in it is gone. Of the two
// nested folders, the outer is two levels below nothing but the cache itself, which is created
// with ordinary rights.
std::expected<void, std::string> prepare_download_folder(const fs::path& folder) {
    std::error_code ec;
    fs::create_directories(folder.parent_path().parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    // The outer folder must be ours and closed to others before anything in it is removed or made,
    // or another user could swap entries in between.
    if (auto ok = private_folder(folder.parent_path()); !ok) return ok;
    // remove_all takes a link itself away, never what it points to.
    fs::remove_all(folder, ec);
    return private_folder(folder);
}

// Gives the path of a package that passed the size and signature checks. The data lands in a
// ".part" file and gets its final name last, so a failed or broken-off download never bears the
// package's name.
std::expected<fs::path, std::string> download_update(const UpdateContext& ctx, const Manifest& m) {
    // The version names files: never let anything but digits and dots in.
    if (!parse_version(m.version)) return std::unexpected(failure(VERIFY_ZH, VERIFY_EN, "version"));
    const auto name = installer_file_name(m.version);
    auto folder = download_folder(ctx.env);
    if (!folder) return std::unexpected(folder.error());
    if (auto ok = prepare_download_folder(*folder); !ok) return std::unexpected(ok.error());
    const auto partial = *folder / (name + ".part");
    const auto final_path = *folder / name;

    // The manifest's size is also curl's limit, which can end a longer transfer early; the exact
    // comparison follows below.
    auto got = run_curl(
        ctx, {"--max-time", "900", "--max-filesize", std::to_string(m.size), "-o", partial.string(), "--url", m.url},
        endpoint_override(ctx.env).has_value());
    if (!got) return std::unexpected(got.error());

    // The size comes from the file system, before a byte is read.
    struct stat st {};
    // lstat doesn't follow links, so one standing in place of the download fails the regular-file
    // test.
    if (::lstat(partial.c_str(), &st) != 0) return std::unexpected(errno_text(errno));
    if (!S_ISREG(st.st_mode)) return std::unexpected(errno_text(EINVAL));
    if (static_cast<std::uint64_t>(st.st_size) != m.size) return std::unexpected(failure(VERIFY_ZH, VERIFY_EN, "size"));

    auto key = update_public_key(ctx.settings);
    if (!key) return std::unexpected(failure(VERIFY_ZH, VERIFY_EN, "key"));
    auto sig = parse_signature(m.signature);
    // The comment has to be this package's name, or a valid signature of another version would
    // pass for this one.
    if (!sig || sig->trusted_comment != name || !verify_file(*key, *sig, partial)) {
        return std::unexpected(failure(VERIFY_ZH, VERIFY_EN, "signature"));
    }
    // Kept beside the package so that the hand-off can verify it again.
    if (auto ok = store::write_atomic(final_path.string() + ".minisig", m.signature); !ok) {
        return std::unexpected(ok.error());
    }
    // Both names are in one folder, so the rename is a single step. It comes after the signature
    // file is written, so a package under its final name has its signature beside it.
    if (::rename(partial.c_str(), final_path.c_str()) != 0) return std::unexpected(errno_text(errno));
    return final_path;
}

std::string update_available_note(std::string_view version) {
    if (i18n::english())
        return fmt::format("velto.md {} is available. Click Update at the top of the sidebar.", version);
    return fmt::format("velto.md {} 已发布，点侧栏顶部的「更新」安装", version);
}

Updater::Updater(Hooks hooks) : hooks_(std::move(hooks)) {}

// The status is stored before the hook runs, so a refresh sees the new one. Pointers into the old
// status are invalid afterwards.
void Updater::set(UpdateStatus status) {
    status_ = std::move(status);
    if (hooks_.refresh) hooks_.refresh();
}

void Updater::auto_check() {
    if (hooks_.auto_update && hooks_.auto_update()) check_now(false);
}

void Updater::check_now(bool manual) {
    // The numbers are those that tag gives for the status kinds and have to follow it if kinds are
    // added or moved.
    switch (tag(status_)) {
    case 2:  // Checking
    case 5:  // Downloading
    case 6:  // Ready
    case 7:  // InstallPending
        return;
    case 1:  // Unsupported: only the user asks again
        if (!manual) return;
        break;
    default: break;
    }
    // An automatic check leaves the shown status alone while it runs.
    if (manual) set(Checking{});
    if (hooks_.spawn_check) hooks_.spawn_check(manual);
}

void Updater::apply_check_result(CheckOutcome outcome, bool manual) {
    // A check that was already running when a download began must not
    // take the download's status away.
    if (std::holds_alternative<Downloading>(status_) || std::holds_alternative<Ready>(status_) ||
        std::holds_alternative<InstallPending>(status_)) {
        return;
    }
    // Starts from the present status, so a failed automatic check changes nothing, while a failed
    // manual one replaces Checking with the error.
    UpdateStatus next = status_;
    if (std::holds_alternative<UpToDate>(outcome)) {
        next = UpToDate{};
    } else if (std::holds_alternative<Unsupported>(outcome)) {
        next = Unsupported{};
    } else if (auto* failed = std::get_if<Failed>(&outcome)) {
        if (manual) next = Failed{failed->message};
    } else if (auto* newer = std::get_if<Newer>(&outcome)) {
        // The notice is shown once for each newly found version, however often automatic checks
        // find it again. A manual check shows none and doesn't count as having notified.
        if (!manual && notified_version_ != newer->manifest.version) {
            notified_version_ = newer->manifest.version;
            if (hooks_.show_notice) hooks_.show_notice(update_available_note(newer->manifest.version));
        }
        next = Available{std::move(newer->manifest)};
    }
    set(std::move(next));
}

// Works only from Available, so a second click while the download runs does nothing.
void Updater::start_download() {
    auto* available = std::get_if<Available>(&status_);
    if (!available) return;
    // A copy, because available points into the status that the next call replaces.
    Manifest manifest = available->manifest;
    set(Downloading{manifest});
    if (hooks_.spawn_download) hooks_.spawn_download(manifest);
}

void Updater::apply_download_result(std::expected<fs::path, std::string> result, Manifest manifest) {
    // A result that arrives when no download is under way is dropped.
    if (!std::holds_alternative<Downloading>(status_)) return;
    if (result) {
        set(Ready{std::move(manifest), std::move(*result)});
    } else {
        set(Failed{std::move(result.error())});
    }
}

// The helper is started before the program quits, so a failure to start it leaves the program
// running with the error shown. Without a start_helper hook the step fails with ENOSYS.
void Updater::launch_installer() {
    auto* ready = std::get_if<Ready>(&status_);
    if (!ready) return;
    auto started = hooks_.start_helper ? hooks_.start_helper(ready->path)
                                       : std::expected<void, std::string>(std::unexpected(errno_text(ENOSYS)));
    if (!started) {
        set(Failed{started.error()});
        return;
    }
    set(InstallPending{ready->manifest});
    // The helper is waiting for this process to end, so the installation goes on only once the
    // program has quit.
    if (hooks_.save_all_and_quit) hooks_.save_all_and_quit();
}

// The order is read back by handle_apply_update: process id as the second argument after the
// program, package path as the third.
std::vector<std::string> hand_off_command(const fs::path& appimage, long pid, const fs::path& package) {
    return {appimage.string(), "--apply-update", std::to_string(pid), package.string()};
}

// The helper's side of the hand-off. Bad arguments return before the wait; from the wait on, the
// program is started again even if the installation fails.
std::expected<void, std::string> apply_update(const ApplyContext& ctx, std::string_view pid_text,
                                              std::string_view package_text) {
    long pid = 0;
    auto [end, ec] = std::from_chars(pid_text.data(), pid_text.data() + pid_text.size(), pid);
    // The whole text must be a positive number: "12x" stops short of the end, and "-5" parses but
    // is refused by the last test.
    if (ec != std::errc{} || end != pid_text.data() + pid_text.size() || pid <= 0) {
        return std::unexpected(fmt::format("invalid process id: {}", pid_text));
    }
    auto appimage = running_appimage(ctx.env);
    if (!appimage) return std::unexpected(std::string("not started from an AppImage"));
    std::error_code fs_ec;
    // Links are resolved so that the write replaces the real file and leaves a link to it in
    // place.
    const auto target = fs::canonical(*appimage, fs_ec);
    if (fs_ec) return std::unexpected(fs_ec.message());

    if (ctx.wait_for_exit) ctx.wait_for_exit(pid);

    // A lambda, so that each early return ends only the installation and still reaches the restart
    // below.
    auto install = [&]() -> std::expected<void, std::string> {
        // Only a package that this program downloaded, from its own folder.
        const fs::path package(package_text);
        auto folder = download_folder(ctx.env);
        if (!folder) return std::unexpected(folder.error());
        const auto name = package.filename().string();
        // The folder must be exactly the download folder, not one below it, and the name must be
        // one that package_version can take apart.
        if (!package.is_absolute() || package.parent_path().lexically_normal() != *folder || !package_version(name)) {
            return std::unexpected(fmt::format("not a downloaded update: {}", package_text));
        }
        auto key = update_public_key(ctx.settings);
        if (!key) return std::unexpected(failure(VERIFY_ZH, VERIFY_EN, "key"));
        auto sig_text = read_small_file(package.string() + ".minisig", MAX_MANIFEST_SIZE);
        if (!sig_text) return std::unexpected(sig_text.error());
        auto sig = parse_signature(*sig_text);
        if (!sig || sig->trusted_comment != name) return std::unexpected(failure(VERIFY_ZH, VERIFY_EN, "signature"));
        // The bytes that were verified are the bytes installed.
        auto bytes = read_small_file(package, MAX_PACKAGE_SIZE);
        if (!bytes) return std::unexpected(bytes.error());
        auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
        // Checks the bytes in memory, which are then written to the target; the file is not read
        // again, so a change to it after this point has no effect.
        if (!verify_bytes(*key, *sig, data)) return std::unexpected(failure(VERIFY_ZH, VERIFY_EN, "signature"));
        ::chmod(package.c_str(), 0755);

        struct stat st {};
        // Keeps the old file's permission bits and adds the owner's execute bit: 0644 becomes
        // 0744. If the old file can't be examined, 0755 is used.
        mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
        // The mode is set before the rename: a crash in between must not leave
        // the program in place without its execute bit.
        return store::write_atomic(target, *bytes, mode | S_IXUSR);
    };
    auto installed = install();
    // Start whichever version is in place now, so the user is never left
    // without the program.
    auto started = ctx.start ? ctx.start({target.string()}) : std::expected<void, std::string>{};
    // An installation error takes precedence over one from the restart.
    if (!installed) return installed;
    return started;
}

// Runs the AppImage still in place, the present version, with this process's id as the one to wait
// for.
std::expected<void, std::string> start_update_helper(const EnvLookup& env, const fs::path& package) {
    auto appimage = running_appimage(env);
    if (!appimage) return std::unexpected(std::string("not started from an AppImage"));
    return spawn_detached(hand_off_command(*appimage, static_cast<long>(::getpid()), package));
}

// Nothing is returned for an ordinary start, so the caller goes on. Otherwise the value is the
// exit code: 0 when installed and restarted, 1 on failure, 2 for a wrong number of arguments.
std::optional<int> handle_apply_update(int argc, char** argv) {
    if (argc < 2 || std::string_view(argv[1]) != "--apply-update") return std::nullopt;
    if (argc != 4) {
        std::fprintf(stderr, "usage: velto-md --apply-update <pid> <path>\n");
        return 2;
    }
    ApplyContext ctx;
    ctx.wait_for_exit = wait_for_process_exit;
    ctx.start = spawn_detached;
    if (auto ok = apply_update(ctx, argv[2], argv[3]); !ok) {
        std::fprintf(stderr, "velto-md --apply-update: %s\n", ok.error().c_str());
        return 1;
    }
    return 0;
}

}  // namespace velto::update
