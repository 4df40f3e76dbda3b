#include "base/AtomicFile.h"

#include "support/Test.h"

namespace tovrel {
namespace {

TEST(AtomicFile, AppearsWholeOrLeavesNothing) {
    const TempFolder folder;
    const std::string path = folder.Write("kept", "old");
    Must(Must(AtomicFile::Create(path)).Write("abandoned"));
    EXPECT_FALSE(WriteFileAtomically(path + '\0' + "x", "cut short"));
    EXPECT_EQ(folder.Read("kept"), "old");

    Must(WriteFileAtomically(path, "new"));
    EXPECT_EQ(folder.Read("kept"), "new");
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace tovrel
