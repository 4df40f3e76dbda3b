/*
 * Gives JSON texts to DecodeListing and compares the entries or the error that come back, without
 * a server. The tests separate single entries that are dropped from answers that are refused as a
 * whole.
 */
#include "remote/filebrowser/FileBrowserListing.h"

#include "base/Calendar.h"
#include "remote/Server.h"
#include "support/Test.h"

namespace tovrel::remote {
namespace {

// Names that would lead out of the folder, a negative size and a null are skipped, and the rest
// stays. Folders come first, then names without regard to case. A type sets the kind where there
// is one, so "talk" is audio; otherwise the extension does.
TEST(FileBrowserListing, KeepsOnlyEntriesWithinTheFolder) {
    const auto entries = Must(DecodeListing(R"({"isDir": true, "items": [
        {"name": "b.mkv", "size": 5, "modified": "2024-02-29T23:59:59.5+01:00"},
        {"name": "talk", "size": 2, "type": "audio", "modified": "0001-01-01T00:00:00Z"},
        {"name": "A", "size": 1, "type": "video"},
        {"name": "x.mp4", "isDir": true, "size": 4096},
        {"name": ".hidden.mp3"},
        {"name": "a/b.mp4"}, {"name": ".."}, {"name": "."}, {"name": ""}, {"name": "neg.mp4", "size": -1}, null]})",
                                            "/f"));
    // Half a second before midnight at +01:00 is 22:59:59.5 in UTC, and the fraction is kept.
    const std::int64_t leapNight = *ParseTimestamp("2024-02-29T22:59:59.5Z");
    EXPECT_EQ(entries, (std::vector<Entry>{
                           {"x.mp4", "/f/x.mp4", 4096, 0, true, false, false},
                           {".hidden.mp3", "/f/.hidden.mp3", 0, 0, false, false, true},
                           {"A", "/f/A", 1, 0, false, true, false},
                           {"b.mkv", "/f/b.mkv", 5, leapNight, false, true, false},
                           {"talk", "/f/talk", 2, 0, false, false, true},
                       }));
}

TEST(FileBrowserListing, RefusesWhatIsNoFolderListing) {
    const std::pair<const char*, const char*> cases[] = {
        {R"({"isDir": false, "name": "a.mp4"})", "Choose a folder in File Browser"},
        {"<html>login</html>", "The server did not return a File Browser folder listing; check its base URL"},
        {R"({"isDir": true, "items": [{"name": "a", "size": 1.5}]})",
         "The server did not return a File Browser folder listing; check its base URL"},
        {R"({"isDir": true, "items": [{"name": "a", "modified": "yesterday"}]})",
         "The server did not return a File Browser folder listing; check its base URL"},
    };
    for (const auto& [body, error] : cases) {
        EXPECT_EQ(ErrorText(DecodeListing(body, "/")), error) << body;
    }
}

TEST(FileBrowserListing, HoldsNoMoreEntriesThanAnyListingMay) {
    const auto listing = [](std::size_t count) {
        // The ".." entry is dropped and must not count, so a listing at the limit holds one item
        // more than the entries it yields. It also lets each numbered item begin with a comma.
        std::string body = R"({"isDir": true, "items": [{"name": ".."})";
        for (std::size_t number = 0; number < count; ++number) {
            body += R"(, {"name": ")" + std::to_string(number) + R"("})";
        }
        return body + "]}";
    };
    EXPECT_EQ(Must(DecodeListing(listing(kListingEntryLimit), "/")).size(), kListingEntryLimit);
    EXPECT_EQ(ErrorText(DecodeListing(listing(kListingEntryLimit + 1), "/")),
              "This File Browser folder listing exceeds the 100,000-entry limit");
}

}  // namespace
}  // namespace tovrel::remote
