// SPDX-License-Identifier: MIT
// One event of a controller as the bench carries it, from the thread that raised it to the window:
// twelve bytes, the same in the host, on the channel and in the window's queue.
#pragma once

#include <QtGlobal>

#include <functional>
#include <span>

struct ControllerEvent
{
    enum Type : qint32 { Solenoid, StateChange };
    Type type;
    qint32 first;   // the solenoid's number, or the state
    qint32 second;  // the solenoid's active value
};

// The events of one batch, in the order the controller raised them.
using ControllerEventBatch = std::span<const ControllerEvent>;
// Takes batches of events on the thread that owns the controller.
using ControllerEventSink = std::function<void(ControllerEventBatch)>;
