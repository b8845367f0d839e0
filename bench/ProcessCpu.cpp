// SPDX-License-Identifier: MIT
#include "ProcessCpu.h"

#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

// /proc/.../stat: the fields after the command's closing parenthesis, the state first.
std::optional<std::vector<std::string>> statFields(const std::string &path)
{
    std::ifstream file(path);
    std::string line;
    if (!std::getline(file, line))
        return std::nullopt;
    // The command may itself hold spaces and parentheses, as in "12 (a) b) S 1", so only the last
    // parenthesis ends it. Field n of the file is then at index n - 3.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos)
        return std::nullopt;
    std::istringstream rest(line.substr(end + 1));
    return std::vector<std::string>(std::istream_iterator<std::string>(rest), std::istream_iterator<std::string>());
}

std::optional<double> cpuFromStat(const std::string &path)
{
    const std::optional<std::vector<std::string>> fields = statFields(path);
    // utime and stime are the stat file's 14th and 15th fields; the state is its 3rd.
    if (!fields || fields->size() < 13)
        return std::nullopt;
    // Indexes 11 and 12 are fields 14 and 15. With 100 ticks a second, 200 user and 50 system
    // ticks give 2.5 s.
    const double ticks = std::strtod((*fields)[11].c_str(), nullptr) + std::strtod((*fields)[12].c_str(), nullptr);
    return ticks / double(::sysconf(_SC_CLK_TCK));
}

std::string readFile(const std::string &path)
{
    std::ifstream file(path, std::ios::binary);
    // Read to the end rather than by size, as files in /proc report a size of 0. A file that
    // cannot be opened gives an empty string, which callers take as nothing found.
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::optional<double> processCpuSeconds(pid_t pid)
{
    // The process's processor clock counts in nanoseconds, ended threads included; the stat file
    // rounds the same time down to clock ticks (10 ms), as much as an idle bench spends in a second.
    clockid_t clock = 0;
    timespec spent{};
    // clock_getcpuclockid() returns an error number rather than -1; if either call fails, the
    // coarser stat file is used.
    if (::clock_getcpuclockid(pid, &clock) == 0 && ::clock_gettime(clock, &spent) == 0)
        return double(spent.tv_sec) + double(spent.tv_nsec) / 1e9;
    return cpuFromStat("/proc/" + std::to_string(pid) + "/stat");
}

std::optional<double> threadCpuSeconds(pid_t pid, pid_t tid)
{
    // Another process's thread has no clock this process may read: its schedstat gives the
    // thread's time on a processor in nanoseconds, where its stat file has clock ticks.
    const std::string task = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    std::istringstream schedstat(readFile(task + "/schedstat"));
    // The first number is the time spent running. An empty or absent file fails the extraction and
    // falls through to the stat file.
    if (unsigned long long nanoseconds = 0; schedstat >> nanoseconds)
        return double(nanoseconds) / 1e9;
    return cpuFromStat(task + "/stat");
}

pid_t currentThreadId()
{
    return pid_t(::syscall(SYS_gettid));
}

pid_t threadIdHere(pid_t pid, pid_t ownTid)
{
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *folder = ::opendir(tasks.c_str());
    if (!folder)
        return ownTid;
    pid_t found = ownTid;
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.')
            continue;
        // "NSpid:" lists the thread's id in each namespace it is in, this one's first, its own last.
        std::istringstream status(readFile(tasks + '/' + entry->d_name + "/status"));
        for (std::string line; std::getline(status, line);) {
            if (line.rfind("NSpid:", 0) != 0)
                continue;
            // For "NSpid: 4211 7" the last number, 7, is compared with ownTid, and the folder's
            // name, 4211, is the id that /proc knows here.
            const std::size_t last = line.find_last_of(" \t");
            if (last != std::string::npos && std::atoi(line.c_str() + last + 1) == ownTid)
                found = pid_t(std::atoi(entry->d_name));
        }
    }
    ::closedir(folder);
    return found;
}

std::vector<pid_t> childProcesses(pid_t pid)
{
    std::vector<pid_t> children;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR *folder = ::opendir(tasks.c_str());
    if (!folder)
        return children;
    // The kernel lists children under the thread that created them, so every thread's list is
    // read; the main thread's alone would miss some.
    while (const dirent *task = ::readdir(folder)) {
        if (task->d_name[0] == '.')
            continue;
        std::istringstream list(readFile(tasks + '/' + task->d_name + "/children"));
        for (pid_t child = 0; list >> child;)
            children.push_back(child);
    }
    ::closedir(folder);
    return children;
}

