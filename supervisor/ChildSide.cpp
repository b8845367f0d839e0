// SPDX-License-Identifier: MIT
#include "ChildSide.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where descriptors wait in the child before they go to their places: above every place.
constexpr int firstParkedDescriptor = 10;
constexpr std::size_t mostPlaced = 16;

// The kernel's own sigaction, which rt_sigaction takes (not the C library's).
struct KernelSigaction
{
    void (*handler)(int) = SIG_DFL;
    unsigned long flags = 0;
    void (*restorer)() = nullptr;
    unsigned long mask = 0;
};

[[noreturn]] void endNow(int status)
{
    // Not _exit: a sanitizer's _exit runs its checks of a program this copy no longer is.
    for (;;)
        ::syscall(SYS_exit_group, status);
}

void tellFailure(int report, StartStep step, int error)
{
    const StartFailure failure{step, error};
    [[maybe_unused]] const long written = ::syscall(SYS_write, report, &failure, sizeof failure);
}

bool writeAll(int descriptor, const char *text)
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    return ::syscall(SYS_write, descriptor, text, length) == long(length);
}

// Writes text to /proc/self/FILE; 0, or the errno.
int writeProcFile(const char *file, const char *text)
{
    const int descriptor = int(::syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_CLOEXEC));
    if (descriptor < 0)
        return errno;
    const int error = writeAll(descriptor, text) ? 0 : errno;
    ::syscall(SYS_close, descriptor);
    return error;
}

void setDefaultAction(int signal)
{
    const KernelSigaction action;
    ::syscall(SYS_rt_sigaction, signal, &action, nullptr, sizeof action.mask);
}

void unblockAllSignals()
{
    const unsigned long none = 0;
    ::syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
}

// Moves the report pipe (and extra, when not -1) above every place, puts each source at its
// place, and leaves every other descriptor to close at exec: not one some library opened
// without close-on-exec, nor one another thread opened meanwhile.
int placeDescriptors(const ChildPlan &plan, int &report, int *extra)
{
    // Each source is moved out of the way first, since one may sit on another's place; the
    // copies dup2 makes at the places are the ones the program keeps (not close-on-exec).
    int highestPlace = 2;
    const std::size_t count = std::min(plan.placedCount, mostPlaced);
    for (std::size_t i = 0; i < count; ++i)
        highestPlace = std::max(highestPlace, plan.placed[i].second);
    const int parkFrom = std::max(firstParkedDescriptor, highestPlace + 1);
    report = int(::syscall(SYS_fcntl, report, F_DUPFD_CLOEXEC, parkFrom));
    if (extra)
        *extra = int(::syscall(SYS_fcntl, *extra, F_DUPFD_CLOEXEC, parkFrom));
    int parked[mostPlaced];
    for (std::size_t i = 0; i < count; ++i)
        parked[i] = int(::syscall(SYS_fcntl, plan.placed[i].first, F_DUPFD_CLOEXEC, parkFrom));
    for (std::size_t i = 0; i < count; ++i)
        ::syscall(SYS_dup2, parked[i], plan.placed[i].second);
    for (int descriptor = 3; descriptor <= highestPlace; ++descriptor) {
        bool isPlace = false;
        for (std::size_t i = 0; i < count; ++i)
            isPlace = isPlace || plan.placed[i].second == descriptor;
        if (!isPlace)
            ::syscall(SYS_fcntl, descriptor, F_SETFD, FD_CLOEXEC);
    }
    ::syscall(SYS_close_range, unsigned(highestPlace + 1), ~0U, unsigned(CLOSE_RANGE_CLOEXEC));
    return highestPlace;
}

