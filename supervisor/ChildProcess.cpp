// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include "KeeperClone.h"
#include "WarmLauncher.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

std::string errorText(const char *what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

// executable itself when it names a path, else the first executable of that name in PATH.
std::string resolvedExecutable(const std::string &executable)
{
    if (executable.find('/') != std::string::npos)
        return executable;
    const char *path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
    for (std::size_t start = 0; start <= folders.size();) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = end > start ? folders.substr(start, end - start) : std::string(".");
        const std::string candidate = folder + '/' + executable;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return executable;
}

int openAppending(const std::string &file)
{
    return ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
}

std::vector<char *> pointersTo(const std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (const std::string &text : strings)
        pointers.push_back(const_cast<char *>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// The descriptors this program has open: closed when their holders go.
struct OpenDescriptors
{
    std::vector<int> held;
    ~OpenDescriptors()
    {
        for (int descriptor : held) {
            if (descriptor >= 0)
                ::close(descriptor);
        }
    }
};

// The process a process descriptor refers to, as /proc names it; 1 when that cannot be read.
pid_t processOf(int pidfd)
{
    std::FILE *info = std::fopen(("/proc/self/fdinfo/" + std::to_string(pidfd)).c_str(), "re");
    if (!info)
        return 1;
    char line[128];
    long pid = 1;
    while (std::fgets(line, sizeof line, info))
        if (std::strncmp(line, "Pid:", 4) == 0)
            pid = std::strtol(line + 4, nullptr, 10);
    std::fclose(info);
    return pid > 0 ? pid_t(pid) : 1;
}

bool namespacesRefusedForTests()
{
    const char *refuse = std::getenv("KALEIDON_TEST_REFUSE_NAMESPACES");
    return refuse && *refuse && std::strcmp(refuse, "0") != 0;
}

// In a child that goes on in this program, its descriptors and environment in place: runs run
// with the child's command line, and ends with what it returns.
[[noreturn]] void runInChild(const std::function<int(int, char **)> &run, char *const *argv)
{
    int argc = 0;
    while (argv[argc])
        ++argc;
    std::exit(run(argc, const_cast<char **>(argv)));
}

}  // namespace

std::optional<ChildProcess> ChildProcess::start(const ChildSpawn &spawn, std::string *error)
{
    std::optional<ChildProcess> child = begin(spawn, error);
    if (child && !child->confirmStarted(error))
        return std::nullopt;
    return child;
}

std::optional<ChildProcess> ChildProcess::begin(const ChildSpawn &spawn, std::string *error)
{
    const std::string executable = resolvedExecutable(spawn.executable);
    std::vector<std::string> argumentStrings{spawn.executable};
    argumentStrings.insert(argumentStrings.end(), spawn.arguments.begin(), spawn.arguments.end());
    const std::vector<char *> argv = pointersTo(argumentStrings);
    const std::vector<char *> envp = pointersTo(spawn.environment);

    OpenDescriptors open;
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int output = spawn.outputFile.empty() ? 1 : openAppending(spawn.outputFile);
    const int errorOutput = spawn.errorFile.empty() ? 2 : openAppending(spawn.errorFile);
    open.held = {input, output > 2 ? output : -1, errorOutput > 2 ? errorOutput : -1};
    if (input < 0 || output < 0 || errorOutput < 0) {
        *error = errorText(output < 0 ? spawn.outputFile.c_str() : errorOutput < 0 ? spawn.errorFile.c_str() : "/dev/null",
                           errno);
        return std::nullopt;
    }
    std::vector<std::pair<int, int>> placed{{input, 0}, {output, 1}, {errorOutput, 2}};
    placed.insert(placed.end(), spawn.descriptors.begin(), spawn.descriptors.end());
    if (placed.size() > 16) {
        *error = "too many descriptors for the child";
        return std::nullopt;
    }

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        *error = errorText("pipe2", errno);
        return std::nullopt;
    }
    ChildPlan plan;
    plan.executable = executable.c_str();
    plan.argv = argv.data();
    plan.envp = envp.data();
    plan.placed = placed.data();
    plan.placedCount = placed.size();
    plan.report = report[1];
    plan.inChild = &spawn.inChild;
    plan.endsWithParent = spawn.endsWithParent ? ::getpid() : 0;
    plan.dumpCore = spawn.dumpCore;
    plan.ownProcessGroup = spawn.ownProcessGroup;

    // A child that runs on without exec writes through this program's buffers: none may hold
    // what this program wrote before, or it would be written twice.
    if (spawn.runInstead)
        std::fflush(nullptr);
    ChildProcess child;
    child.execReport_ = report[0];
    if (child.beginThroughLauncher(spawn, placed, report[1])) {
        ::close(report[1]);
        return child;
    }
    if (spawn.contained && !namespacesRefusedForTests()) {
        int notes[2];
        if (::pipe2(notes, O_CLOEXEC) != 0) {
            *error = errorText("pipe2", errno);
            ::close(report[1]);
            return std::nullopt;
        }
        // A child that goes on in this program is forked by its keeper with the C library's fork.
        const KeeperStart keeper = cloneKeeper(plan, notes[1], false, spawn.runInstead ? "" : nullptr);
        if (keeper.outcome == KeeperStart::InChild)
            runInChild(spawn.runInstead, argv.data());
        ::close(notes[1]);
        if (keeper.outcome == KeeperStart::Started) {
            child.keeperPid_ = keeper.pid;
            child.notes_ = notes[0];
        } else {
            ::close(notes[0]);
        }
        if (keeper.outcome == KeeperStart::Failed) {
            *error = errorText("clone", keeper.error);
            ::close(report[1]);
            return std::nullopt;
        }
    }
    if (!child.contained()) {
        // fork, not vfork: vfork holds this thread until the child's exec is done, which takes from
        // a fifth of a millisecond to several on a busy machine; fork costs about half a
        // millisecond (the page tables' copy), and the child execs meanwhile.
        child.pid_ = child.ownPid_ = ::fork();
        if (child.pid_ == 0 && spawn.runInstead) {
            continueChild(plan);
            runInChild(spawn.runInstead, argv.data());
        }
        if (child.pid_ == 0)
            execChild(plan);
    }
    const int forkError = errno;
    ::close(report[1]);
    if (child.waited() < 0) {
        *error = errorText("fork", forkError);
        return std::nullopt;
    }
    // (The C library's pidfd_open() is declared without C linkage here: the system call itself.)
    child.descriptor_ = int(::syscall(SYS_pidfd_open, child.waited(), 0));
    return child;
}

bool ChildProcess::beginThroughLauncher(const ChildSpawn &spawn, const std::vector<std::pair<int, int>> &placed,
                                        int report)
{
    if (!spawn.launcher || !spawn.contained || spawn.inChild || spawn.runInstead || namespacesRefusedForTests()
        || !spawn.launcher->serves(spawn.executable, spawn.environment))
        return false;
    LaunchRequest request;
    request.arguments = {spawn.executable};
    request.arguments.insert(request.arguments.end(), spawn.arguments.begin(), spawn.arguments.end());
    request.environment = spawn.environment;
    char folder[4096];
    request.folder = ::getcwd(folder, sizeof folder) ? folder : "";
    request.dumpCore = spawn.dumpCore;
    request.ownProcessGroup = spawn.ownProcessGroup;
    int notes[2];
    if (::pipe2(notes, O_CLOEXEC) != 0)
        return false;
    std::vector<int> descriptors{report, notes[1]};
    for (const auto &[source, place] : placed) {
        descriptors.push_back(source);
        request.places.push_back(place);
    }
    int pidfd = -1;
    const int error = spawn.launcher->launch(request, descriptors, &pidfd);
    ::close(notes[1]);
    if (error != 0 || pidfd < 0) {
        ::close(notes[0]);
        if (pidfd >= 0)
            ::close(pidfd);
        return false;
    }
    launched_ = true;
    descriptor_ = pidfd;
    notes_ = notes[0];
    keeperPid_ = processOf(pidfd);
    return true;
}

bool ChildProcess::confirmStarted(std::string *error)
{
    if (execReport_ < 0)
        return true;
    // Closed by a successful exec (and by the keeper, once it has started the child); holds why
    // the start failed otherwise.
    StartFailure failure;
    ssize_t got = 0;
    do {
        got = ::read(execReport_, &failure, sizeof failure);
    } while (got < 0 && errno == EINTR);
    ::close(std::exchange(execReport_, -1));
    if (contained() && got != ssize_t(sizeof failure))
        readNotes(true);  // the keeper told of the child's start before it let go of the report
    if (got == ssize_t(sizeof failure)) {
        waitForExit(std::chrono::milliseconds(-1));
        *error = errorText(startStepName(failure.step), failure.error);
        return false;
    }
    if (contained() && pid_ <= 0) {
        waitForExit(std::chrono::milliseconds(-1));
        *error = "the child's keeper ended before it started the child";
        return false;
    }
    return true;
}

void ChildProcess::readNotes(bool block)
{
    while (notes_ >= 0) {
        pollfd ready{notes_, POLLIN, 0};
        if (!block && ::poll(&ready, 1, 0) != 1)
            return;
        KeeperNote note;
        const ssize_t got = ::read(notes_, &note, sizeof note);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != ssize_t(sizeof note)) {  // the keeper has ended
            ::close(std::exchange(notes_, -1));
            return;
        }
        if (note.kind == ChildStarted) {
            pid_ = note.first;
            ownPid_ = note.second;
        } else if (note.kind == ChildEnded) {
            keeperTold_ = ChildExit{note.first == CLD_KILLED || note.first == CLD_DUMPED, note.second,
                                    note.first == CLD_DUMPED};
        }
        block = false;
    }
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), ownPid_(std::exchange(other.ownPid_, -1)),
      keeperPid_(std::exchange(other.keeperPid_, -1)), launched_(std::exchange(other.launched_, false)), descriptor_(std::exchange(other.descriptor_, -1)),
      execReport_(std::exchange(other.execReport_, -1)), notes_(std::exchange(other.notes_, -1)),
      keeperTold_(std::exchange(other.keeperTold_, std::nullopt)), exit_(std::exchange(other.exit_, std::nullopt))
{
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    std::swap(pid_, other.pid_);
    std::swap(ownPid_, other.ownPid_);
    std::swap(keeperPid_, other.keeperPid_);
    std::swap(launched_, other.launched_);
    std::swap(descriptor_, other.descriptor_);
    std::swap(execReport_, other.execReport_);
    std::swap(notes_, other.notes_);
    std::swap(keeperTold_, other.keeperTold_);
    std::swap(exit_, other.exit_);
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (waited() > 0 && !exit_) {
        kill();
        reap(true);
    }
    for (const int descriptor : {descriptor_, execReport_, notes_}) {
        if (descriptor >= 0)
            ::close(descriptor);
    }
}

