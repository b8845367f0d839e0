// SPDX-License-Identifier: MIT
// A duration over its bound counts only when the slowness repeats: on a busy machine any call can
// be slow once, because its host was not scheduled in time, while a slow controller is slow every
// time. So a duration over its bound is measured again, in a fresh run of the same calls, and
// what most of the measurements say decides.
#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// At most this many measurements in all, the first one included; the first verdict that this many
// of them share decides.
constexpr int measurementsAtMost = 5;
constexpr int measurementsAgreeing = 3;

// Measures again (again() is true when the new measurement is over the bound, nothing when it
// could not be made) until most of the measurements agree; the first one was over. True unless
// most of the measurements made were within the bound: when nothing decides it before the
// deadline, the first one stands.
bool repeatsInMost(const std::function<std::optional<bool>()> &again, QDeadlineTimer deadline);

// What a duration came to when it was measured again.
struct Retimed
{
    bool slow = true;  // the slowness repeated, or could not be ruled out
    QList<std::chrono::microseconds> took;        // every measurement, the first one included
    QList<std::chrono::microseconds> cheapCalls;  // a cheap call right after each measurement made again
    int unreached = 0;  // runs again that never came to it

    // "timed 3 time(s): median 4.100 ms, spread 3.900 to 112.700 ms; ButtonNumbering() right after
    // it: median 0.052 ms, spread 0.047 to 0.061 ms"
    QString summary() const;
};

// "4.100 ms"
QString milliseconds(std::chrono::microseconds took);
