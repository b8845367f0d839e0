// SPDX-License-Identifier: MIT
#include "ChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Where descriptors wait in the child before they go to their places: above every place.
constexpr int firstParkedDescriptor = 10;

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

// In the child, between fork and exec: async-signal-safe calls only. Puts each (source, place)
// pair's source at its place, leaves every other descriptor to close at exec, and execs. Tells
// the parent why the exec failed on report, then ends.
[[noreturn]] void execInChild(const char *executable, char *const *argv, char *const *envp,
                              const std::vector<std::pair<int, int>> &placed, int report,
                              const std::function<void()> &inChild)
{
    // Each source is moved out of the way first, since one may sit on another's place; the
    // copies dup2 makes at the places are the ones the program keeps (not close-on-exec).
    int highestPlace = 2;
    for (const auto &[source, place] : placed)
        highestPlace = std::max(highestPlace, place);
    const int parkFrom = std::max(firstParkedDescriptor, highestPlace + 1);
    report = ::fcntl(report, F_DUPFD_CLOEXEC, parkFrom);
    int parked[16];
    const std::size_t count = std::min<std::size_t>(placed.size(), 16);
    for (std::size_t i = 0; i < count; ++i)
        parked[i] = ::fcntl(placed[i].first, F_DUPFD_CLOEXEC, parkFrom);
    for (std::size_t i = 0; i < count; ++i)
        ::dup2(parked[i], placed[i].second);
    // Nothing else of this program reaches the child's program: not a descriptor some library
    // opened without close-on-exec, nor one another thread opened meanwhile.
    for (int descriptor = 3; descriptor <= highestPlace; ++descriptor) {
        bool isPlace = false;
        for (std::size_t i = 0; i < count; ++i)
            isPlace = isPlace || placed[i].second == descriptor;
        if (!isPlace)
            ::fcntl(descriptor, F_SETFD, FD_CLOEXEC);
    }
    ::syscall(SYS_close_range, unsigned(highestPlace + 1), ~0U, unsigned(CLOSE_RANGE_CLOEXEC));
    // A handler's disposition is reset by exec, an ignored signal's and the mask are not.
    ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (inChild)
        inChild();
    ::execve(executable, argv, envp);
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
    ::_exit(127);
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
    // fork, not vfork: vfork holds this thread until the child's exec is done, which takes from a
    // fifth of a millisecond to several on a busy machine; fork costs about half a millisecond
    // (the page tables' copy), and the child execs meanwhile.
    const pid_t pid = ::fork();
    if (pid == 0)
        execInChild(executable.c_str(), argv.data(), envp.data(), placed, report[1], spawn.inChild);
    const int forkError = errno;
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        *error = errorText("fork", forkError);
        return std::nullopt;
    }
    // (The C library's pidfd_open() is declared without C linkage here: the system call itself.)
    return ChildProcess(pid, int(::syscall(SYS_pidfd_open, pid, 0)), report[0]);
}

bool ChildProcess::confirmStarted(std::string *error)
{
    if (execReport_ < 0)
        return true;
    // Closed by a successful exec; holds errno when the exec failed.
    int execError = 0;
    ssize_t got = 0;
    do {
        got = ::read(execReport_, &execError, sizeof execError);
    } while (got < 0 && errno == EINTR);
    ::close(std::exchange(execReport_, -1));
    if (got != ssize_t(sizeof execError))
        return true;
    waitForExit(std::chrono::milliseconds(-1));
    *error = errorText("execve", execError);
    return false;
}

ChildProcess::ChildProcess(ChildProcess &&other) noexcept
    : pid_(std::exchange(other.pid_, -1)), descriptor_(std::exchange(other.descriptor_, -1)),
      execReport_(std::exchange(other.execReport_, -1)), exit_(std::exchange(other.exit_, std::nullopt))
{
}

ChildProcess &ChildProcess::operator=(ChildProcess &&other) noexcept
{
    std::swap(pid_, other.pid_);
    std::swap(descriptor_, other.descriptor_);
    std::swap(execReport_, other.execReport_);
    std::swap(exit_, other.exit_);
    return *this;
}

ChildProcess::~ChildProcess()
{
    if (pid_ > 0 && !exit_) {
        kill();
        reap(true);
    }
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (execReport_ >= 0)
        ::close(execReport_);
}

bool ChildProcess::running()
{
    return pid_ > 0 && !exit_ && !reap(false);
}

bool ChildProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (pid_ <= 0 || exit_)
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
    if (pid_ > 0 && !exit_)
        ::kill(pid_, SIGKILL);
}

bool ChildProcess::reap(bool block)
{
    siginfo_t info{};
    int result = 0;
    do {
        result = ::waitid(P_PID, id_t(pid_), &info, WEXITED | (block ? 0 : WNOHANG));
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
        // Reaped by someone else (a program that ignores SIGCHLD): how it ended is lost.
        exit_ = ChildExit{false, -1, false};
        return true;
    }
    if (info.si_pid != pid_)
        return false;  // still running
    ChildExit ended;
    ended.signalled = info.si_code == CLD_KILLED || info.si_code == CLD_DUMPED;
    ended.coreDumped = info.si_code == CLD_DUMPED;
    ended.code = info.si_status;
    exit_ = ended;
    return true;
}
