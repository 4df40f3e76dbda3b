#include "stream/BlockBuffer.h"

#include <mutex>
#include <vector>

namespace tovrel::stream {

namespace {

/// Blocks are made on one thread and die on another. Left to the allocator, every thread's arena would in time grow to
/// the size of the whole memory cache; so a dead block's buffer goes to the next new one.
class SpareBuffers {
public:
    std::unique_ptr<std::string> Take() {
        std::lock_guard lock(mutex_);
        if (buffers_.empty()) {
            return std::make_unique<std::string>();
        }
        auto buffer = std::move(buffers_.back());
        buffers_.pop_back();
        return buffer;
    }

    void Keep(std::unique_ptr<std::string> buffer) {
        std::lock_guard lock(mutex_);
        if (buffers_.size() < kCapacity) {
            buffers_.push_back(std::move(buffer));
        }
    }

private:
    static constexpr std::size_t kCapacity = 32;

    std::mutex mutex_;
    std::vector<std::unique_ptr<std::string>> buffers_;
};

}  // namespace

std::shared_ptr<std::string> NewBlockBuffer(std::int64_t length) {
    static const auto shared = std::make_shared<SpareBuffers>();
    auto buffer = shared->Take();
    buffer->reserve(kBlockSize);
    buffer->resize(length);
    return {buffer.release(),
            [spares = shared](std::string* dead) { spares->Keep(std::unique_ptr<std::string>(dead)); }};
}

Block ReadBlock(const OpenFile& file, std::int64_t offset, std::int64_t length) {
    auto block = NewBlockBuffer(length);
    const auto count = file.ReadAt(*block, offset);
    return count && *count == block->size() ? block : nullptr;
}

}  // namespace tovrel::stream
