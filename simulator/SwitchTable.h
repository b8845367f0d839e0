// SPDX-License-Identifier: MIT
// The machine's switches: set from the bench's thread, read by the emulation thread.
#pragma once

#include <QHash>
#include <QList>
#include <QMutex>
#include <QtGlobal>

class SwitchTable
{
public:
    // 0 open, 1 closed; a switch never set is open.
    qint32 state(qint32 number) const;
    // Closes (non-zero) or opens (0) a switch. A closing is remembered until the machine takes
    // it, so a press shorter than a tick still fires its coil.
    void set(qint32 number, qint32 state);
    // The switches closed since the last call, in the order they closed.
    QList<qint32> takeClosings();
    // Whether a closing waits for the machine to take it.
    bool hasClosings() const;
    // Forgets closings that no machine saw (before a new run starts).
    void clearClosings();
    // Every closed switch, in ascending order.
    QList<qint32> closedSwitches() const;

private:
    mutable QMutex mutex_;
    QHash<qint32, bool> closed_;
    QList<qint32> closings_;
};
