/*
 * Checks a bundle against its seal, a list of the hex digest and path of each file. The seal's
 * text is parsed into a map by path, and a recursive walk through the folders takes each file it
 * meets out of that map. A file without an entry was added, and an entry that is left after the
 * walk is a missing file. The first difference ends the check with an error.
 */
#include "update/Seal.h"

#include <cstring>
#include <map>

#include <fmt/core.h>

#include "base/Encoding.h"
#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Sha256.h"
#include "base/Text.h"

namespace tovrel::update {

namespace {

constexpr std::size_t kMaxSealSize = 16 * kMiB;
constexpr std::size_t kChunkSize = 128 * kKiB;

/// Hex digests by the file's path in the bundle.
using Listing = std::map<std::string, std::string>;

/// Names the file alone: the path leads through the user's folders.
Result<std::string> ReadSeal(const std::string& bundle) {
    auto text = ReadFile(path::Join(bundle, kSealFile), kMaxSealSize);
    // A missing seal is worded like any other missing file. Other errors end in the text of their
    // system code, or right after the file's name when they have none.
    if (!text && text.error().SystemCode() == ENOENT) {
        return Fail("file missing: " + std::string(kSealFile));
    }
    if (const int code = text ? 0 : text.error().SystemCode(); !text) {
        return Fail(fmt::format("cannot read {}{}{}", kSealFile, code ? ": " : "", code ? std::strerror(code) : ""));
    }
    return text;
}

Result<Listing> ParseSeal(std::string_view text) {
    Listing listing;
    // The final newline goes first, as it would otherwise leave an empty last line, which has no
    // separator and would count as malformed.
    for (const std::string_view line : Split(TrimSuffix(text, "\n"), "\n")) {
        const auto fields = Cut(line, "  ");
        // The line "ab12  Contents/Info" becomes the entry Contents/Info with the digest ab12. A
        // path listed twice is refused, since emplace would silently keep the first digest.
        if (!fields || !listing.emplace(fields->second, fields->first).second) {
            return Fail("the seal is malformed");
        }
    }
    return listing;
}

/// Checks the files below `folder` and strikes them off the listing.
Result<void> StrikeOff(const std::string& bundle, const std::string& folder, Listing& listing) {
    TRY_ASSIGN(const std::vector<FileInfo> entries, ReadFolder(path::Join(bundle, folder)));
    for (const FileInfo& entry : entries) {
        const std::string name = path::Join(folder, entry.name);
        if (entry.IsDirectory()) {
            TRY(StrikeOff(bundle, name, listing));
        } else if (name != kSealFile) {
            // Extracting removes the entry and yields its digest in one step. A listed name that
            // is neither a folder nor a regular file fails here too, before it is opened.
            const auto listed = listing.extract(name);
            if (!listed || !entry.IsRegular()) {
                return Fail("file added: " + name);
            }
            TRY_ASSIGN(OpenFile file, OpenFile::Open(path::Join(bundle, name)));
            TRY_ASSIGN(const std::string digest, DigestOf(file));
            if (EncodeHex(digest) != listed.mapped()) {
                return Fail("file modified: " + name);
            }
        }
    }
    return {};
}

}  // namespace

Result<std::string> DigestOf(OpenFile& file) {
    std::string buffer(kChunkSize, '\0');
    Sha256 digest;
    while (true) {
        TRY_ASSIGN(const std::size_t count, file.Read(buffer));
        if (count == 0) {
            return digest.Finish();
        }
        digest.Update({buffer.data(), count});
    }
}

Result<void> VerifySeal(const std::string& bundle) {
    TRY_ASSIGN(const std::string seal, ReadSeal(bundle));
    return VerifySeal(bundle, seal);
}

Result<void> VerifySeal(const std::string& bundle, std::string_view seal) {
    // The walk passes over the seal itself, so this comparison is what covers it.
    TRY_ASSIGN(const std::string own, ReadSeal(bundle));
    if (own != seal) {
        return Fail("file modified: " + std::string(kSealFile));
    }
    TRY_ASSIGN(Listing listing, ParseSeal(seal));
    TRY(StrikeOff(bundle, "", listing));
    if (!listing.empty()) {
        return Fail("file missing: " + listing.begin()->first);
    }
    return {};
}

}  // namespace tovrel::update
