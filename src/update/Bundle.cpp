/*
 * Finds the installed bundle that an executable belongs to, and checks that a staged bundle is the
 * one a release promises. Both rest on texts looked up in Info.plist, where a missing file, key or
 * text counts as a mismatch. The staged bundle must also have programs of the right architecture
 * and match its seal.
 */
#include "update/Bundle.h"

#include <fmt/core.h>

#include "base/FileSystem.h"
#include "base/Number.h"
#include "base/Path.h"
#include "base/Text.h"
#include "base/Xml.h"
#include "update/Seal.h"

namespace tovrel::update {

namespace {

constexpr std::size_t kMaxPlistSize = kMiB;

bool PlistSays(const std::string& bundle, std::string_view key, const std::string& expected) {
    const auto value = plistValue(bundle, key);
    return value && *value == expected;
}

}  // namespace

std::string ProgramIn(const std::string& bundle, std::string_view name) {
    return path::Join(bundle, "Contents/MacOS", name);
}

Result<std::string> plistValue(const std::string& bundle, std::string_view key) {
    TRY_ASSIGN(const std::string document, ReadFile(path::Join(bundle, "Contents/Info.plist"), kMaxPlistSize));
    TRY_ASSIGN(const xml::Element plist, xml::Parse(document));
    const std::vector<xml::Element>& items = plist["dict"].children;
    // Keys and values alternate, hence steps of two; a last key without a value is passed over. A
    // key whose value is not a string, such as a boolean, ends in the failure below.
    for (std::size_t index = 0; index + 1 < items.size(); index += 2) {
        if (items[index].name == "key" && items[index].text == key && items[index + 1].name == "string") {
            return std::string(TrimSpace(items[index + 1].text));
        }
    }
    return Fail(fmt::format("Info.plist has no text for {}", key));
}

Result<std::string> bundleFor(const Build& build, const std::string& executable) {
    TRY_ASSIGN(const std::string resolved, RealPath(executable));
    // Three steps up turn "/Applications/Tovrel.app/Contents/MacOS/Tovrel" into
    // "/Applications/Tovrel.app". Rebuilding the program's path from that then proves the layout,
    // and refuses any other program in the bundle.
    std::string bundle = path::Dir(path::Dir(path::Dir(resolved)));
    if (!bundle.ends_with(".app") || resolved != ProgramIn(bundle, kAppName)) {
        return Fail("updates require a packaged Tovrel.app");
    }
    // macOS may run a quarantined app from a read-only translocated path, and disk images are
    // mounted under /Volumes.
    if (Contains(bundle, "/AppTranslocation/") || bundle.starts_with("/Volumes/")) {
        return Fail("move Tovrel to a writable Applications folder before updating");
    }
    if (!PlistSays(bundle, "CFBundleIdentifier", build.bundleIdentifier)) {
        return Fail("unexpected application identity");
    }
    return bundle;
}

Result<void> validateBundle(const Build& build, const std::string& bundle, const Artifact& artifact,
                            std::string_view seal) {
    // Values are compared as text, so build 120 must be written "120", not "0120".
    const std::pair<std::string_view, std::string> expected[] = {{"CFBundleIdentifier", build.bundleIdentifier},
                                                                 {"CFBundleExecutable", std::string(kAppName)},
                                                                 {"CFBundleVersion", std::to_string(artifact.build)},
                                                                 {"CFBundleShortVersionString", artifact.version},
                                                                 {"TovrelUpdatePublicKey", build.publicKey}};
    for (const auto& [key, value] : expected) {
        if (!PlistSays(bundle, key, value)) {
            return Fail(fmt::format("new app has an unexpected {}", key));
        }
    }
    for (const std::string_view name : {kAppName, kHelperName}) {
        const auto architecture = platform::ExecutableArchitecture(ProgramIn(bundle, name));
        if (!architecture) {
            return Fail(architecture.error().Wrap(fmt::format("invalid {} executable: ", name)));
        }
        if (*architecture != artifact.arch) {
            return Fail("new app architecture does not match the signed release");
        }
    }
    // The seal comes from the caller, so the bundle is not measured by its own copy.
    if (const auto sealed = VerifySeal(bundle, seal); !sealed) {
        return Fail(sealed.error().Wrap("new app code signature is invalid: "));
    }
    return {};
}

}  // namespace tovrel::update
