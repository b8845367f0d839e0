// SPDX-License-Identifier: MIT
// A script's run judged against its golden file, step by step, and the golden file a rebaseline
// writes from a run.
#pragma once

#include "Golden.h"
#include "ScriptRun.h"

#include <QList>
#include <QString>
#include <QStringList>

enum class StepVerdict {
    Pass,             // saw what the golden file says
    Fail,             // saw something else
    ExpectedFailure,  // saw something else, and the golden file expects it to
    UnexpectedPass,   // saw what the golden file says, though it expects the step to fail
    Unjudged,         // there is no golden step to judge it by
};

QString verdictName(StepVerdict verdict);
// Whether the verdict fails the run.
bool failsRun(StepVerdict verdict);

struct StepJudgement
{
    int number = 0;
    QString did;
    StepVerdict verdict = StepVerdict::Unjudged;
    QStringList expected;
    QStringList got;
    QString note;  // why a failure is expected; that the golden step was made for another step
};

// Every step of record, and a failing step for each golden step the run never reached.
QList<StepJudgement> judge(const ScriptRecord &record, const script::Golden &golden);
QList<StepJudgement> unjudged(const ScriptRecord &record);

// "step 4 (switch 12 closed): expected Solenoid 3 is on, Solenoid 3 is off; got Solenoid 3 is on"
QString differenceText(const StepJudgement &step);

// The golden file of this run. A step the old golden file expects to fail keeps its expected
// lines and its mark: the run does not say what the step should see.
script::Golden rebaseline(const ScriptRecord &record, const script::Golden *old);
