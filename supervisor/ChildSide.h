// SPDX-License-Identifier: MIT
// What a child runs between its fork (or clone) and its exec, and the keeper that can stand between
// a child and this program. System calls only, made directly: the parent may have had other
// threads, whose locks (the C library's, a sanitizer's) a child of a raw clone inherits held.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

#include <sys/types.h>

// Why a child could not be started: the step that failed and its errno, written to the report
// pipe. Nothing is written when the exec succeeds (the pipe closes with it).
struct StartFailure
{
    std::int32_t step = 0;
    std::int32_t error = 0;
};
enum StartStep : std::int32_t { StepExec, StepSetgroups, StepUidMap, StepGidMap, StepFork, StepChdir };
// "execve", "uid_map", ...: the name an error text gives the step.
const char *startStepName(std::int32_t step);

// What a keeper tells the program that started it, in order: the child started, then how it ended.
struct KeeperNote
{
    std::int32_t kind = 0;
    std::int32_t first = 0;   // Started: the child's id as this program sees it; Ended: waitid's si_code
    std::int32_t second = 0;  // Started: its id in its namespace; Ended: si_status
};
enum KeeperNoteKind : std::int32_t { ChildStarted = 1, ChildEnded = 2 };

// Everything the child needs, made before the fork: nothing is allocated after it.
struct ChildPlan
{
    const char *executable = nullptr;
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const std::pair<int, int> *placed = nullptr;  // (source, place): each source goes to its place
    std::size_t placedCount = 0;
    int report = -1;  // the write end of the report pipe
    const std::function<void()> *inChild = nullptr;
    // The parent the child must still have once it asked for SIGKILL at its parent's end; 0: it does not ask.
    pid_t endsWithParent = 0;
    bool dumpCore = false;          // its core may be as large as the system allows
    bool ownProcessGroup = false;   // it leads a process group of its own
};

// How the keeper sets itself up: the user namespace's maps, preformatted ("1000 1000 1\n").
struct KeeperPlan
{
    int notes = -1;  // the write end of the notes pipe
    bool mapIds = false;
    char uidMap[32] = {};
    char gidMap[32] = {};
};

// Places the child's descriptors, runs its step and execs it. Tells why it failed on plan.report.
[[noreturn]] void execChild(const ChildPlan &plan);

// The same for a child forked with the C library's fork from a program that had one thread, which
// goes on in this program instead of an exec: returns once its descriptors and environment are in
// place, every other descriptor closed (the report among them, which tells its start), and the
// signals it catches back to their defaults.
void continueChild(const ChildPlan &plan);

// Runs as process 1 of a new PID namespace: starts the child as its process 2, tells of it and of
// its end on keeper.notes, and ends right after it, which ends whatever is left in the namespace.
// Gets SIGKILL when the thread that started it ends, which ends the namespace too.
[[noreturn]] void keepChild(const ChildPlan &plan, const KeeperPlan &keeper);
// The same for a child that goes on in this program instead of an exec (plan.executable is
// ignored): the keeper starts it with the C library's fork, so this program must have had one
// thread when the keeper was cloned. Returns in that child alone, once its descriptors, folder and
// environment (plan.envp) are in place, every other descriptor closed.
void keepForkedChild(const ChildPlan &plan, const KeeperPlan &keeper, const char *folder);
