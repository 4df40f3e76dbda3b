// The build values of the bundle that the running program lies in, from its Info.plist, in place of those that the
// release fixes. So one program, copied into bundles of different versions, makes every version that a test needs.
// The feed's origin, which changes from test to test, is TEST_ORIGIN.

#include "base/Environment.h"
#include "base/Path.h"
#include "platform/Folders.h"
#include "update/Build.h"
#include "update/Bundle.h"

namespace tovrel::update {

Build ThisBuild() {
    const std::string bundle = path::Dir(path::Dir(path::Dir(platform::ExecutablePath())));
    const auto value = [&bundle](std::string_view key) { return plistValue(bundle, key).value_or(""); };
    return {.version = value("CFBundleShortVersionString"),
            .number = value("CFBundleVersion"),
            .bundleIdentifier = value("CFBundleIdentifier"),
            .origin = Environment("TEST_ORIGIN"),
            .publicKey = value("TovrelUpdatePublicKey")};
}

}  // namespace tovrel::update
