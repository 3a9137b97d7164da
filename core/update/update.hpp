#pragma once
// The updater without any UI: the release manifest, version comparison,
// minisign signatures, curl runs, the download folder, the update status
// machine and the helper that replaces the AppImage after the program quits.
// The application runs the blocking parts off the UI thread and feeds the
// results back into the Updater.

#include <array>
#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <sodium.h>

namespace velto::update {

inline constexpr std::string_view PROGRAM_VERSION = "0.1.4";
inline constexpr std::string_view PLATFORM_ID = "linux-x64";
inline constexpr std::string_view MANIFEST_NAME = "update-linux-x64.json";
inline constexpr std::chrono::seconds FIRST_CHECK_DELAY{10};
inline constexpr std::chrono::seconds CHECK_INTERVAL{43'200};
inline constexpr std::uint64_t MAX_PACKAGE_SIZE = 1ull << 30;
inline constexpr std::uint64_t MAX_MANIFEST_SIZE = 65'536;

// The built-in values of the update settings; a build can set others
// (VELTO_UPDATE_PUBLIC_KEY, VELTO_UPDATE_BASE_URL).
std::string_view builtin_public_key();
std::string_view builtin_base_url();

// ---- manifest and versions ----

struct Manifest {
    std::string version;
    std::string url;
    std::uint64_t size = 0;
    std::string signature;  // the whole text of the minisign signature file

    bool operator==(const Manifest&) const = default;
};

// One number per dot-separated part: ASCII digits after at most one "+",
// no overflow, no empty part. None for anything else.
std::optional<std::vector<std::uint64_t>> parse_version(std::string_view text);

// Shorter lists count as padded with zeros: 0.1.4 == 0.1.4.0.
std::strong_ordering compare_versions(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b);

// "velto-md-<version>-linux-x64.AppImage".
std::string installer_file_name(std::string_view version);

// Strict reading: an object with the four keys (others ignored) or an array
// of the four values; duplicate keys, a BOM, wrong types and trailing text
// are errors. The error is the reader's text.
std::expected<Manifest, std::string> read_manifest(std::string_view json);

// Checks version, url, size and signature in that order; the error is the
// name of the first key that fails.
std::expected<void, std::string> validate_manifest(const Manifest& manifest, bool override_in_force);

// ---- minisign ----

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};

    bool operator==(const PublicKey&) const = default;
};

struct Signature {
    std::array<std::uint8_t, 2> algorithm{};
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};

    bool operator==(const Signature&) const = default;
};

// The public-key file form (comment line, base64 line) or the bare base64 line.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);
std::expected<Signature, std::string> parse_signature(std::string_view text);

// BLAKE2b-512 over data given piece by piece.
class Blake2b {
public:
    Blake2b();
    void update(std::span<const std::uint8_t> bytes);
    std::array<std::uint8_t, 64> finish();

private:
    crypto_generichash_state state_{};
};

// Only prehashed ("ED") signatures are accepted; the global signature must
// hold over the signature and the trusted comment.
std::expected<void, std::string> verify_digest(const PublicKey& key, const Signature& sig,
                                               std::span<const std::uint8_t, 64> digest);
std::expected<void, std::string> verify_bytes(const PublicKey& key, const Signature& sig,
                                              std::span<const std::uint8_t> bytes);
// Hashes the file as a stream; refuses links and anything but a regular file.
std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& sig,
                                             const std::filesystem::path& path);

// ---- processes ----

struct ProcessOutput {
    int exit_code = 0;
    std::string out;
    std::string err;
    bool overflow = false;  // output passed the limit and the program was stopped

    bool operator==(const ProcessOutput&) const = default;
};

// Runs argv[0] (searched on PATH) with argv, stdin on /dev/null and both
// outputs captured up to max_output bytes each; never through a shell. The
// error is the system's text when the program cannot start.
using ProcessRunner = std::function<std::expected<ProcessOutput, std::string>(const std::vector<std::string>& argv,
                                                                              std::size_t max_output)>;
std::expected<ProcessOutput, std::string> run_process(const std::vector<std::string>& argv, std::size_t max_output);

// Starts argv in a session of its own with every standard stream on
// /dev/null and does not wait for it.
std::expected<void, std::string> spawn_detached(const std::vector<std::string>& argv);

// ---- the world a check and a download see ----

using EnvLookup = std::function<std::optional<std::string>(std::string_view name)>;
EnvLookup system_env();

struct UpdateSettings {
    std::string public_key{builtin_public_key()};
    std::string base_url{builtin_base_url()};
    std::string current_version{PROGRAM_VERSION};
    std::string curl = "curl";

    bool operator==(const UpdateSettings&) const = default;
};

struct UpdateContext {
    UpdateSettings settings;
    EnvLookup env = system_env();
    ProcessRunner run = run_process;
};

// "headline: detail", the headline in the interface language.
std::string failure(std::string_view zh, std::string_view en, std::string_view detail);

std::expected<PublicKey, std::string> update_public_key(const UpdateSettings& settings);

// VELTO_MD_UPDATE_URL when set, valid UTF-8 and not empty.
std::optional<std::string> endpoint_override(const EnvLookup& env);

// The base without trailing "/", then "/update-linux-x64.json".
std::string manifest_address(std::string_view base);

