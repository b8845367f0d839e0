// SPDX-License-Identifier: MIT
// The host started once as a warm launcher (kaleidon-controller-host --launcher FD): it waits,
// with one thread and before any Qt object exists, for requests on socket FD, and each one becomes
// a host forked from it, below a keeper of its own, that goes on into the host's main without an
// exec: the dynamic loader's work and the libraries' own start are done once for all of them.
// This is the launcher's own side; the bench asks it for hosts through supervisor/WarmLauncher.h.
#pragma once

struct LaunchedArguments
{
    int count = 0;
    char **values = nullptr;
};

// Serves requests until the socket closes, then ends this process. Returns in each host it starts,
// with that host's arguments.
LaunchedArguments serveLaunches(int socket);
