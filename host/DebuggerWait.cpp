// SPDX-License-Identifier: MIT
#include "DebuggerWait.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Whether a debugger is attached now, as the kernel says in /proc/self/status.
bool traced()
{
    std::FILE *status = std::fopen("/proc/self/status", "re");
    if (!status)
        return false;
    char line[256];
    long tracer = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "TracerPid:", 10) == 0)
            tracer = std::strtol(line + 10, nullptr, 10);
    std::fclose(status);
    return tracer != 0;
}

// This process's id as the user's debugger names it: /proc's, which differs from getpid() when
// the host runs in a PID namespace of its own.
int debuggerPid()
{
    char link[32] = {};
    const ssize_t length = ::readlink("/proc/self", link, sizeof link - 1);
    const int pid = length > 0 ? int(std::strtol(link, nullptr, 10)) : 0;
    return pid > 0 ? pid : int(::getpid());
}

void say(const char *text)
{
    std::fprintf(stderr, "kaleidon-controller-host: %s\n", text);
    std::fflush(stderr);
}

}  // namespace

void waitForDebugger(int channelFd)
{
    const int pid = debuggerPid();
    // Any debugger of this user may attach, also where only a process's parents may (Yama).
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY);
    std::fprintf(stderr, "kaleidon-controller-host: process %d waits for a debugger before it loads the plugin: "
                 "gdb -p %d\n", pid, pid);
    std::fflush(stderr);
    const int watch = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event channel{};
    channel.events = EPOLLIN | EPOLLRDHUP;
    if (watch < 0 || ::epoll_ctl(watch, EPOLL_CTL_ADD, channelFd, &channel) != 0) {
        say("cannot wait for a debugger, so goes on");
        return;
    }
    for (;;) {
        if (traced()) {
            say("a debugger is attached: loading the plugin");
            break;
        }
        epoll_event ready{};
        const int events = ::epoll_wait(watch, &ready, 1, 100);
        if (events > 0) {
            say("goes on without a debugger, as the bench said");
            break;
        }
        // A debugger's attach stops this process, and its wait then ends early once it runs again:
        // whether the debugger is still there or has detached already, it has seen the process.
        if (events < 0 && errno == EINTR && !traced()) {
            say("a debugger attached and detached: loading the plugin");
            break;
        }
    }
    ::close(watch);
}
