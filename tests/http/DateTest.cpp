/*
 * Checks that the three date forms of HTTP give the same second and that the preferred one is
 * written.
 */
#include "http/Date.h"

#include "support/Test.h"

namespace tovrel::http {
namespace {

TEST(Date, ReadsAllThreeFormsAndWritesThePreferredOne) {
    constexpr char kPreferred[] = "Sun, 06 Nov 1994 08:49:37 GMT";
    for (const char* text : {kPreferred, "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"}) {
        EXPECT_EQ(ParseDate(text), 784111777) << text;
    }
    EXPECT_EQ(FormatDate(784111777), kPreferred);
    // November has 30 days, and the last text lacks its seconds; neither may be bent into a nearby
    // time.
    for (const char* text : {"", "yesterday", "Sun, 31 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 08:49 GMT"}) {
        EXPECT_FALSE(ParseDate(text)) << text;
    }
}

}  // namespace
}  // namespace tovrel::http
