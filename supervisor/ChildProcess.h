// SPDX-License-Identifier: MIT
// A child process started with fork and exec (or, for a parent with one thread, fork alone),
// watched through a process descriptor (pidfd): it needs no Qt application, so a program can start
// one before its own application exists, and a Qt event loop can watch it later through the
// descriptor. A contained child runs in a PID
// namespace of its own below a keeper, so that nothing it starts outlives it.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

class WarmLauncher;

// How a child ended.
struct ChildExit
{
    bool signalled = false;  // a signal ended it; else it exited
    int code = 0;            // the exit status, or the signal's number
    bool coreDumped = false;
};

struct ChildSpawn
{
    std::string executable;                // a path; without a slash, looked up in PATH
    std::vector<std::string> arguments;    // after the program's name, which is executable
    std::vector<std::string> environment;  // the child's whole environment, NAME=VALUE
    // Where the child's standard output and error go: files, appended, when named; else this
    // program's own. Its standard input is /dev/null.
    std::string outputFile, errorFile;
    // Descriptors of this program the child gets, each at the place (second) named. Every other
    // descriptor but 0, 1 and 2 is closed in the child when it execs.
    std::vector<std::pair<int, int>> descriptors;
    // Runs in the child once its descriptors are in place, just before exec: system calls only
    // (the parent may have threads). It may _exit the child.
    std::function<void()> inChild;
    // When set, the child runs this in place of exec, with executable's name and the arguments as
    // its command line, and exits with what it returns: for a parent that is still one thread (a
    // child of a parent with threads may do nothing but exec). What exec would do is done first:
    // every other descriptor closed, caught signals back to their defaults, the environment and
    // the process's name replaced.
    std::function<int(int argc, char **argv)> runInstead;
    // The child gets SIGKILL when the thread that started it ends, however it ends.
    bool endsWithParent = false;
    bool dumpCore = false;         // its core may be as large as the system allows
    bool ownProcessGroup = false;  // it leads a process group of its own
    // The child runs as the second process of a PID namespace of its own (and, unless this
    // program may make one without, of a user namespace mapping the user's own ids), whose first
    // is a keeper: the keeper reaps what is handed to it, passes on how the child ended, and ends
    // right after it, which ends every process left in the namespace, however it detached
    // itself. The keeper ends with this program's thread too. Where the kernel refuses the
    // namespaces (or KALEIDON_TEST_REFUSE_NAMESPACES is set, for tests only), the child is
    // started as without; contained() tells which it was.
    bool contained = false;
    // A contained child with no step of its own (inChild) is forked from this launcher, when it
    // serves the executable and environment, rather than exec'd; else, or once the launcher has
    // gone, it is started as without.
    WarmLauncher *launcher = nullptr;
};

class ChildProcess
{
public:
    // Starts spawn; returns once the child has exec'd. Nothing, with error set ("execve: No such
    // file or directory"), when it could not be started.
    static std::optional<ChildProcess> start(const ChildSpawn &spawn, std::string *error);
    // Starts spawn and returns at once, the child's exec still to come: for a program with other
    // work to do meanwhile. Nothing, with error set, when no child could be made.
    static std::optional<ChildProcess> begin(const ChildSpawn &spawn, std::string *error);
    // Once begun: waits until the child has exec'd. False, with error set, when its exec failed
    // (the child has then ended); true at once when that was confirmed before.
    bool confirmStarted(std::string *error);

    // None: no child, never running.
    ChildProcess() = default;

    ChildProcess(ChildProcess &&other) noexcept;
    ChildProcess &operator=(ChildProcess &&other) noexcept;
    ChildProcess(const ChildProcess &) = delete;
    ChildProcess &operator=(const ChildProcess &) = delete;
    // Kills a child still running and reaps it: none is left behind as a zombie.
    ~ChildProcess();

    // The child's id as this program sees it (what gdb -p and /proc take). A contained child's
    // is known once its start is confirmed, and is -1 before.
    pid_t pid() const { return pid_; }
    // The child's id as it sees itself (its getpid(), what core_pattern's %p gives): pid() unless
    // it is contained.
    pid_t ownPid() const { return ownPid_; }
    // Whether it runs in a namespace of its own below a keeper.
    bool contained() const { return keeperPid_ > 0; }
    // Readable once the child has ended (a contained one's keeper too): for a poll or a socket
    // notifier. -1 when the kernel has none.
    int descriptor() const { return descriptor_; }
    // Whether it still runs; reaps it when it has ended.
    bool running();
    // Waits until it has ended (reaping it), at most timeout (negative: without end). True when it has.
    bool waitForExit(std::chrono::milliseconds timeout);
    // Sends SIGKILL while it runs (to a contained child's keeper, whose end kills the child).
    void kill();
    // How it ended, once it has been reaped.
    const std::optional<ChildExit> &exit() const { return exit_; }

private:
    // Reaps the child (or its keeper) when it has ended (blocking: until it has); true when it has been reaped.
    bool reap(bool block);
    // The process this program waits for: the keeper of a contained child, else the child.
    pid_t waited() const { return keeperPid_ > 0 ? keeperPid_ : pid_; }
    // Reads the keeper's notes that have come, blocking until one has when block.
    void readNotes(bool block);
    // Asks spawn.launcher for the child; false, leaving this as it was, when the launcher does not
    // start it.
    bool beginThroughLauncher(const ChildSpawn &spawn, const std::vector<std::pair<int, int>> &placed, int report);

    pid_t pid_ = -1;
    pid_t ownPid_ = -1;
    pid_t keeperPid_ = -1;
    bool launched_ = false;  // the keeper is a launcher's child, not this program's: watched through descriptor_ alone
    int descriptor_ = -1;
    int execReport_ = -1;  // until the exec is confirmed: closed by the exec, or holds why it failed
    int notes_ = -1;       // a contained child's keeper's notes
    std::optional<ChildExit> keeperTold_;  // how the contained child ended, as its keeper said
    std::optional<ChildExit> exit_;
};
