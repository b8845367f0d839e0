// SPDX-License-Identifier: MIT
#include "Probe.h"

#include "ControllerFailure.h"

#include <QElapsedTimer>

namespace {

// A failure the host gives a call whose controller is gone: it crashed, hung and was ended, or had
// gone before the call. Told by its type, since the controller may use the same codes for its own.
bool controllerIsGone(const kaleidon::ControllerError &failure)
{
    using namespace ControllerFailure;
    return isBenchFailure(failure, HostCrashed) || isBenchFailure(failure, HostHung)
        || isBenchFailure(failure, NoController);
}

}  // namespace

QString operationOf(const QString &call)
{
    return call.section(QLatin1Char('('), 0, 0);
}

QString CallFailure::finding() const
{
    if (stray)
        return description;
    if (description.isEmpty())
        return QStringLiteral("%1 failed with code %2 and no description").arg(call).arg(code);
    return QStringLiteral("%1 failed with code %2: %3").arg(call).arg(code).arg(description);
}

std::optional<CallFailure> Probe::guard(const QString &call, CallKind kind, const std::function<void()> &body)
{
    if (deadline_.hasExpired())
        throw TimeLimitReached{};
    std::optional<CallFailure> failure;
    QElapsedTimer clock;
    clock.start();
    try {
        body();
    } catch (const kaleidon::ControllerError &error) {
        // The call never returned: it has no duration, and the controller is gone.
        if (controllerIsGone(error))
            throw ControllerLost{call, error.description(),
                                 ControllerFailure::isBenchFailure(error, ControllerFailure::HostHung)};
        const bool stray = ControllerFailure::isBenchFailure(error, ControllerFailure::StrayException);
        failure = CallFailure{call, stray, error.code(), error.description()};
    }
    try {
        sink_.callEnds(call, kind, std::chrono::microseconds(clock.nsecsElapsed() / 1000));
    } catch (CallSeen &seen) {
        seen.cheapCall = timeCheapCall();
        sink_.callSeen(seen);
    }
    return failure;
}

std::optional<std::chrono::microseconds> Probe::timeCheapCall()
{
    QElapsedTimer clock;
    clock.start();
    try {
        controller_.ButtonNumbering();
    } catch (const kaleidon::ControllerError &error) {
        if (controllerIsGone(error))
            return std::nullopt;
    }
    return std::chrono::microseconds(clock.nsecsElapsed() / 1000);
}
