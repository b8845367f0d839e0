// SPDX-License-Identifier: MIT
// Cloning the keeper of a contained child (ChildSpawn::contained): in the program that starts the
// child, whether it then execs the child or (a launcher) forks it to go on in its own code.
#pragma once

#include "ChildSide.h"

// How cloning a keeper went.
struct KeeperStart
{
    enum Outcome { Started, Refused, Failed, InChild } outcome = Failed;
    pid_t pid = -1;    // Started: the keeper
    int pidfd = -1;    // Started, when asked for: its process descriptor
    int error = 0;     // Failed: the errno
};
// Clones the keeper of plan's child in new namespaces, the best the kernel allows (a PID
// namespace alone where this program may make one, else inside a user namespace mapping its own
// ids), handing it notes (the write end of its notes pipe, which the caller closes). Refused when
// the kernel makes none here. forkedIn: the keeper forks the child (keepForkedChild, into that
// folder), which comes back from here as InChild.
KeeperStart cloneKeeper(const ChildPlan &plan, int notes, bool wantPidfd, const char *forkedIn = nullptr);
