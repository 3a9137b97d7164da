/*
 * Follows a self-update through all its steps: comparing versions, reading and validating the
 * manifest, downloading through curl, checking size and signature, and swapping the AppImage.
 * Signatures are made with a key pair generated at run time, and no test needs a network: process
 * calls go to a recording fake or to small shell scripts. The Updater tests replace its hooks with
 * a recorder and feed results in by hand, so they decide when a check or download ends. Messages
 * depend on a process-wide language flag, which the fixtures set to English first.
 */
#include "core/update/update.hpp"

#include <sodium.h>
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/flags/flags.hpp"

namespace up = velto::update;
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {

// A throwaway minisign key pair.
struct KeyPair {
    std::array<std::uint8_t, 32> pk{};
    std::array<std::uint8_t, 64> sk{};
    // Random key id, written into both the public key and each signature so that the two can be
    // matched before any cryptography.
    std::array<std::uint8_t, 8> id{};

    KeyPair() {
        // Must run before the other libsodium calls. It returns 1 when the library is already
        // initialised, which is fine; only a negative value is a failure.
        EXPECT_GE(sodium_init(), 0);
        crypto_sign_keypair(pk.data(), sk.data());
        randombytes_buf(id.data(), id.size());
    }

    static std::string b64(const std::uint8_t* data, std::size_t len) {
        std::string out(sodium_base64_ENCODED_LEN(len, sodium_base64_VARIANT_ORIGINAL), '\0');
        sodium_bin2base64(out.data(), out.size(), data, len, sodium_base64_VARIANT_ORIGINAL);
        // The encoded length from the macro includes the closing NUL, so the string is cut at the
        // first NUL.
        out.resize(std::strlen(out.c_str()));
        return out;
    }

    std::string public_line() const {
        // A public key is the two algorithm letters, the 8-byte key id and the 32-byte key, 42
        // bytes in all before encoding.
        std::vector<std::uint8_t> blob = {'E', 'd'};
        blob.insert(blob.end(), id.begin(), id.end());
        blob.insert(blob.end(), pk.begin(), pk.end());
        return b64(blob.data(), blob.size());
    }

    std::string public_text() const {
        // The id in the comment line is fixed and has nothing to do with the random one, so
        // parsing must take the id from the encoded data.
        return "untrusted comment: minisign public key 0123456789ABCDEF\n" + public_line() + "\n";
    }

    // What minisign -S writes; prehashed unless legacy is asked for.
    std::string sign(std::string_view data, std::string_view trusted, bool prehashed = true,
                     std::optional<std::array<std::uint8_t, 8>> key_id = std::nullopt) const {
        std::array<std::uint8_t, 64> digest{};
        // The prehashed form signs this 64-byte BLAKE2b digest; the legacy form signs the file
        // bytes themselves.
        crypto_generichash(digest.data(), digest.size(), reinterpret_cast<const std::uint8_t*>(data.data()),
                           data.size(), nullptr, 0);
        std::array<std::uint8_t, 64> sig{};
        if (prehashed) {
            crypto_sign_detached(sig.data(), nullptr, digest.data(), digest.size(), sk.data());
        } else {
            crypto_sign_detached(sig.data(), nullptr, reinterpret_cast<const std::uint8_t*>(data.data()), data.size(),
                                 sk.data());
        }
        // The second letter tells the two forms apart: 'D' for prehashed, 'd' for legacy.
        std::vector<std::uint8_t> blob = {'E', static_cast<std::uint8_t>(prehashed ? 'D' : 'd')};
        // A caller can put in a foreign key id, which makes a signature that claims one key but
        // was made with another.
        auto kid = key_id.value_or(id);
        blob.insert(blob.end(), kid.begin(), kid.end());
        blob.insert(blob.end(), sig.begin(), sig.end());
        // The second signature covers the first one followed by the trusted comment, so neither
        // can be changed or exchanged without breaking it.
        std::vector<std::uint8_t> global_msg(sig.begin(), sig.end());
        global_msg.insert(global_msg.end(), trusted.begin(), trusted.end());
        std::array<std::uint8_t, 64> global{};
        crypto_sign_detached(global.data(), nullptr, global_msg.data(), global_msg.size(), sk.data());
        return fmt::format("untrusted comment: signature from minisign secret key\n{}\ntrusted comment: {}\n{}\n",
                           b64(blob.data(), blob.size()), trusted, b64(global.data(), global.size()));
    }
};

const KeyPair& test_key() {
    // Created on first use and kept for the process, so that manifests signed in release() fit the
    // public key given to the settings.
    static const KeyPair key;
    return key;
}

up::EnvLookup env_of(std::map<std::string, std::string> vars) {
    // The lookup owns its copy of the map. An absent variable gives nullopt and a variable set to
    // "" gives an empty string; the gates in Check depend on that difference.
    return [vars = std::move(vars)](std::string_view name) -> std::optional<std::string> {
        auto it = vars.find(std::string(name));
        if (it == vars.end()) return std::nullopt;
        return it->second;
    };
}

// One folder per test: CTest runs the tests of this file in parallel.
fs::path scratch(std::string_view name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    auto dir =
        fs::path(VELTO_TEST_OUTPUT) / "update" / fmt::format("{}.{}.{}", info->test_suite_name(), info->name(), name);
    // Emptied on every call, so a test can ask for the same folder again and start over, as the
    // HandOff fixture does between cases.
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void write_file(const fs::path& p, std::string_view bytes,
                fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
    // The temporary stream closes at the end of the statement. Linux refuses to execute a file
    // that is still open for writing, and some of these files are scripts.
    std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Set explicitly, so the result does not depend on the umask; the default lets only the owner
    // read and write.
    fs::permissions(p, perms);
}

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string manifest_json(const up::Manifest& m) {
    nlohmann::json j = {{"version", m.version}, {"url", m.url}, {"size", m.size}, {"signature", m.signature}};
    return j.dump();
}

up::Manifest release(std::string version = "0.1.5", std::string_view payload = "new program") {
    auto name = up::installer_file_name(version);
    // Everything agrees: the URL ends in the installer name for this version, the size is that of
    // the payload, and the trusted comment is the same name. Tests spoil one of these at a time.
    return {version, "https://example.org/dl/" + name, payload.size(), test_key().sign(payload, name)};
}

class English : public ::testing::Test {
protected:
    // Set before each test but not restored afterwards, so a test that switches to Chinese sets it
    // back itself.
    void SetUp() override { velto::settings::ENGLISH = true; }
};

// ---- versions ----

TEST(Versions, ReadAndCompareAgainstTheProgramVersion) {
    struct Case {
        const char* text;
        int vs_current;  // -1 older, 0 same, 1 newer
    } cases[] = {
        {"0.1.4", 0},
        {"0.1.4.0", 0},
        {"00.01.04", 0},
        {"+0.+1.4", 0},
        {"0.1.5", 1},
        {"0.2", 1},
        {"1", 1},
        {"0.1.10", 1},
        {"0.1.3", -1},
        {"0.1", -1},
        {"18446744073709551615.0", 1},
    };
    auto current = *up::parse_version(up::PROGRAM_VERSION);
    for (const auto& c : cases) {
        auto v = up::parse_version(c.text);
        ASSERT_TRUE(v) << c.text;
        auto order = up::compare_versions(*v, current);
        EXPECT_EQ(order < 0 ? -1 : order > 0 ? 1 : 0, c.vs_current) << c.text;
    }
    // Each part takes one optional plus sign and at least one digit. It must also fit 64 bits:
    // 18446744073709551615 passes above, one more is refused here.
    for (const char* bad : {"", ".", "1..2", ".1", "1.", "+", "1.+", "++1", "-1", "1.-2", "1.a", "0.1.5-beta", " 1",
                            "1 ", "18446744073709551616", "1,2"}) {
        EXPECT_FALSE(up::parse_version(bad)) << bad;
    }
}

// ---- manifest ----

TEST(Manifest, ReadsTheObjectAndTheArrayForm) {
    // Unknown keys are skipped together with their nested values. The array form has no names and
    // relies on the order version, url, size, signature.
    auto m = up::read_manifest(
        R"({"version":"0.1.5","extra":{"a":[1,{"b":null}]},"url":"u","size":12,"signature":"s","more":true})");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(*m, (up::Manifest{"0.1.5", "u", 12, "s"}));
    auto a = up::read_manifest(" [\"0.1.5\", \"u\", 12, \"s\"] \n");
    ASSERT_TRUE(a) << a.error();
    EXPECT_EQ(*a, *m);
}

TEST(Manifest, RejectsAnythingButTheStrictForm) {
    // The size must be written as a non-negative integer that fits 64 bits, so "1", -1 and 1.0 all
    // fail. A byte order mark, a repeated known key, a trailing comma or anything after the value
    // is refused as well.
    const char* bad[] = {
        "",
        "\xEF\xBB\xBF{\"version\":\"1\",\"url\":\"u\",\"size\":1,\"signature\":\"s\"}",
        R"({"version":"1","version":"2","url":"u","size":1,"signature":"s"})",
        R"({"version":"1","url":"u","size":"1","signature":"s"})",
        R"({"version":"1","url":"u","size":-1,"signature":"s"})",
        R"({"version":"1","url":"u","size":1.0,"signature":"s"})",
        R"({"version":"1","url":"u","size":18446744073709551616,"signature":"s"})",
        R"({"version":1,"url":"u","size":1,"signature":"s"})",
        R"({"version":"1","url":["u"],"size":1,"signature":"s"})",
        R"({"version":"1","url":"u","size":1})",
        R"({"version":"1","url":"u","size":1,"signature":"s"} x)",
        R"({"version":"1","url":"u","size":1,"signature":"s"}{})",
        R"(["1","u",1])",
        R"(["1","u",1,"s","extra"])",
        R"(["1","u",1,"s",[]])",
        R"("just text")",
        R"({"version":"1","url":"u","size":1,"signature":"s",})",
    };
    for (const char* text : bad) {
        auto m = up::read_manifest(text);
        EXPECT_FALSE(m) << text;
        // The error may only be read when there is one, so a wrongly accepted text fails above
        // without being asked for its message.
        if (!m) {
            EXPECT_FALSE(m.error().empty());
        }
    }
    EXPECT_THAT(up::read_manifest(R"({"version":"1","url":"u","size":1})").error(), HasSubstr("signature"));
}

TEST(Manifest, ValidationNamesTheFirstFailingKey) {
    auto ok = release();
    struct Case {
        const char* what;
        up::Manifest m;
        bool override_in_force;
        std::string failing;  // empty: passes
    };
    // Changes one thing in a copy of a valid manifest, so a row fails because of that change.
    auto with = [&](auto change) {
        auto m = ok;
        change(m);
        return m;
    };
    const auto name = up::installer_file_name("0.1.5");
    // Keys are checked with version before url. Under the override plain http is allowed;
    // otherwise the scheme must be lower-case https. The size runs from 1 to 1 GiB inclusive. A
    // size of 1 passes although the signed payload has 11 bytes, since validation never sees the
    // file. The trusted comment must be exactly the installer name, without minisign's usual time
    // stamp.
    Case cases[] = {
        {"valid", ok, false, ""},
        {"bad version", with([](auto& m) { m.version = "0.1.5-rc1"; }), false, "version"},
        {"plain http", with([&](auto& m) { m.url = "http://example.org/" + name; }), false, "url"},
        {"plain http under override", with([&](auto& m) { m.url = "http://example.org/" + name; }), true, ""},
        {"upper-case scheme", with([&](auto& m) { m.url = "HTTPS://example.org/" + name; }), false, "url"},
        {"other version's file",
         with([](auto& m) { m.url = "https://example.org/" + up::installer_file_name("0.1.6"); }), false, "url"},
        {"file name without slash", with([&](auto& m) { m.url = "https://example.org" + name; }), false, "url"},
        {"size 0", with([](auto& m) { m.size = 0; }), false, "size"},
        {"size 1", with([](auto& m) { m.size = 1; }), false, ""},
        {"size 1 GiB", with([](auto& m) { m.size = 1'073'741'824; }), false, ""},
        {"size over 1 GiB", with([](auto& m) { m.size = 1'073'741'825; }), false, "size"},
        {"time stamp in trusted comment",
         with([&](auto& m) { m.signature = test_key().sign("x", "timestamp:1 file:" + name); }), false, "signature"},
        {"not a signature", with([](auto& m) { m.signature = "hello"; }), false, "signature"},
    };
    for (const auto& c : cases) {
        auto r = up::validate_manifest(c.m, c.override_in_force);
        EXPECT_EQ(r ? std::string() : r.error(), c.failing) << c.what;
    }
}

// ---- signatures ----

TEST(Minisign, AcceptsAPrehashedSignatureOfTheFile) {
    const auto& key = test_key();
    auto pk = up::parse_public_key(key.public_text());
    ASSERT_TRUE(pk) << pk.error();
    // The comment line is optional: the two-line text, the bare line and a line with blanks around
    // it give the same key.
    EXPECT_EQ(up::parse_public_key(key.public_line()), pk);  // the bare line too
    EXPECT_EQ(up::parse_public_key("\n  " + key.public_line() + "  \n"), pk);
    auto sig = up::parse_signature(key.sign("payload", "velto-md-1-linux-x64.AppImage"));
    ASSERT_TRUE(sig) << sig.error();
    EXPECT_EQ(sig->trusted_comment, "velto-md-1-linux-x64.AppImage");
    std::string_view data = "payload";
    EXPECT_TRUE(
        up::verify_bytes(*pk, *sig, std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size())));

    auto file = scratch("minisign") / "payload";
    write_file(file, data);
    EXPECT_TRUE(up::verify_file(*pk, *sig, file));
    auto link = file.parent_path() / "link";
    // The link leads to the very file that passed just before, so only its being a link can cause
    // the refusal.
    fs::create_symlink(file, link);
    EXPECT_FALSE(up::verify_file(*pk, *sig, link));  // links are not followed
}

TEST(Minisign, RefusesEveryOtherSignature) {
    const auto& key = test_key();
    const KeyPair other;
    auto pk = *up::parse_public_key(key.public_text());
    const std::string data = "payload";
    const std::string comment = "velto-md-1-linux-x64.AppImage";
    // A signature that cannot be parsed and one that does not verify both count as refused.
    auto check = [&](const std::string& sig_text, std::string_view bytes) {
        auto sig = up::parse_signature(sig_text);
        if (!sig) return false;
        return up::verify_bytes(pk, *sig, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
            .has_value();
    };
    EXPECT_TRUE(check(key.sign(data, comment), data));
    EXPECT_FALSE(check(other.sign(data, comment), data)) << "other key";
    // The key id matches here, so the refusal must come from the cryptographic check and not from
    // comparing ids.
    EXPECT_FALSE(check(other.sign(data, comment, true, key.id), data)) << "other key under our key id";
    // Correctly signed with our own key; the algorithm letters alone rule it out.
    EXPECT_FALSE(check(key.sign(data, comment, false), data)) << "legacy algorithm";
    EXPECT_FALSE(check(key.sign(data, comment), "paylaod")) << "altered file";

    auto text = key.sign(data, comment);
    auto altered = text;
    // The file and its own signature still fit, and only the signature over the trusted comment
    // reveals the change. Without that check, a package could be passed off as another version.
    altered.replace(altered.find(comment), comment.size(), "velto-md-2-linux-x64.AppImage");
    EXPECT_FALSE(check(altered, data)) << "altered trusted comment";

    for (const char* bad : {"", "untrusted comment: x\nAAAA\ntrusted comment: y\nAAAA\n", "one line",
                            "comment: x\nRWQ=\ntrusted comment: y\nAAAA\n"}) {
        EXPECT_FALSE(up::parse_signature(bad)) << bad;
    }
    for (const char* bad : {"", "RWQ=", "untrusted comment: a\nb\nc", "not base64 at all!"}) {
        EXPECT_FALSE(up::parse_public_key(bad)) << bad;
    }
    EXPECT_TRUE(up::parse_public_key(std::string(up::builtin_public_key())));
}

// ---- curl ----

struct FakeRunner {
    std::vector<std::vector<std::string>> calls;
    // The same reply is given for each call until a test replaces it.
    std::expected<up::ProcessOutput, std::string> reply = up::ProcessOutput{};

    up::ProcessRunner runner() {
        // Captures this, so the fake must outlive the context that holds the runner. The output
        // limit is ignored; a test reports an overflow through the reply instead.
        return [this](const std::vector<std::string>& argv, std::size_t) {
            calls.push_back(argv);
            return reply;
        };
    }
};

class Curl : public English {};

TEST_F(Curl, RunsWithAnArgumentVectorAndReportsFailures) {
    FakeRunner fake;
    up::UpdateContext ctx{.settings = {}, .env = env_of({}), .run = fake.runner()};
    fake.reply = up::ProcessOutput{0, "body", "", false};
    EXPECT_EQ(up::run_curl(ctx, {"--url", "https://x"}, false), "body");
    // The fixed options come first and the caller's arguments follow unchanged. Both the first
    // request and any redirect are held to https.
    EXPECT_THAT(fake.calls.back(), ElementsAre("curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https",
                                               "--connect-timeout", "15", "--url", "https://x"));
    (void)up::run_curl(ctx, {}, true);
    // Index 3 is the value after --proto; the last argument of run_curl adds http to it.
    EXPECT_EQ(fake.calls.back()[3], "=https,http");

    // Surrounding blanks and every leading "curl:" are removed, even a doubled one, before the
    // text goes into the message.
    fake.reply = up::ProcessOutput{22, "", "  curl: curl: (22) The requested URL returned error: 404\n", false};
    EXPECT_EQ(up::run_curl(ctx, {}, false).error(),
              "Could not reach the update server: (22) The requested URL returned error: 404");
    fake.reply = up::ProcessOutput{6, "", "bad \xff byte", false};
    // The byte 0xFF is not valid UTF-8 and is replaced by U+FFFD, so the message can be shown as
    // text.
    EXPECT_EQ(up::run_curl(ctx, {}, false).error(), "Could not reach the update server: bad \xEF\xBF\xBD byte");
    fake.reply = std::unexpected(std::string("No such file or directory"));
    EXPECT_EQ(up::run_curl(ctx, {}, false).error(), "curl: No such file or directory");
    // Output that was cut off is an error even with exit status 0; otherwise a partial manifest
    // would be passed on.
    fake.reply = up::ProcessOutput{0, "partial", "", true};
    EXPECT_THAT(up::run_curl(ctx, {}, false).error(), HasSubstr("Maximum file size exceeded"));

    velto::settings::ENGLISH = false;
    fake.reply = up::ProcessOutput{7, "", "curl: (7) refused", false};
    EXPECT_EQ(up::run_curl(ctx, {}, false).error(), "无法连接更新服务器: (7) refused");
    velto::settings::ENGLISH = true;
}

TEST_F(Curl, RealProcessesAreCappedAndMissingProgramsReported) {
    auto dir = scratch("process");
    auto script = dir / "fake-curl";
    // Writes 70000 bytes against a limit of 65536, so the result must hold exactly the limit and
    // report the overflow.
    write_file(script, "#!/bin/sh\nhead -c 70000 /dev/zero\necho oops >&2\nexit 3\n", fs::perms::owner_all);
    auto r = up::run_process({script.string()}, 65536);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(r->overflow);
    EXPECT_EQ(r->out.size(), 65536u);

    // With sh -c the word after the script becomes $0, so "ignored" has no effect. Output, error
    // text and exit status must arrive separately.
    auto echo = up::run_process({"sh", "-c", "printf 'a b'; printf err >&2; exit 4", "ignored"}, 100);
    ASSERT_TRUE(echo);
    EXPECT_EQ(*echo, (up::ProcessOutput{4, "a b", "err", false}));

    up::UpdateContext ctx{.settings = {}, .env = env_of({}), .run = up::run_process};
    ctx.settings.curl = (dir / "missing-curl").string();
    // The message starts with "curl" even though the configured program has another name.
    EXPECT_EQ(up::run_curl(ctx, {}, false).error(), "curl: No such file or directory");
}

// ---- check ----

class Check : public English {
protected:
    void SetUp() override {
        English::SetUp();
        auto dir = scratch("check");
        appimage = dir / "velto-md.AppImage";
        write_file(appimage, "old", fs::perms::owner_all);
    }

    // Each call gets a new context, but the fake is shared, so its calls add up over the whole
    // test.
    up::CheckOutcome check(std::map<std::string, std::string> vars, up::UpdateSettings settings = {}) {
        up::UpdateContext ctx{.settings = std::move(settings), .env = env_of(std::move(vars)), .run = fake.runner()};
        return up::check_for_update(ctx);
    }

    FakeRunner fake;
    fs::path appimage;
};

TEST_F(Check, GatesComeBeforeAnyDownload) {
    EXPECT_EQ(check({}), up::CheckOutcome(up::Unsupported{}));
    EXPECT_EQ(check({{"APPIMAGE", "relative.AppImage"}}), up::CheckOutcome(up::Unsupported{}));
    // KZV_SCRIPT blocks the check just by being set, even to an empty string.
    EXPECT_EQ(check({{"APPIMAGE", appimage.string()}, {"KZV_SCRIPT", ""}}), up::CheckOutcome(up::Unsupported{}));
    up::UpdateSettings bad_key;
    bad_key.public_key = "not a key";
    EXPECT_EQ(check({{"APPIMAGE", appimage.string()}}, bad_key), up::CheckOutcome(up::Unsupported{}));
    // The override skips the AppImage condition but not the key: without a usable public key no
    // update could be verified.
    EXPECT_EQ(check({{"VELTO_MD_UPDATE_URL", "http://x"}}, bad_key), up::CheckOutcome(up::Unsupported{}));
    EXPECT_TRUE(fake.calls.empty());
    // An empty override counts as none.
    EXPECT_EQ(check({{"VELTO_MD_UPDATE_URL", ""}, {"KZV_SCRIPT", "s"}}), up::CheckOutcome(up::Unsupported{}));
}

TEST_F(Check, FetchesValidatesAndCompares) {
    fake.reply = up::ProcessOutput{0, manifest_json(release()), "", false};
    EXPECT_EQ(check({{"APPIMAGE", appimage.string()}}), up::CheckOutcome(up::Newer{release()}));
    // The manifest request is limited to 20 seconds and 64 KiB, and the URL comes last, which the
    // later tests of back() rely on.
    EXPECT_THAT(fake.calls.back(),
                ElementsAre("curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https", "--connect-timeout", "15",
                            "--max-time", "20", "--max-filesize", "65536", "--url",
                            std::string(up::builtin_base_url()) + "/update-linux-x64.json"));

    // The override passes the gates, loses its trailing slashes and allows http.
    auto http = release();
    http.url = "http://local/" + up::installer_file_name("0.1.5");
    fake.reply = up::ProcessOutput{0, manifest_json(http), "", false};
    // No APPIMAGE is given and KZV_SCRIPT is set, so only the override can let this check through.
    EXPECT_EQ(check({{"VELTO_MD_UPDATE_URL", "http://local/base//"}, {"KZV_SCRIPT", "x"}}),
              up::CheckOutcome(up::Newer{http}));
    EXPECT_EQ(fake.calls.back().back(), "http://local/base/update-linux-x64.json");
    EXPECT_EQ(fake.calls.back()[3], "=https,http");
    // The fake still serves the http manifest. Without the override the same text is refused for
    // its url.
    EXPECT_EQ(check({{"APPIMAGE", appimage.string()}}),
              up::CheckOutcome(up::Failed{"Invalid update information: url"}));

    // Equal and older versions both count as up to date, so a downgrade is never offered.
    for (const char* same : {"0.1.4", "0.1.4.0", "0.0.9"}) {
        fake.reply = up::ProcessOutput{0, manifest_json(release(same)), "", false};
        EXPECT_EQ(check({{"APPIMAGE", appimage.string()}}), up::CheckOutcome(up::UpToDate{})) << same;
    }
    fake.reply = up::ProcessOutput{0, manifest_json(release()) + " trailing", "", false};
    auto garbled = check({{"APPIMAGE", appimage.string()}});
    // Index 2 is Failed. The assertion stops the test before std::get could throw on another
    // alternative.
    ASSERT_EQ(up::tag(garbled), 2);
    EXPECT_THAT(std::get<up::Failed>(garbled).message, HasSubstr("Unrecognised update information: "));
}

// ---- download ----

class Download : public English {
protected:
    void SetUp() override {
        English::SetUp();
        root = scratch("download");
        cache = root / "cache";
        // Points the cache into the scratch folder. The folder itself is not created here, so the
        // download has to make what it needs.
        env = {{"XDG_CACHE_HOME", cache.string()}};
        settings.public_key = test_key().public_text();
    }

    // A fake curl that writes the payload to the -o path.
    void serve(std::string_view payload) {
        auto body = root / "body";
        write_file(body, payload);
        auto script = root / "fake-curl";
        // Walks through its arguments, remembers the one after -o and copies the body there. It
        // ignores --max-filesize, so a body that is too long reaches the program's own size check.
        write_file(script,
                   fmt::format("#!/bin/sh\nwhile [ $# -gt 0 ]; do\n  if [ \"$1\" = -o ]; then out=\"$2\"; fi\n  shift\n"
                               "done\necho \"$0 $*\" > /dev/null\ncat '{}' > \"$out\"\n",
                               body.string()),
                   fs::perms::owner_all);
        settings.curl = script.string();
    }

    std::expected<fs::path, std::string> download(const up::Manifest& m) {
        up::UpdateContext ctx{.settings = settings, .env = env_of(env), .run = up::run_process};
        return up::download_update(ctx, m);
    }

    fs::path root, cache;
    std::map<std::string, std::string> env;
    up::UpdateSettings settings;
};

TEST_F(Download, VerifiesSizeAndSignatureBeforeMovingIntoPlace) {
    const std::string payload = "new program";
    auto m = release("0.1.5", payload);
    auto folder = cache / "velto.md" / "updates";
    fs::create_directories(folder);
    // Stands for a partial file from an interrupted run, which the next download must clear away.
    write_file(folder / "leftover.part", "old");

    serve(payload);
    auto path = download(m);
    ASSERT_TRUE(path) << path.error();
    EXPECT_EQ(*path, folder / "velto-md-0.1.5-linux-x64.AppImage");
    EXPECT_EQ(read_file(*path), payload);
    // The signature is stored beside the package because the hand-off verifies the file again and
    // reads it from there.
    EXPECT_EQ(read_file(path->string() + ".minisig"), m.signature);
    EXPECT_FALSE(fs::exists(folder / "leftover.part"));
    EXPECT_FALSE(fs::exists(path->string() + ".part"));
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The folder was created above with the default mode, so the download must narrow an existing
    // folder too and not only the ones it makes. The mask drops the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(folder.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // One byte less or more fails on the size, while "New program" has the right 11 bytes and
    // fails on the signature. The last row is signed correctly by our key, but its trusted comment
    // names 0.1.6, so a valid signature for one version does not serve another.
    struct Case {
        const char* what;
        std::string served;
        up::Manifest manifest;
        const char* detail;
    } cases[] = {
        {"one byte short", payload.substr(1), m, "size"},
        {"one byte long", payload + "!", m, "size"},
        {"altered", "New program", m, "signature"},
        {"other version's signature", payload,
         [&] {
             auto x = m;
             x.signature = test_key().sign(payload, up::installer_file_name("0.1.6"));
             return x;
         }(),
         "signature"},
    };
    for (const auto& c : cases) {
        serve(c.served);
        auto r = download(c.manifest);
        ASSERT_FALSE(r) << c.what;
        EXPECT_EQ(r.error(), fmt::format("The update package failed verification: {}", c.detail)) << c.what;
        // The successful download above left a package under this name. It must be gone after a
        // failure, so that an old file cannot be taken for the result.
        EXPECT_FALSE(fs::exists(folder / "velto-md-0.1.5-linux-x64.AppImage")) << c.what;
    }
    serve(payload);
    settings.public_key = "broken";
    EXPECT_EQ(download(m).error(), "The update package failed verification: key");
}

TEST_F(Download, FetchesWithTheSizeLimitIntoThePartialFile) {
    FakeRunner fake;
    up::UpdateContext ctx{.settings = settings, .env = env_of(env), .run = fake.runner()};
    auto m = release();
    // The fake reports success without writing anything, so the failure comes from opening the
    // partial file afterwards.
    auto r = up::download_update(ctx, m);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "No such file or directory");  // the fake wrote nothing
    const auto partial = cache / "velto.md" / "updates" / "velto-md-0.1.5-linux-x64.AppImage.part";
    // curl gets the manifest's size as its limit and writes to the .part name; the final name
    // appears only once the checks have passed.
    EXPECT_THAT(fake.calls.back(), ElementsAre("curl", "-fsSL", "--proto", "=https", "--proto-redir", "=https",
                                               "--connect-timeout", "15", "--max-time", "900", "--max-filesize",
                                               std::to_string(m.size), "-o", partial.string(), "--url", m.url));
}

TEST_F(Download, NeverFollowsALinkedFolder) {
    auto elsewhere = root / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(cache);
    // The link takes the place of the velto.md folder. The download must refuse it and leave the
    // link's target empty.
    fs::create_directory_symlink(elsewhere, cache / "velto.md");
    serve("new program");
    EXPECT_FALSE(download(release()));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    env = {};
    EXPECT_EQ(download(release()).error(), "No cache folder found");
}

// ---- status ----

struct Recorder {
    int refreshes = 0;
    std::vector<bool> checks;
    std::vector<up::Manifest> downloads;
    std::vector<std::string> notices;
    std::vector<fs::path> helpers;
    int quits = 0;
    bool auto_update = true;
    std::expected<void, std::string> helper_result{};

    // The hooks only record, except that auto_update and helper_result give the answers a test has
    // chosen. They capture this, so the recorder is declared before the Updater and outlives it.
    up::Updater::Hooks hooks() {
        return {
            .auto_update = [this] { return auto_update; },
            .spawn_check = [this](bool manual) { checks.push_back(manual); },
            .spawn_download = [this](const up::Manifest& m) { downloads.push_back(m); },
            .start_helper =
                [this](const fs::path& p) {
                    helpers.push_back(p);
                    return helper_result;
                },
            .save_all_and_quit = [this] { ++quits; },
            .show_notice = [this](const std::string& t) { notices.push_back(t); },
            .refresh = [this] { ++refreshes; },
        };
    }
};

class Status : public English {};

TEST_F(Status, ChecksRunOnlyWhereAllowed) {
    Recorder rec;
    up::Updater u(rec.hooks());
    rec.auto_update = false;
    u.auto_check();
    EXPECT_TRUE(rec.checks.empty());
    rec.auto_update = true;
    u.auto_check();
    EXPECT_THAT(rec.checks, ElementsAre(false));
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Idle{}));  // automatic checks show nothing while they run

    u.check_now(true);
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Checking{}));
    // The call above counted even though the automatic check had not reported back; this one is
    // dropped because a check by the user is already shown as running.
    u.check_now(true);  // already checking
    EXPECT_EQ(rec.checks.size(), 2u);

    u.apply_check_result(up::Unsupported{}, true);
    u.auto_check();
    EXPECT_EQ(rec.checks.size(), 2u);  // automatic checks stop after Unsupported
    u.check_now(true);
    EXPECT_EQ(rec.checks.size(), 3u);  // the user's does not
    u.apply_check_result(up::Failed{"Could not reach the update server: x"}, true);
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Failed{"Could not reach the update server: x"}));
    // The failure of an automatic check is not shown and leaves the earlier status in place.
    u.apply_check_result(up::Failed{"silent"}, false);
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Failed{"Could not reach the update server: x"}));

    u.apply_check_result(up::Newer{release()}, true);
    u.start_download();
    for (bool manual : {true, false}) u.check_now(manual);
    EXPECT_EQ(rec.checks.size(), 3u);  // nothing runs while downloading
    // A check that began before the download cannot take its status away.
    u.apply_check_result(up::UpToDate{}, false);
    // Index 5 is Downloading, the status that start_download set.
    EXPECT_EQ(up::tag(u.status()), 5);
}