std::vector<pid_t> hostProcesses(pid_t pid)
{
    std::vector<pid_t> hosts;
    for (const pid_t child : childProcesses(pid)) {
        // The kernel ends comm with a newline and keeps at most 15 characters of the name, which
        // this one just fills; a longer name would never match.
        if (readFile("/proc/" + std::to_string(child) + "/comm") == "kaleidon-keeper\n") {
            const std::vector<pid_t> kept = childProcesses(child);
            hosts.insert(hosts.end(), kept.begin(), kept.end());
        } else {
            hosts.push_back(child);
        }
    }
    return hosts;
}

bool processRuns(pid_t pid)
{
    const std::optional<std::vector<std::string>> fields = statFields("/proc/" + std::to_string(pid) + "/stat");
    // A process that has ended keeps its stat file until its parent reaps it, so the file's
    // existence is not enough. FirstPaintWatch::time() relies on this to notice that its unreaped
    // child has ended.
    return fields && !fields->empty() && (*fields)[0] != "Z" && (*fields)[0] != "X";
}

std::optional<pid_t> displayServer()
{
    const char *display = std::getenv("DISPLAY");
    if (!display)
        return std::nullopt;
    // ":99" or ":99.0": the server's command line names ":99".
    std::string name(display);
    // The host part goes first, because a dot in a host name would otherwise end the name at the
    // next step.
    name = name.substr(name.find(':'));
    name = name.substr(0, name.find('.'));
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return std::nullopt;
    std::optional<pid_t> server;
    while (const dirent *entry = ::readdir(proc)) {
        // atoi() gives 0 for entries that are not processes, such as "meminfo".
        const pid_t pid = pid_t(std::atoi(entry->d_name));
        if (pid <= 0)
            continue;
        const std::string commandLine = readFile("/proc/" + std::to_string(pid) + "/cmdline");
        const std::string program = commandLine.substr(0, commandLine.find('\0'));
        // Without a slash rfind() gives npos, and npos + 1 is 0, so the whole name is kept.
        const std::string base = program.substr(program.rfind('/') + 1);
        if (base != "Xvfb" && base != "Xorg" && base != "X" && base != "Xwayland")
            continue;
        // Arguments in cmdline are separated by null bytes. Matching one on each side compares a
        // whole argument, so ":9" is not found in ":99".
        if (commandLine.find(std::string(1, '\0') + name + '\0') != std::string::npos) {
            server = pid;
            break;
        }
    }
    ::closedir(proc);
    return server;
}

void CpuSpan::watch(const std::string &name, pid_t pid)
{
    // The starting counts stay 0 until start() reads them, so a process added after start() would
    // be charged for its whole life.
    watched_.push_back({name, pid});
}

void CpuSpan::leaveOut(const std::string &name, pid_t pid, pid_t tid)
{
    // Finds only what watch() has already added, so it must be called after it. Each entry holds
    // one thread; a second call replaces the first.
    for (Watched &watched : watched_) {
        if (watched.name == name && watched.pid == pid)
            watched.leftOutTid = tid;
    }
}

double CpuSpan::read(const Watched &watched, double *leftOut) const
{
    *leftOut = watched.leftOutTid != 0 ? threadCpuSeconds(watched.pid, watched.leftOutTid).value_or(0.0) : 0.0;
    return processCpuSeconds(watched.pid).value_or(0.0);
}

void CpuSpan::start()
{
    // The wall clock is read last here and first in end(), which keeps the time taken by reading
    // the counts out of the wall span.
    for (Watched &watched : watched_)
        watched.atStart = read(watched, &watched.leftOutAtStart);
    wallAtStart_ = wallSeconds();
}

std::vector<CpuSpan::Share> CpuSpan::end()
{
    const double wall = wallSeconds() - wallAtStart_;
    std::vector<Share> shares;
    for (const Watched &watched : watched_) {
        double leftOut = 0;
        // A process going from 1.0 to 1.6 s while its left-out thread goes from 0.2 to 0.3 s spent
        // 0.5 s; over 2 s of wall time that is 25 percent. Several busy threads can exceed 100.
        const double spent = read(watched, &leftOut) - watched.atStart - (leftOut - watched.leftOutAtStart);
        shares.push_back({watched.name, 100.0 * spent / wall});
    }
    return shares;
}
