// SPDX-License-Identifier: MIT
// The time the emulation thread runs by: the wall clock, or a clock that a test moves by hand.
#pragma once

#include <QElapsedTimer>
#include <QtGlobal>

#include <atomic>

class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since some fixed point; never goes back.
    virtual qint64 nowMs() const = 0;
    // Whether time moves only when someone advances it. The emulation thread then sleeps until
    // it is woken, instead of until its next tick is due.
    virtual bool isManual() const = 0;
};

// Steady wall-clock time, for real runs.
class SteadyClock final : public Clock
{
public:
    SteadyClock() { timer_.start(); }
    qint64 nowMs() const override { return timer_.elapsed(); }
    bool isManual() const override { return false; }

private:
    QElapsedTimer timer_;
};

// Time that stands still until advance() moves it: tests run the machine step by step.
class ManualClock final : public Clock
{
public:
    qint64 nowMs() const override { return now_.load(); }
    bool isManual() const override { return true; }
    void advance(qint64 ms) { now_ += ms; }

private:
    std::atomic<qint64> now_{0};
};
