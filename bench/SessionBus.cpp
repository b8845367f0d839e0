// SPDX-License-Identifier: MIT
#include "SessionBus.h"

#include <cstdio>
#include <cstdlib>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Makes sure a session bus address is in the environment for as long as the object lives. An
// address already set is kept and daemon_ stays 0, which tells the destructor to leave everything
// alone. Otherwise a daemon is spawned, its address is read through a pipe and exported, and the
// destructor stops it and removes the variable. Programs that need the bus must be started in
// between.
extern char **environ;

namespace {

[[noreturn]] void giveUp(const char *why)
{
    std::fprintf(stderr, "session bus: %s\n", why);
    std::exit(1);
}

}  // namespace

SessionBus::SessionBus()
{
    const char *address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address)
        return;
    int ends[2];
    // Close-on-exec keeps the daemon from inheriting both ends; the copy made on descriptor 1 does
    // not carry the flag.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        giveUp("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], 1);
    // Its notes (a file limit it may not raise, say) are no part of the benchmark's output.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    char program[] = "dbus-daemon";
    char session[] = "--session";
    // Keeps the daemon in the spawned process, so daemon_ is the pid to stop.
    char noFork[] = "--nofork";
    char printAddress[] = "--print-address=1";
    char *arguments[] = {program, session, noFork, printAddress, nullptr};
    const int spawned = ::posix_spawnp(&daemon_, program, &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (spawned != 0)
        giveUp("cannot start dbus-daemon (Debian's package dbus-daemon)");
    // The daemon writes its address, one line, once it listens.
    std::string line;
    char byte = 0;
    // Ends at the newline, or at end of file if the daemon exits first, which works only because
    // this process has closed its own writing end.
    while (::read(ends[0], &byte, 1) == 1 && byte != '\n')
        line += byte;
    ::close(ends[0]);
    if (line.empty())
        giveUp("dbus-daemon gave no address");
    ::setenv("DBUS_SESSION_BUS_ADDRESS", line.c_str(), 1);
}

SessionBus::~SessionBus()
{
    if (daemon_ == 0)
        return;
    ::kill(daemon_, SIGTERM);
    ::waitpid(daemon_, nullptr, 0);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::string SessionBus::description() const
{
    return daemon_ != 0 ? "a session bus of the benchmark's own (dbus-daemon --session), as on a desktop"
                        : "the desktop's session bus";
}