TEST_F(Status, AutomaticChecksAnnounceEachVersionOnce) {
    Recorder rec;
    up::Updater u(rec.hooks());
    u.apply_check_result(up::Newer{release("0.1.5")}, true);
    EXPECT_TRUE(rec.notices.empty());  // the user asked; the settings page shows it
    // The manual result did not mark 0.1.5 as announced, so the first automatic one still shows a
    // notice; the second does not.
    u.apply_check_result(up::Newer{release("0.1.5")}, false);
    u.apply_check_result(up::Newer{release("0.1.5")}, false);
    EXPECT_THAT(rec.notices, ElementsAre("velto.md 0.1.5 is available. Click Update at the top of the sidebar."));
    velto::settings::ENGLISH = false;
    u.apply_check_result(up::Newer{release("0.1.6")}, false);
    velto::settings::ENGLISH = true;
    EXPECT_EQ(rec.notices.back(), "velto.md 0.1.6 已发布，点侧栏顶部的「更新」安装");
    EXPECT_EQ(u.notified_version(), "0.1.6");
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Available{release("0.1.6")}));
    // One refresh for each of the four results, including the one that repeated a known version.
    EXPECT_EQ(rec.refreshes, 4);
}

TEST_F(Status, DownloadAndInstallFollowTheirOrder) {
    Recorder rec;
    up::Updater u(rec.hooks());
    // Neither call does anything while idle: a download needs an available version and an install
    // needs a finished package.
    u.start_download();
    u.launch_installer();
    EXPECT_TRUE(rec.downloads.empty());
    EXPECT_TRUE(rec.helpers.empty());

    auto m = release();
    u.apply_check_result(up::Newer{m}, true);
    u.start_download();
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Downloading{m}));
    u.start_download();
    EXPECT_EQ(rec.downloads.size(), 1u);
    u.apply_download_result(std::unexpected(std::string("The update package failed verification: size")), m);
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Failed{"The update package failed verification: size"}));

    // A newer version found by an automatic check replaces the failure with Available, which
    // start_download needs.
    u.apply_check_result(up::Newer{m}, false);
    u.start_download();
    u.apply_download_result(fs::path("/cache/p"), m);
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Ready{m, "/cache/p"}));

    rec.helper_result = std::unexpected(std::string("Permission denied"));
    u.launch_installer();
    EXPECT_EQ(u.status(), up::UpdateStatus(up::Failed{"Permission denied"}));
    // The program quits only after the helper has started; otherwise a failed start would leave
    // nothing running.
    EXPECT_EQ(rec.quits, 0);

    // The failed start gave up the Ready status, so the whole way from check to download is gone
    // through again.
    u.apply_check_result(up::Newer{m}, false);
    u.start_download();
    u.apply_download_result(fs::path("/cache/p"), m);
    rec.helper_result = {};
    u.launch_installer();
    EXPECT_EQ(u.status(), up::UpdateStatus(up::InstallPending{m}));
    EXPECT_EQ(rec.quits, 1);
    EXPECT_THAT(rec.helpers, ElementsAre("/cache/p", "/cache/p"));
}

