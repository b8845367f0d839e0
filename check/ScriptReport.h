// SPDX-License-Identifier: MIT
// The report of one kaleidon-check --script call: a table for people, JUnit XML for CI (one
// testsuite per script, one testcase per step), and the exit status.
#pragma once

#include "ScriptVerdicts.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

struct ScriptReport
{
    QString scriptFile;
    QString goldenFile;
    QString programId;
    bool golden = false;          // a golden file was there to judge by
    QString rebaselined;          // what a rebaseline wrote
    QString error;                // the script or golden file could not be read or written
    std::optional<QString> stopped;  // the run ended early: no controller, or it was lost
    QList<StepJudgement> steps;
    double seconds = 0;
};

QString scriptTableText(const QList<ScriptReport> &reports);
QByteArray scriptJunitXml(const QList<ScriptReport> &reports);
// 0 every step as expected, 1 a step failed or passed unexpectedly, 2 a file could not be read or
// written, or a controller could not be created.
int scriptExitStatus(const QList<ScriptReport> &reports);
