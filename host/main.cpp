// SPDX-License-Identifier: MIT
// kaleidon-controller-host: see HostMain.h; with --launcher FD, a warm launcher whose forks are
// hosts (LaunchServer.h).
#include "HostMain.h"
#include "LaunchServer.h"

#include <cstdlib>
#include <cstring>

int main(int argc, char *argv[])
{
    // A launcher comes back from here only in each host it forks, with that host's arguments.
    if (argc == 3 && std::strcmp(argv[1], "--launcher") == 0) {
        const LaunchedArguments launched = serveLaunches(std::atoi(argv[2]));
        argc = launched.count;
        argv = launched.values;
    }
    return runControllerHost(argc, argv);
}
