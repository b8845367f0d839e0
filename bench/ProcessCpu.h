// SPDX-License-Identifier: MIT
// Processor time, read as any outside observer can, to the nanosecond: a process's (every
// thread's, those that have ended included), one thread's, and the processes a process started
// (from /proc). Lets a
// benchmark add up what the bench, its controller host and the X server each spent.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

// User and system time of the whole process, in seconds to the nanosecond; nothing when it is gone.
std::optional<double> processCpuSeconds(pid_t pid);
// The same for one thread of a process (tid as gettid() gives it).
std::optional<double> threadCpuSeconds(pid_t pid, pid_t tid);
// The calling thread's id, as /proc names it.
pid_t currentThreadId();
// The id /proc here gives the thread of process pid that calls itself ownTid (gettid() in its own
// PID namespace, a contained host's); ownTid itself where the thread is not found.
pid_t threadIdHere(pid_t pid, pid_t ownTid);

// The processes pid started that still run, in the order /proc lists them.
std::vector<pid_t> childProcesses(pid_t pid);
// The controller hosts process pid started: its children, a contained host's keeper (idle, and
// so left out) replaced by the host it keeps.
std::vector<pid_t> hostProcesses(pid_t pid);
// Whether pid runs (a zombie does not).
bool processRuns(pid_t pid);

// The X server that serves DISPLAY, when it runs on this machine: the process whose command line
// names the display (":99"). Nothing when there is none to be found.
std::optional<pid_t> displayServer();

// Processor time over a span of wall time, of a set of processes and one thread to leave out.
class CpuSpan
{
public:
    struct Share
    {
        std::string name;
        double percent = 0;  // of one core, over the span
    };

    // Counts pid under name from now on.
    void watch(const std::string &name, pid_t pid);
    // Leaves out this thread's time from the process named by name.
    void leaveOut(const std::string &name, pid_t pid, pid_t tid);
    // Starts the span: reads every count.
    void start();
    // Ends it: each process's share, less the thread left out.
    std::vector<Share> end();

private:
    struct Watched
    {
        std::string name;
        pid_t pid = 0;
        pid_t leftOutTid = 0;
        double atStart = 0;
        double leftOutAtStart = 0;
    };
    double read(const Watched &watched, double *leftOut) const;

    std::vector<Watched> watched_;
    double wallAtStart_ = 0;
};
