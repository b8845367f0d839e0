// SPDX-License-Identifier: MIT
// kaleidon-controller-host: runs one controller in a process of its own, for the bench that
// started it, on the channel the bench handed down. Not meant to be started by hand.
//
//   kaleidon-controller-host --channel-fd FD --program-id ID [--plugin-file FILE]
//                            [--frame-interval-ms MS] [--event-bound EVENTS] [--search-path DIR]...
//                            [--call-state-fd FD] [--crash-report-fd FD] [--wait-for-debugger]
//
// The host's program is this function (and a warm launcher's wait, LaunchServer.h); a bench that links it runs it in a process forked
// from its own before that has a Qt application or a second thread, and so needs no exec.
#pragma once

// The host's main: argv as above, argv[0] the host's name. Returns the host's exit status.
int runControllerHost(int argc, char *argv[]);
