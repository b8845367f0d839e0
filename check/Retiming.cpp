// SPDX-License-Identifier: MIT
#include "Retiming.h"

#include <algorithm>

namespace {

// Judges whether a slow timing repeats, and words a set of timings as median and spread. The lists
// given to median and medianAndSpread must not be empty, so summary needs at least one entry in
// took. An even count averages the middle two in whole microseconds: 3 and 4 give 3.
std::chrono::microseconds median(QList<std::chrono::microseconds> values)
{
    std::sort(values.begin(), values.end());
    const qsizetype middle = values.size() / 2;
    return values.size() % 2 == 1 ? values.at(middle) : (values.at(middle - 1) + values.at(middle)) / 2;
}

// "median 4.100 ms, spread 3.900 to 112.700 ms"
QString medianAndSpread(const QList<std::chrono::microseconds> &values)
{
    const auto [lowest, highest] = std::minmax_element(values.cbegin(), values.cend());
    return QStringLiteral("median %1, spread %2 to %3").arg(milliseconds(median(values)))
        .arg(lowest->count() / 1000.0, 0, 'f', 3).arg(milliseconds(*highest));
}

}  // namespace

QString milliseconds(std::chrono::microseconds took)
{
    return QStringLiteral("%1 ms").arg(took.count() / 1000.0, 0, 'f', 3);
}

// Both counters start as if one measurement over the limit had been made. An empty result uses up
// an attempt but counts for neither side. A tie returns true, as does a deadline already expired,
// with 1 against 0.
bool repeatsInMost(const std::function<std::optional<bool>()> &again, QDeadlineTimer deadline)
{
    int over = 1;
    int within = 0;
    for (int made = 1; made < measurementsAtMost && !deadline.hasExpired(); ++made) {
        const std::optional<bool> measured = again();
        if (!measured)
            continue;
        ++(*measured ? over : within);
        if (over == measurementsAgreeing || within == measurementsAgreeing)
            break;
    }
    return over >= within;
}

QString Retimed::summary() const
{
    QString text = QStringLiteral("timed %1 time(s): %2").arg(took.size()).arg(medianAndSpread(took));
    if (!cheapCalls.isEmpty())
        text += QStringLiteral("; ButtonNumbering() right after it: %1").arg(medianAndSpread(cheapCalls));
    if (unreached > 0)
        text += QStringLiteral("; %1 run(s) again did not come to it").arg(unreached);
    return text;
}

