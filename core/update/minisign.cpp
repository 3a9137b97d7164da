/*
 * Reads minisign keys and signatures and checks packages against them with libsodium. The parsers
 * cut base64 blobs into fixed fields; nothing is proved until verify_digest runs. verify_bytes and
 * verify_file differ only in where the data comes from: both hash it with Blake2b and hand the
 * 64-byte digest to verify_digest, which checks the package's signature first and the trusted
 * comment's after it.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include "core/update/update.hpp"
#include "core/update/detail.hpp"

namespace velto::update {
namespace {

constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment: ";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

void init_sodium() {
    // sodium_init is safe to call repeatedly; a failure leaves verification
    // to report errors, since nothing here needs randomness.
    static const int once = sodium_init();
    (void)once;
}

using detail::trim;

// A newline at the very end adds no empty last line, and an empty text has no lines; the callers
// rely on this when they count. The views point into the given text.
std::vector<std::string_view> lines(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (line.ends_with('\r')) line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

// Accepts only text that decodes to exactly N bytes, and gives nothing otherwise.
template <std::size_t N>
std::optional<std::array<std::uint8_t, N>> base64(std::string_view text) {
    // Room for one byte more than wanted, so that a longer blob is caught.
    std::array<std::uint8_t, N + 1> bin{};
    std::size_t len = 0;
    const char* end = nullptr;
    // Given an end pointer, libsodium stops at the first character that isn't base64 and still
    // reports success, so the pointer has to be compared with the end of the text.
    if (sodium_base642bin(bin.data(), bin.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size() || len != N) {
        return std::nullopt;
    }
    std::array<std::uint8_t, N> out{};
    std::memcpy(out.data(), bin.data(), N);
    return out;
}

// The 42 bytes are 2 of algorithm, 8 of key id and 32 of key, hence the offsets 2 and 10.
std::expected<PublicKey, std::string> key_from_line(std::string_view line) {
    auto blob = base64<42>(trim(line));
    if (!blob) return std::unexpected("public key is not base64 of 42 bytes");
    if ((*blob)[0] != 'E' || (*blob)[1] != 'd') return std::unexpected("public key algorithm is not Ed25519");
    PublicKey key;
    std::memcpy(key.key_id.data(), blob->data() + 2, 8);
    std::memcpy(key.key.data(), blob->data() + 10, 32);
    return key;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
    // Trimmed before splitting, so that blank lines around the key don't change the line count. A
    // bare key line without its comment is accepted too.
    text = trim(text);
    auto ls = lines(text);
    if (ls.size() == 2 && ls[0].starts_with(UNTRUSTED_PREFIX)) return key_from_line(ls[1]);
    if (ls.size() == 1) return key_from_line(ls[0]);
    return std::unexpected("not a minisign public key");
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
    auto ls = lines(trim(text));
    if (ls.size() != 4) return std::unexpected("a signature has four lines");
    if (!ls[0].starts_with(UNTRUSTED_PREFIX)) return std::unexpected("no untrusted comment line");
    if (!ls[2].starts_with(TRUSTED_PREFIX)) return std::unexpected("no trusted comment line");
    // 74 bytes: 2 of algorithm, 8 of key id, 64 of signature. The algorithm is only stored here;
    // verify_digest judges it.
    auto blob = base64<74>(trim(ls[1]));
    auto global = base64<64>(trim(ls[3]));
    if (!blob || !global) return std::unexpected("signature lines are not base64 of the right length");
    Signature sig;
    std::memcpy(sig.algorithm.data(), blob->data(), 2);
    std::memcpy(sig.key_id.data(), blob->data() + 2, 8);
    std::memcpy(sig.signature.data(), blob->data() + 10, 64);
    // Kept as written, inner and trailing spaces included, because the global signature covers
    // these very bytes.
    sig.trusted_comment = std::string(ls[2].substr(TRUSTED_PREFIX.size()));
    sig.global_signature = *global;
    return sig;
}

Blake2b::Blake2b() {
    init_sodium();
    crypto_generichash_init(&state_, nullptr, 0, 64);
}

void Blake2b::update(std::span<const std::uint8_t> bytes) {
    crypto_generichash_update(&state_, bytes.data(), bytes.size());
}

// Ends the hash: the state can't take further updates or be finished again.
std::array<std::uint8_t, 64> Blake2b::finish() {
    std::array<std::uint8_t, 64> out{};
    crypto_generichash_final(&state_, out.data(), out.size());
    return out;
}

std::expected<void, std::string> verify_digest(const PublicKey& key, const Signature& sig,
                                               std::span<const std::uint8_t, 64> digest) {
    init_sodium();
    // The key id is not covered by either signature, so this only gives a clearer error; the proof
    // lies in the two checks below.
    if (sig.key_id != key.key_id) return std::unexpected("signed with another key");
    // "Ed" signs the file itself; only the prehashed form is accepted.
    if (sig.algorithm[0] != 'E' || sig.algorithm[1] != 'D') return std::unexpected("unsupported signature algorithm");
    if (crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(), key.key.data()) != 0) {
        return std::unexpected("signature does not match the file");
    }
    // The global signature is made over the 64 signature bytes followed by the comment. Until it
    // passes, the comment, which callers compare with the package name, could be anyone's text.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(), key.key.data()) != 0) {
        return std::unexpected("trusted comment signature does not match");
    }
    return {};
}

std::expected<void, std::string> verify_bytes(const PublicKey& key, const Signature& sig,
                                              std::span<const std::uint8_t> bytes) {
    Blake2b hash;
    hash.update(bytes);
    auto digest = hash.finish();
    return verify_digest(key, sig, digest);
}

std::expected<void, std::string> verify_file(const PublicKey& key, const Signature& sig,
                                             const std::filesystem::path& path) {
    // A link as the last path component is refused, and the type is checked on the open
    // descriptor, so the file examined is the file read.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(detail::errno_text(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected("not a regular file");
    }
    Blake2b hash;
    // Hashed in pieces of 64 KiB, so the size of a package doesn't matter for memory.
    std::vector<std::uint8_t> buf(1 << 16);
    while (true) {
        auto n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The text is taken before close, which may change errno.
            auto err = detail::errno_text(errno);
            ::close(fd);
            return std::unexpected(std::move(err));
        }
        if (n == 0) break;
        hash.update(std::span(buf.data(), static_cast<std::size_t>(n)));
    }
    ::close(fd);
    auto digest = hash.finish();
    return verify_digest(key, sig, digest);
}

}  // namespace velto::update
