/*
 * Takes a bundled app through whole updates against a local feed, and checks what the user was
 * told, which version is installed in the end and what is left in the installed folder. The app
 * started by a test writes to installed/journal, the helper prepares and exchanges the bundles,
 * and the version started afterwards adds its lines to the same journal. Work goes on after the
 * first process has ended, so tests poll for journal lines and files before they look at the
 * bundle. Install holds the shared steps, and Helper builds on it to start the helper alone, with
 * arguments that the test chooses.
 */
#include <fmt/core.h>
#include <gmock/gmock.h>

#include <csignal>
#include <functional>

#include "ReleaseFixture.h"
#include "base/FileSystem.h"
#include "base/Path.h"
#include "base/Text.h"
#include "support/BuildTree.h"
#include "support/Run.h"
#include "update/Bundle.h"
#include "update/Seal.h"
#include "update/Workspace.h"

namespace tovrel::update {
namespace {

class Install : public ReleaseFixture {
protected:
    /// Runs the installed app through an update, and returns the last thing that it told the user.
    std::string Update(const std::string& newApp = "", const std::string& atExit = "commit",
                       const std::string& helper = "") const {
        // Emptied first, so that the line returned, and whatever Reports finds later, belongs to
        // this run and not to an earlier update of the same test.
        folder_.Write("installed/journal", "");
        Output({{ProgramIn(installed_, kAppName), atExit},
                {{"TEST_ORIGIN", nginx_.TlsUrl("")}, {"TEST_NEW_APP", newApp}, {"TEST_HELPER", helper}}});
        return std::string(Split(folder_.Read("installed/journal"), "\n").front());
    }

    bool Reports(const std::string& line) const {
        // Only the end of the journal is compared, so a line is found only while nothing follows
        // it. The added newline keeps a half-written line from matching. The text may span several
        // lines, as in ExpectRolledBack.
        return Eventually([&] { return folder_.Read("installed/journal").ends_with(line + "\n"); });
    }

    void ExpectRefused(const std::string& text) const {
        EXPECT_EQ(Update(), text);
        // Checked without waiting: a refused update must have removed its workspace by the time
        // Update returns, whereas the cleanup after a rollback is given time.
        EXPECT_TRUE(Workspaces().empty()) << text;
        ExpectInstalled("1");
    }

    /// Once the restored app has told the user, nothing of the update is left.
    void ExpectRolledBack(const std::string& newApp, const std::string& reason) const {
        Publish();
        EXPECT_EQ(Update(newApp), "Restarting Tovrel…");
        // An assertion, because the checks below mean nothing before the restored app has spoken.
        // The report must be the line right after the restored one.
        ASSERT_TRUE(Reports("restored 1.0.0\nreport: " + reason));
        ExpectInstalled("1");
        EXPECT_TRUE(Eventually([&] { return Workspaces().empty(); })) << testing::PrintToString(Workspaces());
    }
};

TEST_F(Install, RestartsAsTheNewVersionAndLeavesNoWorkspace) {
    Publish();
    EXPECT_EQ(Update(), "Restarting Tovrel…");
    ASSERT_TRUE(Reports("running 2.0.0"));
    ExpectInstalled("2");
    EXPECT_TRUE(Workspaces().empty());
    // This run starts what is now installed, version 2, against the same feed, whose build is no
    // higher, so no update follows.
    EXPECT_EQ(Update(), "Tovrel 2.0.0 is up to date.");
}

TEST_F(Install, KeepsAVersionThatQuitsAtOnceAfterReportingHealthy) {
    Publish();
    EXPECT_EQ(Update("quit"), "Restarting Tovrel…");
    ASSERT_TRUE(Reports("quit 2.0.0"));
    EXPECT_TRUE(Eventually([&] { return Workspaces().empty(); }));
    ExpectInstalled("2");
}

TEST_F(Install, EndsWhatAVersionThatNeverReportsHealthyStarted) {
    ExpectRolledBack("hang-with-child", "updated app did not report successful startup");
    // The place is the whole installed folder, workspaces included, so the list is empty only once
    // the hung app, its child, the helper and the restored app have all ended.
    EXPECT_TRUE(Eventually([&] { return RunningFrom(folder_ / "installed").empty(); }));
}

TEST_F(Install, LeavesNothingBehindAfterRollbacksOrAKilledDownload) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        ExpectRolledBack("exit", "updated app exited before startup completed: exit status 1");
    }

