// SPDX-License-Identifier: MIT
// The bench's side of a warm launcher (the controller host started once with --launcher): hosts
// it can start are forked from it rather than exec'd, which saves the dynamic loader's work and
// the libraries' own start each time. One launcher serves the whole program, from any thread.
#pragma once

#include "ChildProcess.h"
#include "LaunchRequest.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Whether a program started with environment starts as this one did: with the same settings of
// the dynamic loader and the C library's start, which a fork of this program cannot change.
bool startsAsThisProgram(const std::vector<std::string> &environment);

class WarmLauncher
{
public:
    // Starts executable as this program's launcher, with this program's environment. Call it from
    // a thread that lives as long as the program: the launcher, and every host it started, ends
    // with that thread. False, with error set, when it could not be started.
    static bool startShared(const std::string &executable, std::string *error);
    // The program's launcher; none before startShared() or after stopShared().
    static WarmLauncher *shared();
    // Lets the launcher go (it ends, and the hosts it started with it); hosts are exec'd from then on.
    static void stopShared();

    // Whether it starts executable with environment as an exec would: the same executable, and
    // the same settings for the dynamic loader and the C library's start (LD_*, GLIBC_TUNABLES,
    // MALLOC_*), which a fork cannot change.
    bool serves(const std::string &executable, const std::vector<std::string> &environment) const;
    // Asks for a child: 0 and its keeper's process descriptor, or an errno (ENOTCONN once the
    // launcher has gone, for good).
    int launch(const LaunchRequest &request, const std::vector<int> &descriptors, int *pidfd);

    // The launcher's process.
    pid_t pid() const { return process_.pid(); }

    WarmLauncher(ChildProcess process, int socket, std::string executable);
    ~WarmLauncher();

private:
    std::mutex mutex_;  // one request and its reply at a time
    ChildProcess process_;
    int socket_ = -1;
    std::string executable_;
    std::vector<std::string> loaderSettings_;
    bool gone_ = false;
};
