/*
 * Pins down how a URL is parsed, printed, resolved against a base and compared by origin, and how
 * query strings are written and read. The parsing and resolving checks compare printed text, so a
 * change in either parsing or printing shows up here.
 */
#include "http/Url.h"

#include "support/Test.h"

namespace tovrel::http {
namespace {

TEST(Url, TakesApartAndPrintsAgain) {
    const Url url = Must(Url::Parse("HTTPS://me%40home:p@ss@[::1]:8443/a%2Fb/é c.mkv?x=1&y=%zz#top"));
    EXPECT_EQ(url.user, (UserInfo{"me@home", "p@ss"}));
    EXPECT_EQ(url.Hostname(), "::1");
    EXPECT_EQ(url.Port(), "8443");
    // Path() decodes %2F into a plain slash while ToString() keeps the escape, so the printed form
    // cannot be rebuilt from the decoded path.
    EXPECT_EQ(url.Path(), "/a/b/é c.mkv");
    EXPECT_EQ(url.ToString(), "https://me%40home:p%40ss@[::1]:8443/a%2Fb/%C3%A9%20c.mkv?x=1&y=%zz#top");

    for (const char* text :
         {"file:///tmp/a.mkv", "magnet:?xt=urn:btih:00", "mailto:me", "a/b?c", "http://host", "////a", "http:////a"}) {
        EXPECT_EQ(Must(Url::Parse(text)).ToString(), text);
    }
    EXPECT_FALSE(Must(Url::Parse("http:video.mkv")).IsHttp());
    EXPECT_FALSE(Must(Url::Parse("http://:80/")).IsHttp());
}

TEST(Url, RefusesMalformedText) {
    for (const char* text : {"http://a/\r\nHost: b", "http://a:x/", "http://a b/", "http://[::1/", "http://::1/",
                             "http://a/100%", "http://a/%4", "http://a\\b/", "://a", "1:2"}) {
        EXPECT_FALSE(Url::Parse(text)) << text;
    }
}

TEST(Url, ResolvesReferences) {
    const Url base = Must(Url::Parse("http://a/b/c/d;p?q"));
    // The base's last segment, d;p, gives way to the reference, so g lands beside it under /b/c/.
    // Surplus .. steps stop at the root.
    const std::pair<const char*, const char*> cases[] = {
        {"", "http://a/b/c/d;p?q"},
        {"g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"..", "http://a/b/"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"../../../g", "http://a/g"},
        {"g//h", "http://a/b/c/g//h"},
        {"https://x/./y", "https://x/y"},
    };
    for (const auto& [reference, expected] : cases) {
        EXPECT_EQ(Must(base.Resolve(reference)).ToString(), expected) << reference;
    }
    EXPECT_EQ(Must(Must(Url::Parse("http://a")).Resolve("g")).ToString(), "http://a/g");
}

TEST(Url, ComparesOrigins) {
    const auto origin = [](const char* text) { return Must(Url::Parse(text)).Origin(); };
    EXPECT_EQ(origin("https://Example.org/a"), origin("https://me@example.org:443/b"));
    EXPECT_NE(origin("http://example.org:443/"), origin("https://example.org/"));
    EXPECT_NE(origin("http://example.org/"), origin("http://example.org:81/"));
}

TEST(Url, EncodesAndParsesQueries) {
    const Query query{{"to", "/a b+é"}, {"action", "x&y=z"}};
    // Keys come out sorted, action before to; a space becomes + and a real plus becomes %2B.
    EXPECT_EQ(EncodeQuery(query), "action=x%26y%3Dz&to=%2Fa+b%2B%C3%A9");
    EXPECT_EQ(ParseQuery(EncodeQuery(query)), query);
    // The first a wins, the empty pair is skipped, b without = gets an empty value, and c is
    // dropped for its broken escape.
    EXPECT_EQ(ParseQuery("a=1&&a=2&b&c=%"), (Query{{"a", "1"}, {"b", ""}}));
}

}  // namespace
}  // namespace tovrel::http
