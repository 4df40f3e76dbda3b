#include "platform/Allocator.h"

#include <malloc.h>

namespace tovrel::platform {
namespace {

/// The allocator's own first threshold, from which it would otherwise go up.
constexpr int kLargeBlock = 128 * 1024;

}  // namespace

void ReturnLargeBlocksWhenFreed() {
    // Setting the threshold also keeps the allocator from moving it again.
    mallopt(M_MMAP_THRESHOLD, kLargeBlock);
}

}  // namespace tovrel::platform
