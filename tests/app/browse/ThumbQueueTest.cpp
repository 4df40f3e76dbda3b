/*
 * Checks the order in which ThumbQueue hands out paths, that a later Add wakes a blocked Next, and
 * that Next comes back empty once its context ends.
 */
#include "app/browse/ThumbQueue.h"

#include <future>

#include "support/Test.h"

namespace tovrel::app {
namespace {

remote::Entry Video(const std::string& path) {
    return {.path = path, .video = true};
}

TEST(ThumbQueue, HandsOutEachVideoOnceAndTheVisibleOnesFirst) {
    ThumbQueue queue;
    const Rows rows({Video("/a"),
                     Video("/b"),
                     Video("/c"),
                     Video("/a"),
                     Video("/\xFF"),
                     {.path = "/song", .audio = true},
                     {.path = "/folder", .dir = true, .video = true}});
    queue.Add(rows);
    // U+FFFD stands in for the invalid byte 0xFF, yet Next gives back the raw path. The two named
    // paths come out in row order, not in the order given here.
    queue.Prioritize({"/\uFFFD", "/b"});
    queue.Prioritize({});
    for (const char* expected : {"/b", "/\xFF", "/a", "/c"}) {
        EXPECT_EQ(queue.Next({})->path, expected);
    }

    auto waiting = std::async(std::launch::async, [&] { return queue.Next({}); });
    // These rows were handed out before, so they must not wake the waiting call.
    queue.Add(rows);
    queue.Add(Rows({Video("/late")}));
    EXPECT_EQ(waiting.get()->path, "/late");
    EXPECT_FALSE(queue.Next(CancelScope({}, 10ms).context()));
}

}  // namespace
}  // namespace tovrel::app