// Runs curl with the fixed options first: fail on HTTP errors, quiet, follow
// redirections, https only (and http when allow_http), 15 s to connect.
std::expected<std::string, std::string> run_curl(const UpdateContext& ctx, const std::vector<std::string>& args,
                                                 bool allow_http, std::size_t max_output = MAX_MANIFEST_SIZE);

struct UpToDate {
    bool operator==(const UpToDate&) const = default;
};
struct Unsupported {
    bool operator==(const Unsupported&) const = default;
};
struct Failed {
    std::string message;
    bool operator==(const Failed&) const = default;
};
struct Newer {
    Manifest manifest;
    bool operator==(const Newer&) const = default;
};

// Tags 0 up to date, 1 unsupported, 2 failed, 3 newer.
using CheckOutcome = std::variant<UpToDate, Unsupported, Failed, Newer>;
inline std::uint8_t tag(const CheckOutcome& v) { return static_cast<std::uint8_t>(v.index()); }

// Blocks while curl runs; touches no shared state.
CheckOutcome check_for_update(const UpdateContext& ctx);

// "<cache>/velto.md/updates", the cache being $XDG_CACHE_HOME or ~/.cache.
std::expected<std::filesystem::path, std::string> download_folder(const EnvLookup& env);

// Empties and recreates the folder, mode 0700 and owned by this user, as is
// its parent "velto.md"; links are never followed.
std::expected<void, std::string> prepare_download_folder(const std::filesystem::path& folder);

// Fetches, checks size and signature, and moves the package into place with
// its signature beside it ("<name>.minisig") for the hand-off.
std::expected<std::filesystem::path, std::string> download_update(const UpdateContext& ctx, const Manifest& manifest);

// ---- status ----

struct Idle {
    bool operator==(const Idle&) const = default;
};
struct Checking {
    bool operator==(const Checking&) const = default;
};
struct Available {
    Manifest manifest;
    bool operator==(const Available&) const = default;
};
struct Downloading {
    Manifest manifest;
    bool operator==(const Downloading&) const = default;
};
struct Ready {
    Manifest manifest;
    std::filesystem::path path;
    bool operator==(const Ready&) const = default;
};
struct InstallPending {
    Manifest manifest;
    bool operator==(const InstallPending&) const = default;
};

// Tags 0 Idle ... 8 Failed.
using UpdateStatus =
    std::variant<Idle, Unsupported, Checking, UpToDate, Available, Downloading, Ready, InstallPending, Failed>;
inline std::uint8_t tag(const UpdateStatus& v) { return static_cast<std::uint8_t>(v.index()); }

// The "available" notice text in the interface language.
std::string update_available_note(std::string_view version);

// The application-wide update state. Every method runs on the UI thread;
// the hooks carry out what needs the framework.
class Updater {
public:
    struct Hooks {
        std::function<bool()> auto_update;  // the preference, read at each pass
        // Run check_for_update off the UI thread, then apply_check_result.
        std::function<void(bool manual)> spawn_check;
        // Run download_update off the UI thread, then apply_download_result.
        std::function<void(const Manifest&)> spawn_download;
        // Start the hand-off helper for the verified package.
        std::function<std::expected<void, std::string>(const std::filesystem::path&)> start_helper;
        // Deferred until after the current update: save every window and quit.
        std::function<void()> save_all_and_quit;
        std::function<void(const std::string& text)> show_notice;
        std::function<void()> refresh;  // redraw every window
    };

    explicit Updater(Hooks hooks);

    const UpdateStatus& status() const { return status_; }
    const std::optional<std::string>& notified_version() const { return notified_version_; }

    void auto_check();
    void check_now(bool manual);
    void apply_check_result(CheckOutcome outcome, bool manual);
    void start_download();
    void apply_download_result(std::expected<std::filesystem::path, std::string> result, Manifest manifest);
    void launch_installer();

private:
    void set(UpdateStatus status);

    Hooks hooks_;
    UpdateStatus status_ = Idle{};
    std::optional<std::string> notified_version_;
};

// ---- the hand-off ----

// "$APPIMAGE --apply-update <pid> <path>": the program itself, started from
// its own AppImage so that it outlives this process's mount.
std::vector<std::string> hand_off_command(const std::filesystem::path& appimage, long pid,
                                          const std::filesystem::path& package);

// Starts the hand-off helper for a verified package: the Updater's
// start_helper hook.
std::expected<void, std::string> start_update_helper(const EnvLookup& env, const std::filesystem::path& package);

// The path of the running AppImage ($APPIMAGE: absolute, a regular file).
std::optional<std::filesystem::path> running_appimage(const EnvLookup& env);

struct ApplyContext {
    UpdateSettings settings;
    EnvLookup env = system_env();
    std::function<void(long pid)> wait_for_exit;
    std::function<std::expected<void, std::string>(const std::vector<std::string>& argv)> start;
};

// Blocks until the process has ended (or at once when there is none).
void wait_for_process_exit(long pid);

// The helper's work: wait for the old process, verify the package and its
// signature again, install it over the AppImage and start it. On any
// failure the AppImage stays as it was and is started again.
std::expected<void, std::string> apply_update(const ApplyContext& ctx, std::string_view pid, std::string_view package);

// For main(): the exit code when the arguments are "--apply-update <pid>
// <path>", else none (start normally).
std::optional<int> handle_apply_update(int argc, char** argv);

}  // namespace velto::update
