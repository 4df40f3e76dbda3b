#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tovrel::inline base {

/// SHA-256 over bytes that arrive in parts.
class Sha256 {
public:
    Sha256();

    void Update(std::string_view bytes);
    /// The 32 bytes of the digest. Call it once.
    std::string Finish();

private:
    std::unique_ptr<evp_md_ctx_st, void (*)(evp_md_ctx_st*)> state_;
};

/// The digest as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);
/// The same over several fields with a zero byte between each two: the form of cache keys and source identities.
std::string Sha256HexOfFields(std::initializer_list<std::string_view> fields);

}  // namespace tovrel::inline base
