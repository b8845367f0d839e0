// SPDX-License-Identifier: MIT
#include "WarmLauncher.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

// Keeps one helper process for the whole program and passes it requests to start children over a
// socket pair. startShared() spawns the helper with one end of the pair and stores the object,
// shared() hands it out, and stopShared() destroys it. serves() compares an executable and its
// start-time settings with those recorded at construction, while launch() exchanges one request
// and one reply under a lock.
extern char **environ;

namespace {

std::unique_ptr<WarmLauncher> &sharedLauncher()
{
    static std::unique_ptr<WarmLauncher> launcher;
    return launcher;
}

// The settings in environment that take effect only as a program starts, in order: the dynamic
// loader's (LD_PRELOAD, LD_LIBRARY_PATH, ...) and the C library's tunables.
std::vector<std::string> loaderSettings(const std::vector<std::string> &environment)
{
    std::vector<std::string> settings;
    for (const std::string &setting : environment) {
        if (setting.rfind("LD_", 0) == 0 || setting.rfind("GLIBC_TUNABLES=", 0) == 0 || setting.rfind("MALLOC_", 0) == 0)
            settings.push_back(setting);
    }
    // Sorted, so that two environments listing the same settings in a different order compare
    // equal in serves() and startsAsThisProgram().
    std::sort(settings.begin(), settings.end());
    return settings;
}

std::vector<std::string> ownEnvironment()
{
    std::vector<std::string> environment;
    for (char **setting = environ; setting && *setting; ++setting)
        environment.emplace_back(*setting);
    return environment;
}

}  // namespace

bool WarmLauncher::startShared(const std::string &executable, std::string *error)
{
    int ends[2];
    // SOCK_SEQPACKET keeps message boundaries, and SOCK_CLOEXEC keeps both ends out of unrelated
    // programs this process execs.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        *error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    constexpr int launcherSocketFd = 3;
    ChildSpawn spawn;
    spawn.executable = executable;
    spawn.arguments = {"--launcher", std::to_string(launcherSocketFd)};
    spawn.environment = ownEnvironment();
    // The number given here must be the one in the --launcher argument, hence the one constant for
    // both.
    spawn.descriptors = {{ends[1], launcherSocketFd}};
    spawn.endsWithParent = true;
    std::optional<ChildProcess> process = ChildProcess::start(spawn, error);
    ::close(ends[1]);
    if (!process) {
        ::close(ends[0]);
        return false;
    }
    // An earlier launcher is destroyed only after the new one is built, and its destructor can
    // wait up to a second.
    sharedLauncher() = std::make_unique<WarmLauncher>(std::move(*process), ends[0], executable);
    return true;
}

WarmLauncher *WarmLauncher::shared()
{
    // The caller does not own the pointer: stopShared() or another startShared() ends its life.
    return sharedLauncher().get();
}

void WarmLauncher::stopShared()
{
    sharedLauncher().reset();
}

WarmLauncher::WarmLauncher(ChildProcess process, int socket, std::string executable)
    : process_(std::move(process)), socket_(socket), executable_(std::move(executable)),
      loaderSettings_(loaderSettings(ownEnvironment()))
{
}

WarmLauncher::~WarmLauncher()
{
    // Its end of the socket closed, the launcher ends by itself.
    ::close(socket_);
    process_.waitForExit(std::chrono::milliseconds(1000));
}

bool startsAsThisProgram(const std::vector<std::string> &environment)
{
    return loaderSettings(environment) == loaderSettings(ownEnvironment());
}

bool WarmLauncher::serves(const std::string &executable, const std::vector<std::string> &environment) const
{
    return executable == executable_ && loaderSettings(environment) == loaderSettings_;
}

int WarmLauncher::launch(const LaunchRequest &request, const std::vector<int> &descriptors, int *pidfd)
{
    // Held across the send and the receive, so that a thread cannot pick up the reply to another's
    // request.
    const std::lock_guard<std::mutex> lock(mutex_);
    if (gone_)
        return ENOTCONN;
    int error = sendLaunchRequest(socket_, request, descriptors);
    if (error == 0 && !receiveLaunchReply(socket_, &error, pidfd))
        error = EPIPE;
    // A launcher that has gone (or ends at once, as a sanitized one does) is not asked again.
    if (error == EPIPE || error == ECONNRESET || error == ENOTCONN) {
        gone_ = true;
        return ENOTCONN;
    }
    return error;
}