    // nginx limits its rate while this file exists, which stretches the download so that the kill
    // can land in the middle of it.
    folder_.Write("site/throttle", "");
    Process killed = Must(Process::Start({.arguments = {ProgramIn(installed_, kAppName), "commit"},
                                          .environment = {{"TEST_ORIGIN", nginx_.TlsUrl("")}}}));
    ASSERT_TRUE(Eventually([&] {
        const std::vector<std::string> workspaces = Workspaces();
        return !workspaces.empty() && Stat(folder_ / path::Join("installed", workspaces[0], kArchiveFile));
    }));
    // SIGKILL gives the app no chance to clean up, so exactly one workspace must remain. The next
    // update is the one that has to remove it.
    killed.Signal(SIGKILL);
    EXPECT_FALSE(killed.Wait());
    ASSERT_EQ(Workspaces().size(), 1u);

    Must(Remove(folder_ / "site/throttle"));
    EXPECT_EQ(Update(), "Restarting Tovrel…");
    ASSERT_TRUE(Reports("running 2.0.0"));
    ExpectInstalled("2");
    EXPECT_TRUE(Eventually([&] { return Workspaces().empty(); })) << testing::PrintToString(Workspaces());
}

TEST_F(Install, RollsBackAVersionThatExits) {
    ExpectRolledBack("exit", "updated app exited before startup completed: exit status 1");
}

TEST_F(Install, RollsBackAVersionThatNeverReportsHealthy) {
    ExpectRolledBack("hang", "updated app did not report successful startup");
}

TEST_F(Install, ChangesNothingWithoutACommit) {
    Publish();
    EXPECT_EQ(Update("", "quit"), "Restarting Tovrel…");
    ExpectInstalled("1");
    EXPECT_TRUE(Workspaces().empty());
}

TEST_F(Install, HelperKilledAfterTheExchangeLeavesTheWholeNewVersion) {
    Publish();
    // The new app does the killing, so the bundles have been exchanged by then and no helper is
    // left to roll back or tidy up. That is why the workspace is not checked.
    Update("kill-helper");
    ASSERT_TRUE(Reports("killed the helper"));
    ExpectInstalled("2");
}

TEST_F(Install, SaysSoWhenTheHelperDiesWithoutAReason) {
    Publish();
    EXPECT_EQ(Update("", "commit", "vanish"),
              "could not prepare update: TovrelUpdater ended without a reason: signal: Killed");
    EXPECT_TRUE(Workspaces().empty());
    ExpectInstalled("1");
}

TEST_F(Install, TellsAllThatTheHelperSaidBeforeFailing) {
    Publish();
    // Update returns only the first line of a message that spans several, so the rest is checked
    // in the journal itself.
    EXPECT_EQ(Update("", "commit", "chatty"), "could not prepare update: noise");
    EXPECT_TRUE(folder_.Read("installed/journal").ends_with("noise\nnoise\nthe last word\n"));
    EXPECT_TRUE(Workspaces().empty());
    ExpectInstalled("1");
}

