#include "remote/HTTPConfig.h"

#include "support/Test.h"

namespace tovrel::remote {
namespace {

TEST(HTTPConfig, MovesCredentialsOutOfTheUrl) {
    const Config expected{"https://host:8/", "", "https", "host:8", 0, "me", "p w", "/"};
    EXPECT_EQ(Must(NormalizeHTTPConfig({.source = " HTTPS://me:p%20w@Host:8#x "})), expected);
    EXPECT_EQ(Must(NormalizeHTTPConfig({.source = "https://a:b@host:8", .user = "me", .password = "p w"})), expected);
    EXPECT_FALSE(NormalizeHTTPConfig({.source = "ftp://host/a"}));
    EXPECT_FALSE(NormalizeHTTPConfig({.source = "http://host/a", .user = "a:b"}));
}

TEST(HTTPConfig, FindsTheFileBrowserServerBehindAPage) {
    const struct {
        const char *page, *start, *source, *folder, *label;
    } cases[] = {
        {"http://h/files/Movies/2024/", "", "http://h/", "/Movies/2024", "h"},
        {"http://h/fb/files/Movies", "Other", "http://h/fb/", "/Other", "h/fb"},
        {"http://H/fb/login?x=1", "", "http://h/fb/", "/", "h/fb"},
    };
    for (const auto& [page, start, source, folder, label] : cases) {
        const Config config = Must(NormalizeFileBrowserConfig({.source = page, .user = "me", .path = start}));
        EXPECT_EQ(config, (Config{source, label, "filebrowser", "h", 0, "me", "", folder})) << page;
        EXPECT_EQ(Must(NormalizeFileBrowserConfig(config)), config);
    }
    EXPECT_FALSE(NormalizeFileBrowserConfig({.source = "http://h/api/public/dl/x", .user = "me"}));
    EXPECT_FALSE(NormalizeFileBrowserConfig({.source = "http://h/"}));
}

}  // namespace
}  // namespace tovrel::remote
