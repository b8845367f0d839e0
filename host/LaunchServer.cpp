// SPDX-License-Identifier: MIT
#include "LaunchServer.h"

#include "KeeperClone.h"
#include "LaunchRequest.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// What a request's child is started from; kept, in the child, for the rest of its life.
struct Launch
{
    LaunchRequest request;
    std::vector<int> descriptors;
    std::vector<std::pair<int, int>> placed;
    std::vector<char *> argv, envp;
};

std::vector<char *> pointersTo(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    for (std::string &text : strings)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Starts launch's child below a keeper. In the launcher: 0 and the keeper's process descriptor,
// or an errno. In the child: returns true.
bool start(Launch &launch, int &error, int &pidfd)
{
    const LaunchRequest &request = launch.request;
    for (std::size_t i = 0; i < request.places.size(); ++i)
        launch.placed.emplace_back(launch.descriptors[i + 2], request.places[i]);
    launch.argv = pointersTo(launch.request.arguments);
    launch.envp = pointersTo(launch.request.environment);
    ChildPlan plan;
    plan.argv = launch.argv.data();
    plan.envp = launch.envp.data();
    plan.placed = launch.placed.data();
    plan.placedCount = launch.placed.size();
    plan.report = launch.descriptors[0];
    plan.dumpCore = request.dumpCore;
    plan.ownProcessGroup = request.ownProcessGroup;
    const KeeperStart keeper = cloneKeeper(plan, launch.descriptors[1], true, request.folder.c_str());
    if (keeper.outcome == KeeperStart::InChild)
        return true;
    error = keeper.outcome == KeeperStart::Started ? 0 : keeper.outcome == KeeperStart::Refused ? EPERM : keeper.error;
    pidfd = keeper.pidfd;
    return false;
}

}  // namespace

LaunchedArguments serveLaunches(int socket)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's runtime has threads of its own, and a fork of it cannot fork again safely:
    // the bench then starts each host itself.
    std::_Exit(0);
#endif
    // Each host is its keeper's child; the keepers are this launcher's, reaped as requests come.
    std::vector<char> buffer(std::size_t(1) << 20);
    for (;;) {
        while (::waitpid(-1, nullptr, WNOHANG) > 0) {
        }
        static Launch *launch = nullptr;
        delete launch;
        launch = new Launch;
        if (!receiveLaunchRequest(socket, buffer, launch->request, launch->descriptors))
            std::_Exit(0);  // the program that started this launcher has let it go
        if (launch->descriptors.empty()) {
            sendLaunchReply(socket, EINVAL, -1);
            continue;
        }
        int error = 0, pidfd = -1;
        if (start(*launch, error, pidfd)) {
            // The host: its own arguments, which live as long as it does.
            return LaunchedArguments{int(launch->argv.size()) - 1, launch->argv.data()};
        }
        for (const int descriptor : launch->descriptors)
            ::close(descriptor);
        sendLaunchReply(socket, error, pidfd);
        if (pidfd >= 0)
            ::close(pidfd);
    }
}
