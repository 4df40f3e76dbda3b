#pragma once

#include <random>

#include "base/Number.h"
#include "base/TaskGroup.h"
#include "remote/FS.h"
#include "support/Media.h"
#include "support/Test.h"

namespace tovrel::remote {

/// The size of the `PatternBytes` file that the checks expect; not a multiple of any chunk size.
constexpr std::int64_t kPatternSize = 5 * kMiB + 123;

/// The bytes read, or the error's text.
inline std::string ReadText(FS& source, const std::string& path, std::int64_t offset, std::size_t size,
                            const Context& context = {}) {
    std::string bytes(size, '\0');
    const auto count = source.ReadAt(context, path, bytes, offset);
    return count ? bytes.substr(0, *count) : count.error().text();
}

/// Reads random ranges from several tasks at once, then the end of the file, then all of it as a stream.
inline void ExpectExactRanges(FS& source, const std::string& path) {
    TaskGroup readers;
    for (int seed = 1; seed <= 8; ++seed) {
        readers.Spawn([&, seed] {
            std::mt19937 random(seed);
            for (int read = 0; read < 5; ++read) {
                const std::size_t size = 1 + random() % kMiB;
                const std::int64_t offset = random() % (kPatternSize - size);
                const std::string bytes = ReadText(source, path, offset, size);
                EXPECT_TRUE(bytes == PatternBytes(size, offset)) << offset << ": " << bytes.substr(0, 80);
            }
        });
    }
    readers.Wait();
    EXPECT_EQ(ReadText(source, path, kPatternSize - 5, 10), PatternBytes(5, kPatternSize - 5));

    std::string whole(kPatternSize, '\0');
    whole.resize(Must(Must(dynamic_cast<RangeFS&>(source).OpenRange({}, path, 7))->ReadFull(whole)));
    EXPECT_TRUE(whole == PatternBytes(kPatternSize - 7, 7));
}

}  // namespace tovrel::remote
