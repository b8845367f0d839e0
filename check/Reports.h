// SPDX-License-Identifier: MIT
// The three forms of a run's results: a table for people, JUnit XML for CI systems, and JSON.
#pragma once

#include "CaseResult.h"

#include <QList>
#include <QString>

#include <optional>

struct RunReport
{
    QString subject;  // which plugin, served for which program identifier
    QList<CaseResult> cases;
    std::optional<QString> loadFailure;  // set when no controller could be created at all
    double seconds = 0;
};

QString tableText(const RunReport &report);
QByteArray junitXml(const RunReport &report);
QByteArray jsonText(const RunReport &report);

// 0 every case passed or was skipped, 1 a case failed, 2 the plugin could not be loaded at all.
int exitStatus(const RunReport &report);
