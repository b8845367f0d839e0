// SPDX-License-Identifier: MIT
// Makes each call to the controller under test: timed, reported to the sink, and with whatever
// it throws caught and told apart (its own ControllerError, or something stray).
#pragma once

#include "GroupSink.h"

#include <kaleidon/Controller.h>

#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <type_traits>

struct CallFailure
{
    QString call;        // "GetSwitch(5)"
    bool stray = false;  // something other than a ControllerError
    qint32 code = 0;
    // The ControllerError's; for a stray throw, a sentence naming the operation and what it threw.
    QString description;

    // "GetSwitch(5) failed with code 3: No game." or "ImagePath threw int, which is not a ControllerError."
    QString finding() const;
};

// The operation a call describes: "GetSwitch" of "GetSwitch(5)".
QString operationOf(const QString &call);

template <typename Value>
struct CallResult
{
    Value value{};
    std::optional<CallFailure> failure;
    bool ok() const { return !failure; }
};

// Thrown out of a part of the run when the controller is gone: nothing more can be asked of it.
struct ControllerLost
{
    QString call;  // the call it was lost in: "GetSwitch(5)"
    QString description;
    bool hung = false;  // it did not return in time and was ended, rather than ending by itself
};

// Thrown out of a part of the run when the run's time limit has passed: nothing more is asked.
struct TimeLimitReached
{
};

// Thrown out of callEnds by a sink that has seen the call it waited for. The probe adds how long a
// cheap call on the same controller took right after it, a measure of how busy the machine was at
// that moment, and hands it back to the sink (callSeen), which may end the part with it once the
// case the call belongs to is done.
struct CallSeen
{
    std::chrono::microseconds took{0};
    std::optional<std::chrono::microseconds> cheapCall;
};

class Probe
{
public:
    // No call is made once deadline has passed.
    Probe(kaleidon::Controller &controller, GroupSink &sink, QDeadlineTimer deadline = QDeadlineTimer::Forever)
        : controller_(controller), sink_(sink), deadline_(deadline)
    {
    }

    kaleidon::Controller &controller() { return controller_; }

    // Runs body, a call described as `call` ("GetSwitch(5)"); throws ControllerLost, or
    // TimeLimitReached instead of calling.
    template <typename Body>
    auto call(const QString &call, Body &&body, CallKind kind = CallKind::Contract)
    {
        using Returned = std::invoke_result_t<Body>;
        using Value = std::conditional_t<std::is_void_v<Returned>, bool, Returned>;
        CallResult<Value> result;
        result.failure = guard(call, kind, [&] {
            if constexpr (std::is_void_v<Returned>)
                body();
            else
                result.value = body();
        });
        return result;
    }

private:
    // How long ButtonNumbering(), a read of a constant, takes now; nothing when the controller is gone.
    std::optional<std::chrono::microseconds> timeCheapCall();
    std::optional<CallFailure> guard(const QString &call, CallKind kind, const std::function<void()> &body);

    kaleidon::Controller &controller_;
    GroupSink &sink_;
    QDeadlineTimer deadline_;
};
