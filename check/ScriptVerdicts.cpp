// SPDX-License-Identifier: MIT
#include "ScriptVerdicts.h"

namespace {

// An empty list reads as "nothing", so that differenceText leaves no gap after "expected" or
// "got".
QString lines(const QStringList &seen)
{
    return seen.isEmpty() ? QStringLiteral("nothing") : seen.join(QStringLiteral(", "));
}

}  // namespace

QString verdictName(StepVerdict verdict)
{
    switch (verdict) {
    case StepVerdict::Pass:
        return QStringLiteral("pass");
    case StepVerdict::Fail:
        return QStringLiteral("FAIL");
    case StepVerdict::ExpectedFailure:
        return QStringLiteral("expected failure");
    case StepVerdict::UnexpectedPass:
        return QStringLiteral("UNEXPECTED PASS");
    case StepVerdict::Unjudged:
        return QStringLiteral("recorded");
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so
    // compilers can warn when one is added without a name.
    return {};
}

// A step marked as an expected failure that passes fails the run too, so a stale mark does not go
// unnoticed.
bool failsRun(StepVerdict verdict)
{
    return verdict == StepVerdict::Fail || verdict == StepVerdict::UnexpectedPass;
}

QList<StepJudgement> judge(const ScriptRecord &record, const script::Golden &golden)
{
    QList<StepJudgement> judged;
    for (const StepRecord &step : record.steps) {
        StepJudgement judgement{step.number, step.did, StepVerdict::Fail, {}, step.saw, {}};
        const script::GoldenStep *expected = golden.step(step.number);
        // Without a golden step the initial Fail verdict stands and expected stays empty.
        if (!expected) {
            judgement.note = QStringLiteral("the golden file has no step %1").arg(step.number);
            judged << judgement;
            continue;
        }
        judgement.expected = expected->saw;
        // A different did leaves a note but does not decide the verdict, which rests on the saw
        // lines alone, compared in order.
        if (expected->did != step.did)
            judgement.note = QStringLiteral("the golden file's step %1 was \"%2\"").arg(step.number).arg(expected->did);
        const bool same = expected->saw == step.saw;
        if (!expected->expectedFailure.isEmpty()) {
            judgement.verdict = same ? StepVerdict::UnexpectedPass : StepVerdict::ExpectedFailure;
            judgement.note = expected->expectedFailure;
        } else {
            judgement.verdict = same ? StepVerdict::Pass : StepVerdict::Fail;
        }
        judged << judgement;
    }
    // Golden steps the run never reached, or that the script no longer has.
    for (const script::GoldenStep &expected : golden.steps) {
        // Step numbers count from 1 here: after 3 recorded steps, golden steps 1 to 3 were judged
        // above, and step 4 onward fails with the reason the run stopped.
        if (expected.number <= record.steps.size())
            continue;
        const QString why = record.stopped ? *record.stopped : QStringLiteral("the script has no step %1").arg(expected.number);
        judged << StepJudgement{expected.number, expected.did, StepVerdict::Fail, expected.saw, {}, why};
    }
    return judged;
}

QList<StepJudgement> unjudged(const ScriptRecord &record)
{
    QList<StepJudgement> steps;
    for (const StepRecord &step : record.steps)
        steps << StepJudgement{step.number, step.did, StepVerdict::Unjudged, {}, step.saw, {}};
    return steps;
}

QString differenceText(const StepJudgement &step)
{
    // The three texts go in through one arg call, so a %3 or %4 inside a step's own text is not
    // taken for a place to fill.
    return QStringLiteral("step %1 (%2): expected %3; got %4").arg(step.number).arg(step.did, lines(step.expected), lines(step.got));
}

script::Golden rebaseline(const ScriptRecord &record, const script::Golden *old)
{
    script::Golden golden;
    for (const StepRecord &step : record.steps) {
        // old may be null: then each step is taken from the run.
        const script::GoldenStep *kept = old ? old->step(step.number) : nullptr;
        if (kept && !kept->expectedFailure.isEmpty())
            golden.steps << *kept;
        else
            golden.steps << script::GoldenStep{step.number, step.did, step.saw, {}};
    }
    return golden;
}
