// SPDX-License-Identifier: MIT
// What a program asks a warm launcher (the controller host started once with --launcher) for: a
// child forked from the launcher with these arguments, environment, folder and descriptors, as an
// exec would have started it. One request a message on a SOCK_SEQPACKET socket, its descriptors
// passed along (SCM_RIGHTS); the reply passes the child's keeper's process descriptor back.
#pragma once

#include <string>
#include <vector>

struct LaunchRequest
{
    std::vector<std::string> arguments;    // the program's name first
    std::vector<std::string> environment;  // NAME=VALUE
    std::string folder;                    // its working folder
    std::vector<int> places;               // where each descriptor after the report and notes goes
    bool dumpCore = false;
    bool ownProcessGroup = false;
};

// The most descriptors a request passes: the report and notes pipes, then one for each place.
inline constexpr std::size_t mostLaunchDescriptors = 2 + 16;

// Sends request, its descriptors (report, notes, then one for each place) with it. 0, or an errno.
int sendLaunchRequest(int socket, const LaunchRequest &request, const std::vector<int> &descriptors);
// Receives a request into buffer (its strings point there). False when the socket has closed; a
// message that is not a whole request leaves descriptors empty, having closed what came with it.
bool receiveLaunchRequest(int socket, std::vector<char> &buffer, LaunchRequest &request,
                          std::vector<int> &descriptors);

// The reply: 0 and the keeper's process descriptor, or why there is none (an errno).
bool sendLaunchReply(int socket, int error, int pidfd);
// False when the launcher has gone.
bool receiveLaunchReply(int socket, int *error, int *pidfd);
