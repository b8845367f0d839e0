// SPDX-License-Identifier: MIT
// The three forms of a run's results: a table for people, JUnit XML for CI systems, and JSON.
#pragma once

#include "CaseResult.h"
#include "ControllerFacility.h"

#include <QList>
#include <QString>

#include <optional>

// What was checked, with what: every report carries it, so that a result can be traced to its run.
struct RunSubject
{
    QString toolVersion;
    QString sdkVersion;
    QString programId;
    QString pluginFile;    // the file the host loads; empty when none serves the program identifier
    QString pluginSha256;  // of that file, in hex; empty when it cannot be read
    std::optional<quint64> seed;  // the exploration's, when there was one
    QStringList pluginsPassedOver;  // the other files of its folder that serve the identifier, not loaded
    QString passedOverNotice;       // the sentence that says so; empty when there are none
    // The files of the folders searched that cannot be loaded, when the bench finds the plugin,
    // and a sentence for each: with one, the plugin found is not checked.
    QList<UnloadablePlugin> pluginsNotLoaded;
    QStringList notLoadedNotices;
};

struct RunReport
{
    QString subject;  // which plugin, served for which program identifier
    RunSubject about;
    QList<CaseResult> cases;
    std::optional<QString> loadFailure;  // set when no controller could be created at all
    double seconds = 0;
    bool cutShort = false;  // the time limit passed before every case was decided
};

QString tableText(const RunReport &report);
QByteArray junitXml(const RunReport &report);
QByteArray jsonText(const RunReport &report);
// Writes the JUnit and JSON reports to the files given (an empty path: that report is not asked
// for). False, with the reason on standard error, when a file cannot be written.
bool writeReportFiles(const RunReport &report, const QString &junitFile, const QString &jsonFile);

// The run's properties, by name, in the order the reports give them.
QList<std::pair<QString, QString>> subjectProperties(const RunSubject &about);

// 0 every case passed or was skipped, 1 a case failed or the run was cut short, 2 the plugin could
// not be loaded at all.
int exitStatus(const RunReport &report);
