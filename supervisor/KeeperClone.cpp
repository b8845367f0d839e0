// SPDX-License-Identifier: MIT
#include "KeeperClone.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace {

// The namespaces a keeper was last made with; 0 once the kernel refused them.
std::atomic<long> namespaceFlags{-1};

// The namespaces to try, best first: a PID namespace alone where this program may make one (root),
// else one inside a user namespace of its own.
std::vector<long> namespaceCandidates()
{
    const long known = namespaceFlags.load();
    if (known >= 0)
        return known == 0 ? std::vector<long>{} : std::vector<long>{known};
    if (::geteuid() == 0)
        return {CLONE_NEWPID, CLONE_NEWPID | CLONE_NEWUSER};
    return {CLONE_NEWPID | CLONE_NEWUSER};
}

// The errors by which the kernel says it makes no such namespace here: not allowed (a
// container's seccomp, unprivileged user namespaces switched off), not built in, none left.
bool refusal(int error)
{
    return error == EPERM || error == EINVAL || error == ENOSPC || error == EUSERS || error == EACCES;
}

KeeperPlan keeperPlan(int notes, long flags)
{
    KeeperPlan keeper;
    keeper.notes = notes;
    keeper.mapIds = (flags & CLONE_NEWUSER) != 0;
    std::snprintf(keeper.uidMap, sizeof keeper.uidMap, "%u %u 1\n", unsigned(::geteuid()), unsigned(::geteuid()));
    std::snprintf(keeper.gidMap, sizeof keeper.gidMap, "%u %u 1\n", unsigned(::getegid()), unsigned(::getegid()));
    return keeper;
}

}  // namespace

KeeperStart cloneKeeper(const ChildPlan &plan, int notes, bool wantPidfd, const char *forkedIn)
{
    KeeperStart start;
    start.outcome = KeeperStart::Refused;
    for (const long flags : namespaceCandidates()) {
        const KeeperPlan keeper = keeperPlan(notes, flags);
        int pidfd = -1;
        // A raw clone, as fork is made, with the namespaces fork cannot make (and, asked for, the
        // keeper's process descriptor, made with it: no other process can have its id meanwhile).
        const long pid = ::syscall(SYS_clone, flags | SIGCHLD | (wantPidfd ? CLONE_PIDFD : 0), 0L,
                                   wantPidfd ? &pidfd : nullptr, 0L, 0L);
        if (pid == 0) {
            if (forkedIn) {
                keepForkedChild(plan, keeper, forkedIn);
                start.outcome = KeeperStart::InChild;
                return start;
            }
            keepChild(plan, keeper);
        }
        if (pid > 0) {
            namespaceFlags = flags;
            start.outcome = KeeperStart::Started;
            start.pid = pid_t(pid);
            start.pidfd = pidfd;
            return start;
        }
        if (!refusal(errno)) {
            start.outcome = KeeperStart::Failed;
            start.error = errno;
            return start;
        }
    }
    namespaceFlags = 0;
    return start;
}
