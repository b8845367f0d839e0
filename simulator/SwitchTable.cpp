// SPDX-License-Identifier: MIT
#include "SwitchTable.h"

#include <QMutexLocker>

#include <algorithm>

// Holds two things under one mutex: the present state of each switch, and a queue of closings for
// the machine to take. Setting a switch updates both together, and taking the closings empties
// only the queue.
qint32 SwitchTable::state(qint32 number) const
{
    QMutexLocker lock(&mutex_);
    return closed_.value(number, false) ? 1 : 0;
}

void SwitchTable::set(qint32 number, qint32 state)
{
    const bool closing = state != 0;
    QMutexLocker lock(&mutex_);
    const bool wasClosed = closed_.value(number, false);
    closed_.insert(number, closing);
    // Only a change from open to closed counts. States 1, 1 queue one closing; 1, 0, 1 queue two.
    if (closing && !wasClosed)
        closings_ << number;
}

QList<qint32> SwitchTable::takeClosings()
{
    QMutexLocker lock(&mutex_);
    return std::exchange(closings_, {});
}

bool SwitchTable::hasClosings() const
{
    QMutexLocker lock(&mutex_);
    return !closings_.isEmpty();
}

void SwitchTable::clearClosings()
{
    QMutexLocker lock(&mutex_);
    closings_.clear();
}

QList<qint32> SwitchTable::closedSwitches() const
{
    QMutexLocker lock(&mutex_);
    QList<qint32> closed;
    for (auto it = closed_.cbegin(); it != closed_.cend(); ++it) {
        if (it.value())
            closed << it.key();
    }
    // QHash has no defined order, so the keys are sorted.
    std::sort(closed.begin(), closed.end());
    return closed;
}
