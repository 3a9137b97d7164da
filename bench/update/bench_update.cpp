/*
 * Times checking the signature of a 128 MiB file of random bytes. The set-up writes the file,
 * makes a key pair for this run, and signs so that both signatures in up::Signature match. Only
 * verify_file is inside the loop, and a failed check marks the run as an error.
 */
#include "core/update/update.hpp"

#include <benchmark/benchmark.h>
#include <sodium.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace up = velto::update;

namespace {

// Verifying a package the size of a typical AppImage, read as a stream.
void BM_VerifyPackageFile(benchmark::State& state) {
    if (sodium_init() < 0) {
        state.SkipWithError("libsodium unavailable");
        return;
    }
    // The argument is in MiB: 128 becomes 134,217,728 bytes.
    const auto size = static_cast<std::size_t>(state.range(0)) << 20;
    std::string data(size, '\0');
    randombytes_buf(data.data(), data.size());
    auto path = std::filesystem::temp_directory_path() / "velto-bench-package";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before verify_file opens it.
    std::ofstream(path, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));

    unsigned char pk[32], sk[64];
    crypto_sign_keypair(pk, sk);
    up::PublicKey key;
    std::copy(pk, pk + 32, key.key.begin());
    up::Signature sig;
    sig.algorithm = {'E', 'D'};
    sig.trusted_comment = "velto-md-1-linux-x64.AppImage";
    up::Blake2b hash;
    hash.update(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    auto digest = hash.finish();
    crypto_sign_detached(sig.signature.data(), nullptr, digest.data(), digest.size(), sk);
    // The second signature covers the first one's bytes followed by the trusted comment, so it can
    // only be made after the first, and changing the comment means signing again.
    std::string global(sig.signature.begin(), sig.signature.end());
    global += sig.trusted_comment;
    crypto_sign_detached(sig.global_signature.data(), nullptr, reinterpret_cast<const unsigned char*>(global.data()),
                         global.size(), sk);

    for (auto _ : state) {
        auto ok = up::verify_file(key, sig, path);
        if (!ok) state.SkipWithError(ok.error().c_str());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(size) * state.iterations());
    std::filesystem::remove(path);
}
BENCHMARK(BM_VerifyPackageFile)->Arg(128)->Unit(benchmark::kMillisecond);

}  // namespace
