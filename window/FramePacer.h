// SPDX-License-Identifier: MIT
// Runs a task at most once per frame of the screen a widget is shown on.
//
// Work that ends in a repaint is worth doing only as often as the screen can show it: any
// number of requests between two frames make one run, at the next frame.
#pragma once

#include <QTimer>

#include <chrono>
#include <functional>

class QScreen;
class QWidget;

class FramePacer
{
public:
    // shownOn: the widget whose screen sets the pace; the primary screen's without one.
    FramePacer(const QWidget *shownOn, std::function<void()> task);

    // The task runs at the next frame: at once after a quiet spell, else one frame after its
    // last run. Requests made until then are served by that one run.
    void request();
    // The task runs at the next turn of the event loop, however soon after its last run: for a
    // request that comes paced to the frames already (requests in one turn still share one run).
    void requestNow();

    // The time between frames of the screen: from its refresh rate where it reports one,
    // else that of a 60 Hz screen.
    static std::chrono::milliseconds frameInterval(const QScreen *screen);

private:
    void run();

    const QWidget *shownOn_;
    std::function<void()> task_;
    // Always the way to a run, even a run due now: a turn of the event loop passes between
    // request and run, so requests from events handled in one turn share it.
    QTimer timer_;
    std::chrono::steady_clock::time_point lastRun_{};
};
