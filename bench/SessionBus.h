// SPDX-License-Identifier: MIT
// A session bus for the programs a benchmark starts, as every desktop gives its programs one:
// without it, each Qt program's accessibility bridge asks the D-Bus library to start a bus of its
// own (a fork and a search of PATH for dbus-launch, while the program waits), which no user on a
// desktop pays. The desktop's own bus is kept when there is one.
#pragma once

#include <string>

#include <sys/types.h>

class SessionBus
{
public:
    // Starts dbus-daemon --session and points DBUS_SESSION_BUS_ADDRESS at it, unless that is set
    // already; ends the program when it cannot.
    SessionBus();
    ~SessionBus();
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;

    // How the programs reach their bus, for the benchmark's output.
    std::string description() const;

private:
    pid_t daemon_ = 0;  // ours; 0 for the desktop's
};
