// SPDX-License-Identifier: MIT
#include "FatalSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

// Enough for the handler, which calls only a few system calls, with room for the C library's own
// needs: a main thread whose stack has overflowed runs it here.
constexpr std::size_t alternateStackSize = 64 * 1024;
alignas(16) char alternateStack[alternateStackSize];

int benchSocket = -1;
std::atomic<bool> telling{false};  // a thread has told the bench of its signal

long long millisecondsNow()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// Waits until the bench answers or goes away, at most until deadline; a debugger's attach
// interrupts the wait, which then goes on.
void awaitBench(long long deadline)
{
    for (;;) {
        const long long left = deadline - millisecondsNow();
        if (left <= 0)
            return;
        pollfd bench{benchSocket, POLLIN, 0};
        const int ready = ::poll(&bench, 1, int(left));
        if (ready > 0) {
            char answer = 0;
            [[maybe_unused]] const ssize_t read = ::read(benchSocket, &answer, 1);
            return;
        }
        if (ready < 0 && errno != EINTR)
            return;
    }
}

// Async-signal-safe calls only: the signal may have come in the middle of anything.
void onFatalSignal(int signal, siginfo_t *, void *)
{
    const long long deadline = millisecondsNow() + crashReportWaitSeconds * 1000LL;
    if (!telling.exchange(true)) {
        const unsigned char number = static_cast<unsigned char>(signal);
        // No SIGPIPE when the bench has gone: the host dies of its own signal.
        if (::send(benchSocket, &number, 1, MSG_NOSIGNAL) == 1)
            awaitBench(deadline);
    } else {
        // Another thread is telling of its own signal, of which the host dies; this one keeps
        // still meanwhile, so that the backtrace finds it where it failed.
        while (millisecondsNow() < deadline)
            ::poll(nullptr, 0, int(deadline - millisecondsNow()));
    }
    struct sigaction fallback{};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // Blocked while the handler runs: it comes as the handler returns, where the thread failed.
    ::raise(signal);
}

}  // namespace

void reportFatalSignals(int reportFd)
{
    benchSocket = reportFd;
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = alternateStackSize;
    ::sigaltstack(&stack, nullptr);
    // Under a restricted ptrace scope (Yama) only a process's ancestors may attach to it: the
    // bench's gdb is this host's sibling.
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        sigaddset(&action.sa_mask, signal);
    for (const int signal : fatalSignals) {
        struct sigaction current{};
        if (::sigaction(signal, nullptr, &current) != 0)
            continue;
        const bool taken = (current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL;
        if (!taken)
            ::sigaction(signal, &action, nullptr);
    }
}
