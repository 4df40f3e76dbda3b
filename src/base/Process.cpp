#include "base/Process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstring>

#include <fmt/core.h>

#include "base/Defer.h"
#include "base/Path.h"

namespace tovrel::inline base {

namespace {

std::vector<std::string> ChildEnvironment(const std::map<std::string, std::string>& added) {
    std::vector<std::string> variables;
    for (char** variable = environ; *variable; ++variable) {
        if (!added.contains(std::string(*variable, std::strcspn(*variable, "=")))) {
            variables.emplace_back(*variable);
        }
    }
    for (const auto& [name, value] : added) {
        variables.push_back(name + "=" + value);
    }
    return variables;
}

std::vector<char*> NullTerminated(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) {
        pointers.push_back(const_cast<char*>(text.c_str()));
    }
    pointers.push_back(nullptr);
    return pointers;
}

void ConnectStreams(posix_spawn_file_actions_t& actions, const Command& command) {
    const std::pair<int, int> streams[] = {
        {command.input, STDIN_FILENO}, {command.output, STDOUT_FILENO}, {command.errors, STDERR_FILENO}};
    for (const auto& [descriptor, stream] : streams) {
        if (descriptor == Command::kNullDevice) {
            posix_spawn_file_actions_addopen(&actions, stream, "/dev/null", O_RDWR, 0);
        } else {
            posix_spawn_file_actions_adddup2(&actions, descriptor, stream);
        }
    }
    int next = STDERR_FILENO + 1;
    for (const int descriptor : command.inherited) {
        posix_spawn_file_actions_adddup2(&actions, descriptor, next++);
    }
    // Not every library opens its sockets close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, next);
}

/// The child must not inherit this process's ignored SIGPIPE or a thread's blocked signals.
void ResetSignals(posix_spawnattr_t& attributes) {
    sigset_t signals;
    sigemptyset(&signals);
    posix_spawnattr_setsigmask(&attributes, &signals);
    sigaddset(&signals, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &signals);
}

/// Waits, in a process of its own that leads its group, until the app has ended in whatever way, and then ends the
/// group. Being a child of a process with threads, it makes only raw system calls, which are async-signal-safe also
/// under a sanitizer, and keeps none of the app's descriptors but the pipe's reading end.
[[noreturn]] void EndGroupWhenTheAppEnds(int reader) {
    constexpr int kReader = STDERR_FILENO + 1;
    if (reader != kReader) {
        ::syscall(SYS_dup3, reader, kReader, 0);
    }
    ::syscall(SYS_close_range, 0, kReader - 1, 0);
    ::syscall(SYS_close_range, kReader + 1, ~0U, 0);
    char byte;
    while (::syscall(SYS_read, kReader, &byte, 1) < 0 && errno == EINTR) {
    }
    ::syscall(SYS_kill, 0, SIGKILL);
    ::syscall(SYS_exit_group, 0);
    __builtin_unreachable();
}

/// The process group of the children that are not started in a session of their own, so that no child outlives the
/// app, whichever thread started it; 0 when there is none. Its leader is made once, through a short-lived middle
/// process, so that it is no child of the app's and waits for no one.
pid_t ChildGroup() {
    static const pid_t group = [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return 0;
        }
        int found[2];
        if (::pipe2(found, O_CLOEXEC) != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return 0;
        }
        // Forks without the library's fork handlers, which a copy of a process with threads must not run.
        const auto fork = [] { return static_cast<pid_t>(::syscall(SYS_clone, SIGCHLD, 0, 0, 0, 0)); };
        const pid_t middle = fork();
        if (middle == 0) {
            const pid_t leader = fork();
            if (leader == 0) {
                EndGroupWhenTheAppEnds(ends[0]);
            }
            if (leader > 0) {
                ::syscall(SYS_setpgid, leader, leader);
            }
            ::syscall(SYS_write, found[1], &leader, sizeof leader);
            ::syscall(SYS_exit_group, 0);
        }
        ::close(ends[0]);
        ::close(found[1]);
        pid_t leader = -1;
        if (middle < 0 || RetryInterrupted([&] { return ::read(found[0], &leader, sizeof leader); }) !=
                              static_cast<ssize_t>(sizeof leader)) {
            leader = -1;
        }
        ::close(found[0]);
        if (middle > 0) {
            RetryInterrupted([&] { return ::waitpid(middle, nullptr, 0); });
        }
        if (leader <= 0) {
            ::close(ends[1]);
            return 0;
        }
        // The writing end stays open, close-on-exec, until the app ends.
        return leader;
    }();
    return group;
}

