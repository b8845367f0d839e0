// SPDX-License-Identifier: MIT
#include "LineNotices.h"

#include <QElapsedTimer>

// Tells the rows from next_ up to end_ in slices: added() extends the range and tells at once, and
// tellSome() restarts the timer while rows are left.
LineNotices::LineNotices(std::function<void(int row)> tell, QObject *parent) : QObject(parent), tell_(std::move(tell))
{
    // The next turn of the event loop, after the input and painting that wait.
    nextTurn_.setSingleShot(true);
    nextTurn_.setInterval(0);
    connect(&nextTurn_, &QTimer::timeout, this, &LineNotices::tellSome);
}

void LineNotices::added(int first, int last)
{
    if (waiting() == 0)
        next_ = first;
    end_ = last + 1;
    // Rows 0 to 2999 added at once put next_ at 1976, so 0 to 1975 go untold.
    if (waiting() > backlogLimit)
        next_ = end_ - backlogLimit;
    tellSome();
}

void LineNotices::clear()
{
    next_ = end_ = 0;
    nextTurn_.stop();
}

void LineNotices::tellSome()
{
    QElapsedTimer spent;
    spent.start();
    while (next_ < end_ && std::chrono::milliseconds(spent.elapsed()) < turnBudget)
        tell_(next_++);
    if (next_ < end_)
        nextTurn_.start();
}