bool ChildProcess::running()
{
    return waited() > 0 && !exit_ && !reap(false);
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (waited() <= 0 || exit_)
        return true;
    if (timeout.count() < 0)
        return reap(true);
    const Clock::time_point until = Clock::now() + timeout;
    for (;;) {
        if (reap(false))
            return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0)
            return false;
        if (descriptor_ >= 0) {
            pollfd ended{descriptor_, POLLIN, 0};
            ::poll(&ended, 1, int(left.count()) + 1);
        } else {
            ::usleep(1000);
        }
    }
}

void ChildProcess::kill()
{
    if (launched_ && !exit_)
        ::syscall(SYS_pidfd_send_signal, descriptor_, SIGKILL, nullptr, 0);
    else if (waited() > 0 && !exit_)
        ::kill(waited(), SIGKILL);
}

bool ChildProcess::reap(bool block)
{
    if (launched_) {
        // The launcher reaps the keeper; its descriptor is readable once it has ended.
        pollfd ended{descriptor_, POLLIN, 0};
        int ready = 0;
        do {
            ready = ::poll(&ended, 1, block ? -1 : 0);
        } while (ready < 0 && errno == EINTR);
        if (ready != 1)
            return false;
        readNotes(false);
        exit_ = keeperTold_.value_or(ChildExit{true, SIGKILL, false});
        return true;
    }
    siginfo_t info{};
    int result = 0;
    do {
        result = ::waitid(P_PID, id_t(waited()), &info, WEXITED | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Reaped by someone else (a program that ignores SIGCHLD): how it ended is lost.
        exit_ = ChildExit{false, -1, false};
        return true;
    }
    if (info.si_pid != waited())
        return false;  // still running
    ChildExit ended;
    ended.signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    ended.coreDumped = info.si_code == CLD_DUMPED;
    ended.code = info.si_status;
    if (contained()) {
        // The keeper ends right after its child, having told how; a keeper killed first took the
        // child with it, by SIGKILL.
        readNotes(false);
        ended = keeperTold_.value_or(ChildExit{true, SIGKILL, false});
    }
    exit_ = ended;
    return true;
}