Result<void> OutcomeOf(int status) {
    if (WIFSIGNALED(status)) {
        return Fail(Error::WithDetail(fmt::format("signal: {}", ::strsignal(WTERMSIG(status))), ExitFailure{-1}));
    }
    if (const int code = WEXITSTATUS(status); code != 0) {
        return Fail(Error::WithDetail(fmt::format("exit status {}", code), ExitFailure{code}));
    }
    return {};
}

}  // namespace

Result<Process> Process::Start(const Command& command) {
    for (const std::string& argument : command.arguments) {
        TRY(path::CheckUsable("start", argument));
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    const Defer cleanUp([&] {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    });
    ConnectStreams(actions, command);
    if (!command.folder.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, command.folder.c_str());
    }
    ResetSignals(attributes);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (command.newSession) {
        flags |= POSIX_SPAWN_SETSID;
    } else if (const pid_t group = ChildGroup()) {
        flags |= POSIX_SPAWN_SETPGROUP;
        posix_spawnattr_setpgroup(&attributes, group);
    }
    posix_spawnattr_setflags(&attributes, flags);

    const std::string& program = command.arguments.at(0);
    const auto environment = ChildEnvironment(command.environment);
    pid_t id = 0;
    const auto spawn = [&] {
        return ::posix_spawnp(&id, program.c_str(), &actions, &attributes, NullTerminated(command.arguments).data(),
                              NullTerminated(environment).data());
    };
    int code = spawn();
    // A group whose leader has been killed is gone; the child then starts in this process's group.
    if ((code == EPERM || code == ESRCH) && (flags & POSIX_SPAWN_SETPGROUP)) {
        posix_spawnattr_setflags(&attributes, static_cast<short>(flags & ~POSIX_SPAWN_SETPGROUP));
        code = spawn();
    }
    if (code != 0) {
        return Fail(Error::System(code, "start", program));
    }
    return Process(id);
}

Process::Process(Process&& other) noexcept : id_(other.id_), outcome_(std::move(other.outcome_)) {
    other.Abandon();
}

Process::~Process() {
    Signal(SIGKILL);
    std::ignore = Wait();
}

bool Process::Running() const {
    siginfo_t exited{};
    return !outcome_ && ::waitid(P_PID, id_, &exited, WEXITED | WNOHANG | WNOWAIT) == 0 && exited.si_pid == 0;
}

void Process::Signal(int signal) const {
    if (!outcome_) {
        ::kill(id_, signal);
    }
}

void Process::SignalGroup(int signal) const {
    if (!outcome_) {
        ::kill(-id_, signal);
    }
}

Result<void> Process::Wait(const Context& context) {
    if (outcome_) {
        return *outcome_;
    }
    {
        // The child is reaped only after the subscription has gone, so its id cannot name another process meanwhile.
        const Subscription subscription = context.OnDone([id = id_] { ::kill(id, SIGKILL); });
        siginfo_t exited{};
        RetryInterrupted([&] { return ::waitid(P_PID, id_, &exited, WEXITED | WNOWAIT); });
    }
    int status = 0;
    if (RetryInterrupted([&] { return ::waitpid(id_, &status, 0); }) < 0) {
        outcome_.emplace(Fail(Error::System(errno, "wait")));
    } else {
        outcome_.emplace(WIFSIGNALED(status) && context.Done() ? context.Check() : OutcomeOf(status));
    }
    return *outcome_;
}

void Process::Abandon() {
    outcome_.emplace();
}

Result<void> RunCommand(const Context& context, Command command, const OutputSink& output, const OutputSink& errors) {
    TRY(context.Check());
    TRY_ASSIGN(Pipe outputPipe, Pipe::Create());
    TRY_ASSIGN(Pipe errorPipe, Pipe::Create());
    command.output = outputPipe.writer.get();
    command.errors = errorPipe.writer.get();
    TRY_ASSIGN(Process child, Process::Start(command));
    outputPipe.writer = Descriptor();
    errorPipe.writer = Descriptor();

    constexpr int kEnded = -1;  // ignored by poll
    std::array streams = {pollfd{.fd = outputPipe.reader.get(), .events = POLLIN},
                          pollfd{.fd = errorPipe.reader.get(), .events = POLLIN}};
    const auto pump = [](pollfd& stream, const OutputSink& sink) -> Result<void> {
        if (stream.revents == 0) {
            return {};
        }
        char buffer[64 * 1024];
        const ssize_t count = RetryInterrupted([&] { return ::read(stream.fd, buffer, sizeof buffer); });
        if (count < 0) {
            return Fail(Error::System(errno, "read"));
        }
        if (count == 0) {
            stream.fd = kEnded;
            return {};
        }
        return sink(std::string_view(buffer, count));
    };
    while (streams[0].fd != kEnded || streams[1].fd != kEnded) {
        TRY(Poll(context, streams));
        TRY(pump(streams[0], output));
        TRY(pump(streams[1], errors));
    }
    return child.Wait(context);
}

}  // namespace tovrel::inline base
