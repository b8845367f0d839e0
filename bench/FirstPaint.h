// SPDX-License-Identifier: MIT
// Times a program from its exec to the first paint of its window and to the moment that window
// answers the window system, watched from outside through the X server alone: the program needs
// no hooks of its own, so the bench is timed exactly as a user starts it.
//
// The first paint is the first damage the X server reports on the program's window (the Damage
// extension sees every client's drawing). The window answers when it returns a _NET_WM_PING sent
// the moment it was mapped: the ping waits in the same queue as the user's input, so the answer
// comes once the program's event loop runs with the window up and takes input. Run with no window
// manager (as under xvfb-run): the program's window must be a child of the root window.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

struct xcb_connection_t;

struct StartTimes
{
    double firstPaintMs = 0;  // from exec
    double answersMs = 0;     // from exec
};

class FirstPaintWatch
{
public:
    // Connects to the X server of DISPLAY; ends the program when it cannot, or has no Damage.
    FirstPaintWatch();
    ~FirstPaintWatch();
    FirstPaintWatch(const FirstPaintWatch &) = delete;
    FirstPaintWatch &operator=(const FirstPaintWatch &) = delete;

    // Starts the program (argv[0] a path), times it, then ends it and every process it started.
    // Nothing, with a note on standard error, when it did not paint and answer within limit.
    std::optional<StartTimes> time(const std::vector<std::string> &argv, std::chrono::milliseconds limit);

private:
    struct Round;
    void take(Round &round, const void *event);
    void ping(unsigned window);
    // Throws away what is left of the last round (its windows' ends).
    void drain();

    xcb_connection_t *connection_ = nullptr;
    unsigned root_ = 0;
    unsigned damageEvent_ = 0;
    unsigned wmProtocols_ = 0;
    unsigned wmPing_ = 0;
};

// Ends pid and the processes it started, and waits until they are gone.
void endProcessTree(pid_t pid);
