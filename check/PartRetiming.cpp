// SPDX-License-Identifier: MIT
#include "PartRetiming.h"

#include "Probe.h"

namespace {

// Follows a part run again, and ends it once the call it waits for has returned and the case that
// made the call is done: a case ended right at the call would leave what it changed unrestored (a
// setting written, not yet put back), in a controller that may keep its settings in the user's files.
class RetimingSink : public QuietSink
{
public:
    // call empty: no call ends the part, which runs to its controller's release.
    RetimingSink(QString call, int occurrence) : call_(std::move(call)), occurrence_(occurrence) {}

    const std::optional<HostShutdown> &ended() const { return ended_; }
    const std::optional<CallSeen> &timed() const { return callSeen_; }

    void callEnds(const QString &call, CallKind kind, std::chrono::microseconds took) override
    {
        if (kind == CallKind::Contract && call == call_ && seen_++ == occurrence_)
            throw CallSeen{took, std::nullopt};
    }
    void callSeen(const CallSeen &seen) override { callSeen_ = seen; }
    void caseDone(const CaseResult &) override
    {
        if (callSeen_)
            throw *callSeen_;
    }
    void sessionEnded(const HostShutdown &end) override { ended_ = end; }

private:
    const QString call_;
    const int occurrence_;
    int seen_ = 0;
    std::optional<CallSeen> callSeen_;
    std::optional<HostShutdown> ended_;
};

}  // namespace

Retimed timeCallAgain(const PartRunner &run, Group group, const QString &call, int occurrence,
                      std::chrono::microseconds first, std::chrono::microseconds bound, QDeadlineTimer deadline)
{
    Retimed retimed;
    retimed.took << first;
    retimed.slow = repeatsInMost(
        [&]() -> std::optional<bool> {
            RetimingSink sink(call, occurrence);
            try {
                run(group, sink);
            } catch (const CallSeen &) {
                // The case that made the call is done: the part ends there.
            }
            // A part with no case to end after the call (the lifetime's) has run to its end.
            const std::optional<CallSeen> &seen = sink.timed();
            if (!seen) {
                ++retimed.unreached;
                return std::nullopt;
            }
            retimed.took << seen->took;
            if (seen->cheapCall)
                retimed.cheapCalls << *seen->cheapCall;
            return seen->took > bound;
        },
        deadline);
    return retimed;
}

Retimed timeDestructionAgain(const PartRunner &run, Group group, std::chrono::microseconds first,
                             std::chrono::microseconds bound, QDeadlineTimer deadline)
{
    Retimed retimed;
    retimed.took << first;
    retimed.slow = repeatsInMost(
        [&]() -> std::optional<bool> {
            RetimingSink sink(QString(), 0);
            run(group, sink);
            if (!sink.ended()) {
                ++retimed.unreached;
                return std::nullopt;
            }
            retimed.took << sink.ended()->destroyTook;
            return sink.ended()->destroyTook > bound;
        },
        deadline);
    return retimed;
}
