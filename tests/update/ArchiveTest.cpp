/*
 * Builds small zip archives with Python and checks what ExtractApp stages from them or which error
 * it reports. Each test works in a fresh TempFolder that holds a.zip, with stage beside it as the
 * target. The error texts are compared because they tell which check refused an archive, and the
 * folder listing shows whether staging had begun by then.
 */
#include "update/Archive.h"

#include <gmock/gmock.h>

#include "base/FileSystem.h"
#include "support/Run.h"
#include "support/Test.h"

namespace tovrel::update {
namespace {

/// Runs Python statements in which `add` writes an entry, whose header may state a false size.
std::string MakeZip(const TempFolder& folder, const std::string& statements) {
    // The size is changed after writestr, so the data stays intact and only the directory written
    // at closing carries the stated value. The content has 11 bytes, so the default is true. The
    // four spaces that end the script put the appended statements inside the with block, while the
    // archive is still open.
    const std::string script = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    def add(name, mode=0o100644, stated=11):
        entry = zipfile.ZipInfo(name)
        entry.external_attr = mode << 16
        archive.writestr(entry, "eleven byte", zipfile.ZIP_DEFLATED)
        entry.file_size = stated
    )";
    Output({{"python3", "-c", script + statements, folder / "a.zip"}});
    return folder / "a.zip";
}

TEST(Archive, WritesOnlyTheBundleAndWithPlainPermissions) {
    const TempFolder folder;
    // The modes are setuid with 0700, and 0600. They come out as 0755 and 0644, so only the
    // owner's execute bit makes a difference here.
    const std::string archive = MakeZip(
        folder, "add('Tovrel.app/a/run', 0o104700); add('Tovrel.app/data', 0o100600); add('__MACOSX/._Tovrel.app')");
    const StagedApp staged = Must(ExtractApp(archive, folder / "stage"));
    EXPECT_EQ(folder.Names("stage"), std::vector<std::string>{"Tovrel.app"});
    EXPECT_EQ(folder.Read("stage/Tovrel.app/a/run"), "eleven byte");
    EXPECT_EQ(Must(Stat(staged.bundle + "/a/run")).permissions, 0755u);
    EXPECT_EQ(Must(Stat(staged.bundle + "/data")).permissions, 0644u);
    // The stage folder exists by now, and extraction into it again must fail.
    EXPECT_FALSE(ExtractApp(archive, folder / "stage"));
}

// Data that cannot be expanded is told as such, not as an entry of another size.
TEST(Archive, TellsDamagedDataAsSuch) {
    const TempFolder folder;
    // The first match of the name is in the entry's local header, with the compressed data right
    // behind it. Overwriting 40 bytes from offset 20 breaks that data but leaves the directory and
    // its sizes whole.
    Output({{"python3", "-c", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as archive:
    archive.writestr("Tovrel.app/data", bytes(range(256)) * 400)
packed = bytearray(open(sys.argv[1], "rb").read())
data = packed.index(b"Tovrel.app/data") + len("Tovrel.app/data")
packed[data + 20:data + 60] = b"\xff" * 40
open(sys.argv[1], "wb").write(packed)
)",
             folder / "a.zip"}});
    EXPECT_THAT(ErrorText(ExtractApp(folder / "a.zip", folder / "stage")), testing::StartsWith("zip: "));
}

TEST(Archive, RefusesTricks) {
    const struct {
        const char* statements;
        const char* error;
        // Whether the stage folder remains after the refusal. A wrong size of 10 or 12 shows only
        // once the 11 bytes are expanded, whereas the sum 11 + 2^31 - 10 is refused from the
        // stated sizes, before staging.
        bool staged = false;
    } cases[] = {
        {"pass", "invalid update archive entry count"},
        {"[add(f'Tovrel.app/{n}') for n in range(20001)]", "invalid update archive entry count"},
        {"add('Tovrel.app/a'); add('Tovrel.app/../../b')", "unsafe update archive path"},
        {"add('../Tovrel.app/a')", "unsafe update archive path"},
        {"add('/Tovrel.app/a')", "unsafe update archive path"},
        {R"(add('Tovrel.app/a\\b'))", "unsafe update archive path"},
        {"add('Tovrel.app/a'); add('Tovrel.app/a')", "duplicate update archive entry"},
        {"add('Tovrel.app/a'); add('Tovrel.app/A')", "duplicate update archive entry"},
        {"add('Tovrel.app/a', 0o120777)", "update archive contains links or special files"},
        {"add('Tovrel.application/a')", "unexpected update archive root"},
        {"add('Tovrel.app/a'); add('Tovrel.app/b', stated=2**31 - 10)", "expanded update archive is too large"},
        {"add('Tovrel.app/a', stated=10)", "invalid expanded size for Tovrel.app/a", true},
        {"add('Tovrel.app/a', stated=12)", "invalid expanded size for Tovrel.app/a", true},
    };
    for (const auto& [statements, error, staged] : cases) {
        const TempFolder folder;
        EXPECT_EQ(ErrorText(ExtractApp(MakeZip(folder, statements), folder / "stage")), error) << statements;
        // One name is a.zip alone, two are a.zip and stage.
        EXPECT_EQ(folder.Names().size(), staged ? 2u : 1u) << statements;
    }
}

}  // namespace
}  // namespace tovrel::update
