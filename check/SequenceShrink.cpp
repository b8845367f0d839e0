// SPDX-License-Identifier: MIT
#include "SequenceShrink.h"

namespace {

// Works greedily on best_, which holds a sequence that broke the property together with the breach
// it gave; each accepted candidate replaces both, so later tries start from the latest success.
class Shrinker
{
public:
    Shrinker(const std::function<std::optional<Breach>(const CallSequence &)> &run, Shrunk &best,
             QDeadlineTimer deadline)
        : run_(run), best_(best), deadline_(deadline)
    {
    }

    // Keeps candidate when it breaks the same property, cut after the step that broke it.
    bool tryCandidate(CallSequence candidate)
    {
        // Once time is up nothing more is run, so the callers' loops run out quickly with
        // best_.sequence as it stands.
        if (deadline_.hasExpired()) {
            best_.complete = false;
            return false;
        }
        if (candidate == best_.sequence)
            return false;
        ++best_.attempts;
        const std::optional<Breach> breach = run_(candidate);
        // A candidate that breaks another property is turned down, or shrinking could drift to a
        // different failure.
        if (!breach || breach->property != best_.breach.property)
            return false;
        // A breach at step 4 leaves 5 steps. A step of -1 (no controller) or one equal to the
        // length (the release) leaves the sequence whole.
        if (breach->step >= 0 && breach->step < candidate.steps.size())
            candidate.steps.resize(breach->step + 1);
        best_.sequence = candidate;
        best_.breach = *breach;
        return true;
    }

    bool removeCalls()
    {
        bool changed = false;
        // Large pieces go first, to save runs: 12 steps are tried in pieces of 6, 3 and 1. The
        // lower bound of 1 lets a single remaining step be tried too.
        for (qsizetype chunk = std::max<qsizetype>(1, best_.sequence.steps.size() / 2); chunk >= 1; chunk /= 2) {
            for (qsizetype at = 0; at < best_.sequence.steps.size();) {
                CallSequence candidate = best_.sequence;
                candidate.steps.remove(at, std::min(chunk, candidate.steps.size() - at));
                // After a success at stays put, since the following calls have moved up to it;
                // after a failure it passes the piece.
                if (tryCandidate(candidate))
                    changed = true;
                else
                    at += chunk;
            }
        }
        return changed;
    }

    // Each change below only ever makes a value simpler, so that shrinking ends.
    bool simplifyPools(const QString &simplestGame)
    {
        bool changed = false;
        const QList<qint32> simplestSwitches = {1, 5};
        for (qsizetype slot = 0; slot < best_.sequence.switches.size(); ++slot) {
            // Only entries ahead of the present one are tried: 12 is not in the list and tries 1,
            // then 5; 5 tries 1; 1 is left alone.
            const qsizetype rank = simplestSwitches.indexOf(best_.sequence.switches.at(slot));
            for (qsizetype simpler = 0; simpler < (rank < 0 ? simplestSwitches.size() : rank); ++simpler) {
                CallSequence candidate = best_.sequence;
                candidate.switches[slot] = simplestSwitches.at(simpler);
                if (tryCandidate(candidate)) {
                    changed = true;
                    break;
                }
            }
        }
        for (qsizetype slot = 0; slot < best_.sequence.games.size(); ++slot) {
            if (best_.sequence.games.at(slot) == simplestGame)
                continue;
            CallSequence candidate = best_.sequence;
            candidate.games[slot] = simplestGame;
            changed |= tryCandidate(candidate);
        }
        for (qsizetype slot = 0; slot < best_.sequence.settings.size(); ++slot) {
            if (best_.sequence.settings.at(slot) == 0)
                continue;
            CallSequence candidate = best_.sequence;
            candidate.settings[slot] = 0;
            changed |= tryCandidate(candidate);
        }
        return changed;
    }

    // Every call on the first pool entry, so that calls that share a value read as sharing it;
    // then each call's own value toward 0 or 1.
    bool simplifyCalls()
    {
        bool changed = false;
        for (qsizetype at = 0; at < best_.sequence.steps.size(); ++at) {
            const Step step = best_.sequence.steps.at(at);
            QList<Step> simpler;
            // For ReadPath the slot selects which value is read, not a pool entry, so it stays.
            if (step.slot != 0 && step.action != Action::ReadPath)
                simpler << Step{step.action, 0, step.value};
            if (step.action == Action::WriteSetting || step.action == Action::MechValue) {
                if (step.value != 0)
                    simpler << Step{step.action, step.slot, 0};
                if (step.value != 0 && step.value != 1)
                    simpler << Step{step.action, step.slot, 1};
            }
            // The first that still fails is kept. A WriteSetting on slot 2 with value 7 tries slot
            // 0, then value 0, then value 1; what is left waits for the next round.
            for (const Step &candidateStep : std::as_const(simpler)) {
                CallSequence candidate = best_.sequence;
                candidate.steps[at] = candidateStep;
                if (tryCandidate(candidate)) {
                    changed = true;
                    break;
                }
            }
        }
        return changed;
    }

private:
    const std::function<std::optional<Breach>(const CallSequence &)> &run_;
    Shrunk &best_;
    QDeadlineTimer deadline_;
};

}  // namespace

Shrunk shrinkSequence(const CallSequence &failing, const Breach &breach,
                      const std::function<std::optional<Breach>(const CallSequence &)> &run,
                      const QString &simplestGame, QDeadlineTimer deadline)
{
    Shrunk best{failing, breach, 0, true};
    // Calls after the breach played no part in it, so they are cut without a run.
    if (breach.step >= 0 && breach.step < best.sequence.steps.size())
        best.sequence.steps.resize(breach.step + 1);
    Shrinker shrinker(run, best, deadline);
    // Repeats until a round changes nothing, since a simpler value can make further calls
    // removable. Using |= rather than || makes each pass run even after an earlier one succeeded.
    for (bool changed = true; changed && !deadline.hasExpired();) {
        changed = shrinker.removeCalls();
        changed |= shrinker.simplifyPools(simplestGame);
        changed |= shrinker.simplifyCalls();
    }
    if (deadline.hasExpired())
        best.complete = false;
    return best;
}
