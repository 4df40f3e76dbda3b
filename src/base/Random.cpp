#include "base/Random.h"

#include <openssl/rand.h>

#include "base/Encoding.h"

namespace tovrel::inline base {

Result<std::string> RandomHex(std::size_t count) {
    std::string bytes(count, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        return Fail("the secure random source failed");
    }
    return EncodeHex(bytes);
}

}  // namespace tovrel::inline base