/// Wherever the helper is when it dies, the installed bundle is one of the two versions, whole.
TEST_F(Install, HelperKilledAtAnyStageLeavesAWholeBundle) {
    Publish();
    // Looking at the first workspace is enough, because each round below starts with none and runs
    // a single update.
    const auto workspaceHas = [this](std::string_view name) {
        const std::vector<std::string> workspaces = Workspaces();
        return !workspaces.empty() && Stat(folder_ / path::Join("installed", workspaces.front(), name)).has_value();
    };
    const auto installedNumber = [this] { return plistValue(installed_, "CFBundleVersion").value_or(""); };
    const std::string helper = ProgramIn(installed_, kHelperName);
    // Once the bundles are exchanged, the helper runs from the staged folder.
    const auto helpers = [&] {
        // The links in /proc give the path where a program's file lies now, so the same helper
        // process moves from this search to the next one when the bundles change places.
        std::vector<pid_t> found = RunningFrom(helper);
        for (const std::string& workspace : Workspaces()) {
            std::ranges::copy(RunningFrom(folder_ / path::Join("installed", workspace)), std::back_inserter(found));
        }
        return found;
    };
    // Each stage is known by a sign that can be seen from outside. A poll may notice it a little
    // late, so the kill lands at that stage or after it. Only the rollback needs a new app that
    // fails.
    const struct {
        const char* stage;
        const char* newApp;
        std::function<bool(Process&)> reached;
    } stages[] = {
        {"started", "", [&](Process&) { return !helpers().empty(); }},
        {"staging", "", [&](Process&) { return workspaceHas(kStageFolder); }},
        {"the app has exited", "", [&](Process& app) { return !app.Running(); }},
        {"exchanged", "", [&](Process&) { return installedNumber() == "2"; }},
        {"healthy", "", [&](Process&) { return workspaceHas(kHealthFile); }},
        // The restored app removes the report soon after it has been written.
        {"rolled back", "exit",
         [&](Process&) {
             // Either sign will do: the failure file may be gone before a poll sees it, and the
             // journal line may not be there yet.
             return workspaceHas(kFailureFile) ||
                    Contains(ReadFile(folder_ / "installed/journal").value_or(""), "restored");
         }},
    };
    for (const auto& [stage, newApp, reached] : stages) {
        // What the last round left could end the wait too early: "restored" in the journal, files
        // in an old workspace, or build 2 in the installed folder. All three are reset before the
        // app starts.
        folder_.Write("installed/journal", "");
        for (const std::string& workspace : Workspaces()) {
            Must(RemoveAll(folder_ / path::Join("installed", workspace)));
        }
        MakeBundle("installed", BuildNumber(1));
        Process app =
            Must(Process::Start({.arguments = {ProgramIn(installed_, kAppName), "commit"},
                                 .environment = {{"TEST_ORIGIN", nginx_.TlsUrl("")}, {"TEST_NEW_APP", newApp}}}));
        ASSERT_TRUE(Eventually([&] { return reached(app); })) << stage;
        for (const pid_t process : helpers()) {
            ::kill(process, SIGKILL);
        }
        // The bundle is read only once the helper is gone, as it could otherwise change between
        // the two checks below.
        ASSERT_TRUE(Eventually([&] { return helpers().empty(); })) << stage;
        // The kill may fall on either side of the exchange, so both numbers are right. The seal
        // then shows that the bundle is not a mixture.
        EXPECT_THAT(installedNumber(), testing::AnyOf("1", "2")) << stage;
        EXPECT_EQ(ErrorText(VerifySeal(installed_)), "(no error)") << stage;

        // A new app that the helper had started may wait for it for ever.
        for (const pid_t process : RunningFrom(folder_.path())) {
            ::kill(process, SIGKILL);
        }
        std::ignore = app.Wait();
    }
}

/// Swaps the archive for the first file of its workspace the moment that the helper has opened it, so that only what
/// is read through that descriptor is the signed archive. Once the watch is set, it goes on in the background so that
/// the update goes on.
constexpr char kArchiveSwapper[] = R"(
import ctypes, os, signal, struct, sys
work, forged = sys.argv[1], sys.argv[2]
libc = ctypes.CDLL(None, use_errno=True)
watch = libc.inotify_init()
IN_OPEN = 0x20
libc.inotify_add_watch(watch, work.encode(), IN_OPEN)
if os.fork():
    sys.exit(0)
quiet = os.open(os.devnull, os.O_RDWR)
for stream in range(3):
    os.dup2(quiet, stream)
