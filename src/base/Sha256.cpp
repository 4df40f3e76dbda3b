#include "base/Sha256.h"

#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/sha.h>

#include "base/Encoding.h"
#include "base/Text.h"

namespace tovrel::inline base {

Sha256::Sha256() : state_(EVP_MD_CTX_new(), EVP_MD_CTX_free) {
    // Only a lack of memory can fail here, and a wrong digest would mix up cached files.
    if (!state_ || EVP_DigestInit_ex(state_.get(), EVP_sha256(), nullptr) != 1) {
        std::abort();
    }
}

void Sha256::Update(std::string_view bytes) {
    EVP_DigestUpdate(state_.get(), bytes.data(), bytes.size());
}

std::string Sha256::Finish() {
    std::string digest(SHA256_DIGEST_LENGTH, '\0');
    EVP_DigestFinal_ex(state_.get(), reinterpret_cast<unsigned char*>(digest.data()), nullptr);
    return digest;
}

std::string Sha256Hex(std::string_view bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return EncodeHex(hash.Finish());
}

std::string Sha256HexOfFields(std::initializer_list<std::string_view> fields) {
    return Sha256Hex(JoinTexts(fields, std::string_view("\0", 1)));
}

}  // namespace tovrel::inline base
