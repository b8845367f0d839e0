// SPDX-License-Identifier: MIT
// What a run left in the folder kaleidon-check was started in, which every controller host of the
// run shares as its working folder: a controller that writes a file with a relative path writes it
// there, as in the bench it writes into whatever folder the bench was started from.
#pragma once

#include "CaseResult.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

class WorkingFolderWatch
{
public:
    // Lists the working folder's entries as they are now.
    WorkingFolderWatch();

    // The entries added since, and the files written since, but for the tool's own files (absolute paths), the cores the kernel
    // writes there for a crash, which the crash's finding already tells of, and the folders the
    // hosts' environment (NAME=VALUE) points at, as XDG_CONFIG_HOME=$PWD/config does.
    QStringList added(const QStringList &ownFiles, const QStringList &environment) const;

private:
    QString folder_;
    QHash<QString, QDateTime> before_;  // each entry's last change; a folder's is not compared
};

// Whether users other than the folder's owner may write in it, as in /tmp.
bool sharedWithOthers(const QString &folder);
// Fails the lifetime case of cases with the entries added to folder, if it is among them; in a
// folder shared with others, notes them instead.
void judgeWorkingFolder(QList<CaseResult> &cases, const QString &folder, const QStringList &added);