signal.alarm(60)
while True:
    events = os.read(watch, 4096)
    while events:
        length = struct.unpack_from("iIII", events)[3]
        name = events[16:16 + length].rstrip(b"\0")
        events = events[16 + length:]
        if name == b"release.zip":
            os.rename(forged, os.path.join(work, "release.zip"))
            sys.exit(0)
)";

// Another program of the same user replaces what the helper has checked: the forgery is a bundle of the right build,
// sealed anew and packed as a release, though not signed. Whatever is installed in the end is the signed release, or
// the previous version.
TEST_F(Install, InstallsOnlyWhatWasVerified) {
    const std::string forged = MakeBundle("forged", BuildNumber(2));
    folder_.Write("forged/Tovrel.app/Contents/Resources/notes.txt", "forged");
    // MakeBundle sealed the original notes. Without a new seal the forgery would fail for its
    // changed file, and the swaps would not be put to the test.
    Output({{SourcePath("scripts/seal"), forged}});
    Output({{SourcePath("scripts/release"), forged, folder_ / "forged-site", "--key", folder_ / "key.pem"}});
    const std::string forgedArchive =
        folder_ / path::Join("forged-site/downloads", folder_.Names("forged-site/downloads").at(0));
    // The script forks once its watch is set: the parent ends, so that the shell command can
    // finish, and the child waits for at most 60 seconds. An inotify event is a header of 16 bytes
    // and a padded name, so with a name length of 16 the next event starts at byte 32.
    folder_.Write("swap-archive.py", kArchiveSwapper);
    Publish();

    // In the commands, $1 is the workspace. Replacing the opened archive or the whole stage folder
    // must not change what is installed, so version 2 runs. Replacing the bundle inside the stage
    // folder must end with version 1 restored. Both genuine versions hold "notes" in notes.txt and
    // the forgery holds "forged", so that file tells them apart in each case.
    const struct {
        const char* meddler;
        std::string beforeInstall;
        std::string beforeCommit;
        const char* installed;
    } cases[] = {
        {"the archive, once opened",
         fmt::format("cp {} \"$1/forged.zip\"; python3 {} \"$1\" \"$1/forged.zip\"", forgedArchive,
                     folder_ / "swap-archive.py"),
         "", "2"},
        {"the stage folder, once checked", "",
         fmt::format("mv \"$1/stage\" \"$1/checked\"; mkdir -m 700 \"$1/stage\"; cp -a {} \"$1/stage/\"", forged), "2"},
        {"the staged bundle, once checked", "",
         fmt::format("mv \"$1/stage/Tovrel.app\" \"$1/checked\"; cp -a {} \"$1/stage/\"", forged), "1"},
    };
    for (const auto& [meddler, beforeInstall, beforeCommit, installed] : cases) {
        MakeBundle("installed", BuildNumber(1));
        folder_.Write("installed/journal", "");
        Output({{ProgramIn(installed_, kAppName), "commit"},
                {{"TEST_ORIGIN", nginx_.TlsUrl("")},
                 {"TEST_BEFORE_INSTALL", beforeInstall},
                 {"TEST_BEFORE_COMMIT", beforeCommit}}});
        const std::string outcome = installed == std::string("2") ? "running 2.0.0\n" : "restored 1.0.0\n";
        EXPECT_TRUE(Eventually([&] { return Contains(folder_.Read("installed/journal"), outcome); })) << meddler;
        EXPECT_EQ(folder_.Read("installed/Tovrel.app/Contents/Resources/notes.txt"), "notes") << meddler;
        ExpectInstalled(installed);
        EXPECT_TRUE(Eventually([&] { return Workspaces().empty(); })) << meddler;
    }
}

