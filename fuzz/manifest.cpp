// The payload of an update envelope, signed here with a key of the run's own, so that every input reaches the reader.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>

#include <openssl/evp.h>

#include "Check.h"
#include "update/Manifest.h"

namespace {

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// Puts the most significant byte first, the cast keeping the low eight bits of each shift:
// BigEndian(258, 2) shifts by 8 and then 0, giving the bytes 1 and 2.
std::string BigEndian(std::uint64_t number, int bytes) {
    std::string text;
    for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) {
        text += static_cast<char>(number >> shift);
    }
    return text;
}

// Made on the first call and kept. The seed is fixed and Ed25519 signatures are deterministic, so
// a saved input gives the same envelope in a later run.
const Key& SigningKey() {
    static const Key key = [] {
        const unsigned char seed[32] = {7};
        return Key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, seed, sizeof seed), EVP_PKEY_free);
    }();
    return key;
}

std::string PublicKey() {
    std::string key(32, '\0');
    std::size_t size = key.size();
    EVP_PKEY_get_raw_public_key(SigningKey().get(), reinterpret_cast<unsigned char*>(key.data()), &size);
    return key;
}

// Puts a 14-byte header before the payload and a 64-byte signature over both behind it. A payload
// of 5 bytes gives 8 + 2 + 4 + 5 = 19 signed bytes and an envelope of 83.
std::string Sign(std::string_view payload) {
    std::string message = "TOVRELUP" + BigEndian(1, 2) + BigEndian(payload.size(), 4);
    message.append(payload);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> state(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    // Ed25519 does its own hashing, so the digest stays null and the message must be signed in one
    // call.
    EVP_DigestSignInit(state.get(), nullptr, nullptr, nullptr, SigningKey().get());
    EVP_DigestSign(state.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(message.data()), message.size());
    return message + signature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovrel;
    static const std::string key = PublicKey();
    const std::string envelope = Sign(std::string_view(reinterpret_cast<const char*>(data), size));
    // A fixed clock keeps the result for an input independent of the day it runs.
    const auto now = update::Time(std::chrono::seconds(1'750'000'000));
    if (const auto manifest = update::Verify(envelope, key, now)) {
        FUZZ_CHECK(manifest->validate(now));
        std::ignore = manifest->Select("linux", "amd64", 1, platform::Version{6, 1});
    }
    return 0;
}
