// SPDX-License-Identifier: MIT
#include "FramePacer.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

FramePacer::FramePacer(const QWidget *shownOn, std::function<void()> task)
    : shownOn_(shownOn), task_(std::move(task))
{
    timer_.setSingleShot(true);
    // A coarse timer may fire a little early, which would fit two runs in one frame.
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { run(); });
}

std::chrono::milliseconds FramePacer::frameInterval(const QScreen *screen)
{
    constexpr double fallbackHz = 60;
    const double reported = screen ? screen->refreshRate() : 0;
    const double hz = std::isfinite(reported) && reported >= 1 ? reported : fallbackHz;
    // Rounded up: a frame a fraction of a millisecond long still holds one run at most.
    return std::chrono::milliseconds(std::max<long long>(1, std::llround(std::ceil(1000 / hz))));
}

void FramePacer::request()
{
    if (timer_.isActive())
        return;
    const QScreen *screen = shownOn_ ? shownOn_->screen() : QGuiApplication::primaryScreen();
    const auto due = lastRun_ + frameInterval(screen);
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(due - std::chrono::steady_clock::now());
    timer_.start(std::max(wait, std::chrono::milliseconds(0)));
}

void FramePacer::requestNow()
{
    if (!timer_.isActive() || timer_.remainingTime() > 0)
        timer_.start(0);
}

void FramePacer::run()
{
    lastRun_ = std::chrono::steady_clock::now();
    task_();
}
