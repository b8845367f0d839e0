// SPDX-License-Identifier: MIT
// Tells a screen reader of each line added to the solenoid log, in order, at a pace the window can
// bear. Each notice crosses the accessibility bus and costs tens of microseconds, so a flood told
// line by line as it came would hold the window for seconds. A turn of the event loop spends at
// most a few milliseconds on notices and leaves the rest for the next turns; when lines come faster
// than they can be told, the oldest untold ones are skipped, so that the reader hears the newest.
#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class LineNotices : public QObject
{
    Q_OBJECT

public:
    // The most lines waiting to be told; past it the oldest go untold.
    static constexpr int backlogLimit = 1024;
    // What one turn of the event loop spends on notices, at most.
    static constexpr std::chrono::milliseconds turnBudget{4};

    // tell(row) sends the notice of one line.
    explicit LineNotices(std::function<void(int row)> tell, QObject *parent = nullptr);

    // Rows first to last were appended to the log.
    void added(int first, int last);
    // The log was replaced: nothing of the old one is told.
    void clear();
    // Lines added but not yet told.
    int waiting() const { return end_ - next_; }

private:
    void tellSome();

    std::function<void(int row)> tell_;
    int next_ = 0;  // the first row not yet told
    int end_ = 0;   // past the last row added
    QTimer nextTurn_;
};