TEST_F(Install, RefusesWhatTheKeyDidNotSign) {
    Publish({"--issued", "1000000000"});
    ExpectRefused("update information has expired or the system clock is incorrect");

    Publish();
    std::string archive = folder_.Read(Archive());
    // One byte too many is noticed by the size. The string itself keeps its length, so the bit
    // flipped next leaves only the checksum to notice the change.
    folder_.Write(Archive(), archive + "x");
    ExpectRefused("update download size does not match the signed release");
    archive[archive.size() / 2] ^= 1;
    folder_.Write(Archive(), archive);
    ExpectRefused("update checksum verification failed");

    Build foreign = BuildNumber(2);
    // The new key overwrites key.pem, with which Publish signs, while the installed app still
    // carries the key made at set-up. The release fits its own key and must be refused all the
    // same.
    foreign.publicKey = MakeKey("key.pem");
    MakeBundle("built", foreign);
    Publish();
    ExpectRefused("update signature verification failed");
}

TEST_F(Install, HelperRefusesABundleThatIsNotWhatItShouldBe) {
    // The commands run inside Contents after the bundle has been sealed. In the last one, byte 18
    // is where an ELF header holds its machine type, so the file is still an ELF program, but for
    // another architecture.
    const std::pair<const char*, const char*> cases[] = {
        {"echo x >> Resources/notes.txt",
         "new app code signature is invalid: file modified: Contents/Resources/notes.txt"},
        {"rm Resources/notes.txt", "new app code signature is invalid: file missing: Contents/Resources/notes.txt"},
        {"rm Seal", "new app code signature is invalid: file missing: Contents/Seal"},
        {"touch extra", "new app code signature is invalid: file added: Contents/extra"},
        {"sed -i s/test.tovrel/other/ Info.plist", "new app has an unexpected CFBundleIdentifier"},
        {"echo '#!/bin/sh' > MacOS/TovrelUpdater", "invalid TovrelUpdater executable: not a 64-bit ELF program"},
        {"printf '\\003' | dd of=MacOS/TovrelUpdater bs=1 seek=18 conv=notrunc",
         "new app architecture does not match the signed release"},
    };
    for (const auto& [change, reason] : cases) {
        // MakeBundle overwrites files but deletes none, so the file made by "touch extra" would
        // otherwise still be there for the next case.
        Must(RemoveAll(built_));
        MakeBundle("built", BuildNumber(2));
        Output({.arguments = {"sh", "-c", change}, .folder = built_ + "/Contents"});
        // Publishing after the change gives the altered bundle a matching envelope, so the
        // download passes and the refusal comes from the helper, whose words follow the prefix.
        Publish();
        ExpectRefused(std::string("could not prepare update: ") + reason);
    }
}

/// Starts the helper directly, as an app that cannot be trusted would.
class Helper : public Install {
protected:
    // Lays out the published envelope and archive under the names that the helper opens, so
    // Publish must have run before. Each call makes a new folder, because a refusal may remove the
    // one it was given.
    std::string Workspace() const {
        const std::string work = Must(MakeUniqueFolder(folder_ / "installed", ".tovrel-update-"));
        Output({{"cp", folder_ / "site/updates/stable.qup", work + "/release.qup"}});
        Output({{"cp", folder_ / Archive(), work + "/release.zip"}});
        return work;
    }

    Command HelperCommand(const std::string& target, const std::string& work, pid_t parent = ::getpid()) const {
        return {{ProgramIn(installed_, kHelperName), "--target", target, "--work", work, "--parent-pid",
                 std::to_string(parent)}};
    }

    static std::string Complaint(const Command& command) {
        std::string text;
        const auto keep = [&text](std::string_view bytes) {
            text += bytes;
            return Result<void>();
        };
        // Both outputs are gathered in one text. A helper that succeeds, or that a signal ends,
        // fails the test here.
        EXPECT_EQ(ErrorText(RunCommand({}, command, keep, keep)), "exit status 1");
        return std::string(TrimSpace(text));
    }
};

