/*
 * Encodes values as compact JSON and parses the text again, expecting the second encoding to match
 * the first.
 */
#include "base/Json.h"

#include <cmath>
#include <limits>

#include "support/Test.h"

namespace tovrel::inline base::json {
namespace {

TEST(Json, EncodesCompactTextThatReadsBackTheSame) {
    // Members keep the order in which they were given. NaN and infinity have no form in JSON and
    // become null, and an invalid byte becomes U+FFFD, so that the text stays valid UTF-8.
    const struct {
        Value value;
        std::string_view text;
    } cases[] = {
        {nullptr, "null"},
        {true, "true"},
        {-7, "-7"},
        {std::numeric_limits<std::uint64_t>::max(), "18446744073709551615"},
        {1.0, "1.0"},
        {0.1, "0.1"},
        {-2.5e-7, "-2.5e-07"},
        {1e300, "1e+300"},
        {std::nan(""), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {"a\"b\\c\n\t\x01/é", R"("a\"b\\c\n\t\u0001/é")"},
        {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
        {Array{}, "[]"},
        {Array{1, "x", Array{nullptr}}, R"([1,"x",[null]])"},
        {Object{}, "{}"},
        {Object{{"b", 1}, {"a", Object{{"c", false}}}}, R"({"b":1,"a":{"c":false}})"},
        // A repeated key stands once, where it first stood, with the value that counts.
        {Object(std::vector<Member>{{"k", 1}, {"x", 2}, {"k", 3}}), R"({"k":3,"x":2})"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(Encode(value), text);
        // The round trip also guards the kind of a number: if 1.0 were read as an integer, it
        // would come back as 1.
        const Result<Value> read = Parse(Encode(value));
        ASSERT_TRUE(read) << text;
        if (text != "null") {
            EXPECT_EQ(Encode(*read), text);
        }
    }
}

}  // namespace
}  // namespace tovrel::inline base::json
