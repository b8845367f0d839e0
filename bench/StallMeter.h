// SPDX-License-Identifier: MIT
// How long the event loop of the calling thread went without turning: the worst gap between
// the ticks of a 10 ms timer while the meter runs.
#pragma once

#include <QTimer>

#include <chrono>

class StallMeter
{
public:
    StallMeter()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
    }

    void start()
    {
        last_ = Clock::now();
        worst_ = Clock::duration::zero();
        timer_.start();
    }
    void stop()
    {
        tick();
        timer_.stop();
    }
    double worstMilliseconds() const { return std::chrono::duration<double, std::milli>(worst_).count(); }

private:
    using Clock = std::chrono::steady_clock;

    void tick()
    {
        const Clock::time_point now = Clock::now();
        worst_ = std::max(worst_, now - last_);
        last_ = now;
    }

    QTimer timer_;
    Clock::time_point last_;
    Clock::duration worst_{};
};
