// SPDX-License-Identifier: MIT
// A host that is about to die of a fatal signal tells the bench first and waits a while, so that
// the bench can take every thread's backtrace from the live process: there may be no core to take
// it from later (a core size limit of 0, or cores handed to another program).
#pragma once

// From now on, a SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT or SIGTRAP that nothing else handles
// (a sanitizer's runtime handles its own) is told on reportFd, the bench's socket, as a byte
// holding its number. The thread that got it then waits until the bench writes a byte back or
// closes its end, at most crashReportWait; then the signal's default action is restored and the
// signal raised again, so that the host dies of it as it would have without this: the same exit
// status, the same core. The handler runs on an alternate stack: a stack overflow of the host's
// main thread, where the controller's calls run, is told too.
void reportFatalSignals(int reportFd);

// How long a thread that got a fatal signal waits for the bench: longer than the bench gives gdb.
inline constexpr int crashReportWaitSeconds = 40;