// ---- hand-off ----

class HandOff : public English {
protected:
    void SetUp() override {
        English::SetUp();
        // VerifiesAgainAndKeepsTheOldProgramOnFailure calls SetUp again for each case, so the
        // records of the previous case must go.
        waited.clear();
        started.clear();
        root = scratch("handoff");
        folder = root / "cache" / "velto.md" / "updates";
        fs::create_directories(folder);
        appimage = root / "apps" / "velto-md.AppImage";
        fs::create_directories(appimage.parent_path());
        write_file(appimage, "old program", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
        package = folder / up::installer_file_name("0.1.5");
        write_file(package, "new program");
        // Signed under the package's own file name, since the trusted comment is compared with it.
        write_file(package.string() + ".minisig", test_key().sign("new program", package.filename().string()));
        ctx.settings.public_key = test_key().public_text();
        ctx.env = env_of({{"XDG_CACHE_HOME", (root / "cache").string()}, {"APPIMAGE", appimage.string()}});
        // Waiting and starting are only recorded, so no process has to end and no AppImage is run.
        ctx.wait_for_exit = [this](long pid) { waited.push_back(pid); };
        ctx.start = [this](const std::vector<std::string>& argv) {
            started.push_back(argv);
            return std::expected<void, std::string>{};
        };
    }

    fs::path root, folder, appimage, package;
    up::ApplyContext ctx;
    std::vector<long> waited;
    std::vector<std::vector<std::string>> started;
};

TEST_F(HandOff, CommandIsTheAppImageItself) {
    EXPECT_THAT(up::hand_off_command("/a/velto.AppImage", 42, "/c/p"),
                ElementsAre("/a/velto.AppImage", "--apply-update", "42", "/c/p"));
}

TEST_F(HandOff, ReplacesTheAppImageWithTheVerifiedPackage) {
    auto r = up::apply_update(ctx, "4242", package.string());
    ASSERT_TRUE(r) << r.error();
    // The process id arrives as text and is waited for as a number, so that the old program has
    // ended before its file is replaced.
    EXPECT_THAT(waited, ElementsAre(4242));
    EXPECT_EQ(read_file(appimage), "new program");
    auto perms = fs::status(appimage).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    EXPECT_NE(perms & fs::perms::others_read, fs::perms::none);  // the old mode is kept
    // The package was written without any execute bit, so the hand-off has to set it.
    EXPECT_NE(fs::status(package).permissions() & fs::perms::owner_exec, fs::perms::none);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_THAT(started[0], ElementsAre(fs::canonical(appimage).string()));
}

TEST_F(HandOff, VerifiesAgainAndKeepsTheOldProgramOnFailure) {
    // Every row must leave the old program in place. The copy outside the download folder keeps
    // its valid signature and name, so only its location is wrong. The paths stay valid after each
    // SetUp because the scratch folder has the same name every time.
    struct Case {
        const char* what;
        std::function<void()> spoil;
        std::string path;
    } cases[] = {
        {"package changed after download", [&] { write_file(package, "evil program"); }, package.string()},
        {"signature by another key",
         [&] { write_file(package.string() + ".minisig", KeyPair().sign("new program", package.filename().string())); },
         package.string()},
        {"signature missing", [&] { fs::remove(package.string() + ".minisig"); }, package.string()},
        {"not from the download folder",
         [&] {
             fs::copy_file(package, root / package.filename());
             fs::copy_file(package.string() + ".minisig", (root / package.filename()).string() + ".minisig");
         },
         (root / package.filename()).string()},
        {"a name we never make", [&] { fs::copy_file(package, folder / "other.AppImage"); },
         (folder / "other.AppImage").string()},
    };
    for (const auto& c : cases) {
        // Restores the package, its signature and the AppImage, so each case is spoiled in one way
        // only.
        SetUp();
        c.spoil();
        auto r = up::apply_update(ctx, "7", c.path);
        EXPECT_FALSE(r) << c.what;
        EXPECT_EQ(read_file(appimage), "old program") << c.what;
        EXPECT_EQ(started.size(), 1u) << c.what;  // the old one runs again
    }

    SetUp();
    EXPECT_FALSE(up::apply_update(ctx, "12x", package.string()));
    // A process id must be a positive number with nothing after it. Such a call is refused before
    // anything is waited for or started, unlike the cases above, where the old program is started
    // again.
    EXPECT_FALSE(up::apply_update(ctx, "0", package.string()));
    EXPECT_TRUE(waited.empty());
    EXPECT_TRUE(started.empty());
}

TEST(HandOffEntry, OnlyTakesItsOwnArguments) {
    char prog[] = "velto-md";
    char flag[] = "--apply-update";
    char other[] = "--other";
    char* none[] = {prog, other};
    // No value means that the arguments are not meant for this entry point.
    EXPECT_EQ(up::handle_apply_update(2, none), std::nullopt);
    // With a count of 1 only the program name may be looked at.
    EXPECT_EQ(up::handle_apply_update(1, none), std::nullopt);
    char* short_args[] = {prog, flag};
    // The flag matches but the process id and the package path are missing, which gives the exit
    // status 2.
    EXPECT_EQ(up::handle_apply_update(2, short_args), 2);
}

}  // namespace