TEST_F(Helper, ChecksEverythingThatTheAppClaims) {
    Publish();
    const std::string work = Workspace();
    Output({{"ln", "-s", installed_, folder_ / "installed/Link.app"}});
    Output({{"ln", "-s", work, work + "-link"}});
    EXPECT_EQ(Complaint(HelperCommand(installed_, work, ::getppid())), "invalid update parent process");
    EXPECT_EQ(Complaint(HelperCommand(folder_ / "installed/Link.app", work)), "invalid update target");
    EXPECT_EQ(Complaint(HelperCommand(installed_, work + "/")), "invalid update workspace");
    EXPECT_EQ(Complaint(HelperCommand(installed_, work + "-link")), "update workspace must not be a symlink");
    Output({{"chmod", "755", work}});
    EXPECT_EQ(Complaint(HelperCommand(installed_, work)), "update workspace is not private");

    const std::string swapped = Workspace();
    Output({{"truncate", "-s", "-1", swapped + "/release.zip"}});
    EXPECT_EQ(Complaint(HelperCommand(installed_, swapped)), "invalid update archive size or type");
    EXPECT_FALSE(Stat(swapped));

    // Files of the workspace are named without the folders that lead to them.
    const std::string unreadable = Workspace();
    Must(Remove(unreadable + "/release.qup"));
    EXPECT_EQ(Complaint(HelperCommand(installed_, unreadable)), "open release.qup: No such file or directory");
    const std::string staged = Workspace();
    Must(MakeFolders(staged + "/stage"));
    EXPECT_EQ(Complaint(HelperCommand(installed_, staged)), "mkdir stage: File exists");

    // A planted lock file is refused, and named without the folders that lead to it.
    const std::string lock = folder_ / "installed/.Tovrel.app.update-lock";
    Output({{"ln", "-sf", folder_ / "elsewhere", lock}});
    EXPECT_EQ(Complaint(HelperCommand(installed_, Workspace())),
              "open .Tovrel.app.update-lock: Too many levels of symbolic links");
    // The link goes before the file is written, so that the next check meets a plain file with
    // nothing wrong but its mode.
    Must(Remove(lock));
    folder_.Write("installed/.Tovrel.app.update-lock", "");
    Output({{"chmod", "644", lock}});
    EXPECT_EQ(Complaint(HelperCommand(installed_, Workspace())), "unsafe update lock file");
    Must(Remove(lock));

    MakeBundle("installed", BuildNumber(3));
    EXPECT_EQ(Complaint(HelperCommand(installed_, Workspace())), "refusing a non-upgrade");
    ExpectInstalled("3");
}

TEST_F(Helper, WorksAloneAndLeavesTheOldVersionWhenKilledBeforeTheExchange) {
    Publish();
    const Pipe input = Must(Pipe::Create());
    const Pipe output = Must(Pipe::Create());
    Command command = HelperCommand(installed_, Workspace());
    // The test keeps the writing end open, so the first helper meets neither data nor the end of
    // its input, and waits while it holds the lock.
    command.input = input.reader.get();
    command.output = output.writer.get();
    Process first = Must(Process::Start(command));
    Must(Poll(CancelScope({}, kPatience).context(), output.reader.get(), POLLIN));

    EXPECT_EQ(Complaint(HelperCommand(installed_, Workspace())), "another Tovrel update is already in progress");
    first.Signal(SIGKILL);
    EXPECT_FALSE(first.Wait());
    ExpectInstalled("1");
    // This helper gets as far as READY, so the lock did not outlive the killed process. No commit
    // follows, and it gives up.
    EXPECT_EQ(Complaint(HelperCommand(installed_, Workspace())), "READY\nupdate cancelled before shutdown");
}

TEST(TovrelUpdater, ExitStatusTellsFailureFromMisuse) {
    const auto run = [](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), BuiltPath("Tovrel.app/Contents/MacOS/TovrelUpdater"));
        return ErrorText(Must(Process::Start({arguments})).Wait());
    };
    // These arguments are well formed, in both spellings, but describe no real update, which gives
    // status 1. A parent that is not a number, or a stray word, is misuse and gives status 2.
    EXPECT_EQ(run({"--target", "/a.app", "--work=/b", "--parent-pid", "1"}), "exit status 1");
    EXPECT_EQ(run({"--parent-pid", "x"}), "exit status 2");
    EXPECT_EQ(run({"--target", "/a.app", "more"}), "exit status 2");
}

}  // namespace
}  // namespace tovrel::update