// After placeDescriptors: asks for the parent's end, and sets up what the plan asks for. False,
// having told why, when the child must end.
void prepareChild(const ChildPlan &plan)
{
    if (plan.endsWithParent > 0) {
        ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
        if (::syscall(SYS_getppid) != plan.endsWithParent)  // the parent ended before the line above took effect
            endNow(1);
    }
    // A handler's disposition is reset by exec, an ignored signal's and the mask are not.
    setDefaultAction(SIGPIPE);
    unblockAllSignals();
    if (plan.dumpCore) {
        rlimit limit{};
        if (::syscall(SYS_prlimit64, 0, RLIMIT_CORE, nullptr, &limit) == 0) {
            limit.rlim_cur = limit.rlim_max;
            ::syscall(SYS_prlimit64, 0, RLIMIT_CORE, &limit, nullptr);
        }
    }
    if (plan.ownProcessGroup)
        ::syscall(SYS_setpgid, 0, 0);
    if (plan.inChild && *plan.inChild)
        (*plan.inChild)();
}

[[noreturn]] void runAndExec(const ChildPlan &plan, int report)
{
    prepareChild(plan);
    ::syscall(SYS_execve, plan.executable, plan.argv, plan.envp);
    tellFailure(report, StepExec, errno);
    endNow(127);
}

// What an exec would have done for a child that goes on in this program: its folder and
// environment, and every descriptor but its places closed (the report among them, which tells
// its start).
void continueInChild(const ChildPlan &plan, int report, int highestPlace, const char *folder)
{
    prepareChild(plan);
    if (folder && *folder && ::syscall(SYS_chdir, folder) != 0) {
        tellFailure(report, StepChdir, errno);
        endNow(127);
    }
    environ = const_cast<char **>(plan.envp);
    // The name an exec would have given it (the kernel keeps 15 characters), not its keeper's.
    const char *name = plan.argv[0];
    for (const char *at = plan.argv[0]; *at; ++at) {
        if (*at == '/')
            name = at + 1;
    }
    ::syscall(SYS_prctl, PR_SET_NAME, name, 0, 0, 0);
    ::syscall(SYS_close_range, unsigned(highestPlace + 1), ~0U, 0U);
}

// The id of this thread's only child as /proc's namespace numbers it (the one this program's
// starter sees); 0 when it cannot be read.
pid_t childIdInProc()
{
    const int descriptor = int(::syscall(SYS_openat, AT_FDCWD, "/proc/thread-self/children", O_RDONLY | O_CLOEXEC));
    if (descriptor < 0)
        return 0;
    char text[32];
    const long got = ::syscall(SYS_read, descriptor, text, sizeof text);
    ::syscall(SYS_close, descriptor);
    pid_t id = 0;
    for (long i = 0; i < got && text[i] >= '0' && text[i] <= '9'; ++i)
        id = id * 10 + (text[i] - '0');
    return id;
}

// Whether the program that started this keeper still reads its notes: a pipe whose readers have
// all gone polls as an error at its write end.
bool starterGone(int notes)
{
    pollfd end{notes, POLLOUT, 0};
    return ::syscall(SYS_poll, &end, 1, 0) == 1 && (end.revents & POLLERR) != 0;
}

void tellNote(int notes, KeeperNoteKind kind, std::int32_t first, std::int32_t second)
{
    const KeeperNote note{kind, first, second};
    [[maybe_unused]] const long written = ::syscall(SYS_write, notes, &note, sizeof note);
}

// Maps the user's own ids into the new user namespace, so that the child is still who it was.
void mapIds(const KeeperPlan &keeper, int report)
{
    if (const int error = writeProcFile("/proc/self/setgroups", "deny")) {
        tellFailure(report, StepSetgroups, error);
        endNow(127);
    }
    if (const int error = writeProcFile("/proc/self/uid_map", keeper.uidMap)) {
        tellFailure(report, StepUidMap, error);
        endNow(127);
    }
    if (const int error = writeProcFile("/proc/self/gid_map", keeper.gidMap)) {
        tellFailure(report, StepGidMap, error);
        endNow(127);
    }
}

}  // namespace

const char *startStepName(std::int32_t step)
{
    switch (step) {
    case StepSetgroups:
        return "setgroups";
    case StepUidMap:
        return "uid_map";
    case StepGidMap:
        return "gid_map";
    case StepFork:
        return "fork";
    default:
        return "execve";
    }
}

