// SPDX-License-Identifier: MIT
// The solenoid flood through the controller host: the real window, isolated, on a controller
// plugin whose thread raises the events in the host.
#pragma once

#include <QtGlobal>

struct IsolatedFlood
{
    qint64 events = 0;
    double seconds = 0;
    double worstStallMs = 0;
    double bytesPerLine = 0;      // the growth of resident memory per line, the bench's and its host's
    double hostBytesPerLine = 0;  // the host's part of it
    double hostGrowthMb = 0;      // what the host kept once it had sent every event
    qint64 lost = 0;          // events that never became a line
    qint64 outOfOrder = 0;    // lines that are not where the controller's order puts them
};

IsolatedFlood floodTheIsolatedWindow(qint64 events);