void continueChild(const ChildPlan &plan)
{
    int report = plan.report;
    const int highestPlace = placeDescriptors(plan, report, nullptr);
    // What exec does to the handlers this program's copy would otherwise run.
    for (int signal = 1; signal < NSIG; ++signal) {
        KernelSigaction action;
        if (::syscall(SYS_rt_sigaction, signal, nullptr, &action, sizeof action.mask) == 0 && action.handler != SIG_DFL
            && action.handler != SIG_IGN)
            setDefaultAction(signal);
    }
    continueInChild(plan, report, highestPlace, nullptr);
}

void execChild(const ChildPlan &plan)
{
    int report = plan.report;
    placeDescriptors(plan, report, nullptr);
    runAndExec(plan, report);
}

namespace {

// The keeper's first steps, before it starts its child: its ids, its parent's end, its signals and
// descriptors. Returns the highest place.
int prepareKeeper(const ChildPlan &plan, const KeeperPlan &keeper, int &report, int &notes)
{
    if (keeper.mapIds)
        mapIds(keeper, report);
    ::syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0);
    if (starterGone(notes))
        endNow(1);
    // "kaleidon-keeper" in ps, beside the child it keeps.
    ::syscall(SYS_prctl, PR_SET_NAME, "kaleidon-keeper", 0, 0, 0);
    // This copy of the starter runs none of its handlers; and as a namespace's first process it
    // is spared every signal with the default action that comes from inside the namespace.
    for (int signal = 1; signal < NSIG; ++signal) {
        if (signal != SIGKILL && signal != SIGSTOP)
            setDefaultAction(signal);
    }
    unblockAllSignals();
    // The keeper holds what the child holds, its standard streams among them, and nothing of the starter's.
    return placeDescriptors(plan, report, &notes);
}

// Once the child (pid) is started: tells of it, lets go of all but the notes, and reaps whatever
// is handed to it until the child ends; its own end then ends the rest.
[[noreturn]] void keepUntilChildEnds(int report, int notes, long pid)
{
    if (pid < 0) {
        tellFailure(report, StepFork, errno);
        endNow(127);
    }
    tellNote(notes, ChildStarted, std::int32_t(childIdInProc()), std::int32_t(pid));
    ::syscall(SYS_close_range, 3U, unsigned(notes - 1), 0U);
    ::syscall(SYS_close_range, unsigned(notes + 1), ~0U, 0U);
    for (;;) {
        siginfo_t info{};
        if (::syscall(SYS_waitid, P_ALL, 0, &info, WEXITED, nullptr) < 0) {
            if (errno == EINTR)
                continue;
            endNow(1);
        }
        if (info.si_pid == pid) {
            tellNote(notes, ChildEnded, info.si_code, info.si_status);
            endNow(0);
        }
    }
}

}  // namespace

void keepChild(const ChildPlan &plan, const KeeperPlan &keeper)
{
    int report = plan.report;
    int notes = keeper.notes;
    prepareKeeper(plan, keeper, report, notes);
    ChildPlan child = plan;
    child.endsWithParent = 1;  // this keeper
    const long pid = ::syscall(SYS_clone, long(SIGCHLD), 0L, 0L, 0L, 0L);
    if (pid == 0)
        runAndExec(child, report);
    keepUntilChildEnds(report, notes, pid);
}

void keepForkedChild(const ChildPlan &plan, const KeeperPlan &keeper, const char *folder)
{
    int report = plan.report;
    int notes = keeper.notes;
    const int highestPlace = prepareKeeper(plan, keeper, report, notes);
    ChildPlan child = plan;
    child.endsWithParent = 1;  // this keeper
    // The C library's fork, which sets up the child's own thread for the library (its id, its locks).
    const long pid = ::fork();
    if (pid == 0) {
        continueInChild(child, report, highestPlace, folder);
        return;
    }
    keepUntilChildEnds(report, notes, pid);
}
