// SPDX-License-Identifier: MIT
#include "WorkingFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace {

// Each entry's name, and for a file when it last changed.
QHash<QString, QDateTime> entriesOf(const QString &folder)
{
    QHash<QString, QDateTime> entries;
    const auto filter = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    for (const QFileInfo &entry : QDir(folder).entryInfoList(filter))
        entries.insert(entry.fileName(), entry.isDir() ? QDateTime() : entry.lastModified());
    return entries;
}

// "core", or as core_pattern names it with the process's id or name: "core.81234", "core-kaleidon-contro".
bool isCore(const QString &name)
{
    static const QRegularExpression core(QStringLiteral("^core([.\\-_].+)?$"));
    return core.match(name).hasMatch();
}

// Whether a value of the environment names path, or a path inside it; or path is where the
// controller's own folders are when the environment names none (run from the home folder,
// ~/.config and ~/.local/share are its settings' and data's places).
bool pointedAt(const QString &path, const QStringList &environment)
{
    const QDir home(QDir::homePath());
    for (const char *standard : {".config", ".local", ".cache"})
        if (path == home.absoluteFilePath(QString::fromLatin1(standard)))
            return true;
    for (const QString &setting : environment)
        for (const QString &value : setting.section(QLatin1Char('='), 1).split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
            const QString named = QDir::cleanPath(QFileInfo(value).absoluteFilePath());
            if (named == path || named.startsWith(path + QLatin1Char('/')))
                return true;
        }
    return false;
}

}  // namespace

WorkingFolderWatch::WorkingFolderWatch() : folder_(QDir::currentPath()), before_(entriesOf(folder_)) {}

QStringList WorkingFolderWatch::added(const QStringList &ownFiles, const QStringList &environment) const
{
    QStringList added;
    const QDir folder(folder_);
    const QHash<QString, QDateTime> now = entriesOf(folder_);
    for (auto entry = now.cbegin(); entry != now.cend(); ++entry) {
        const QString &name = entry.key();
        const QString path = folder.absoluteFilePath(name);
        const bool unchanged = before_.contains(name) && before_.value(name) == entry.value();
        if (unchanged || isCore(name) || ownFiles.contains(path) || pointedAt(path, environment))
            continue;
        added << name;
    }
    added.sort();
    return added;
}

bool sharedWithOthers(const QString &folder)
{
    return QFileInfo(folder).permissions().testFlag(QFileDevice::WriteOther);
}

void judgeWorkingFolder(QList<CaseResult> &cases, const QString &folder, const QStringList &added)
{
    if (added.isEmpty())
        return;
    for (CaseResult &result : cases) {
        if (result.name != u"lifetime" || result.verdict == Verdict::Skip)
            continue;
        // Any program may write in a folder every user may write in (/tmp): what appeared there
        // during the run cannot be told to be the controller's, so it is told, not failed.
        if (sharedWithOthers(folder)) {
            result.notes << QStringLiteral("%1 appeared in %2 during the run; the folder is written by other programs "
                                           "too, so they are not taken for the controller's: run kaleidon-check from "
                                           "a folder of your own to check that the controller leaves no file in it")
                                .arg(added.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder));
            continue;
        }
        result.fail(QStringLiteral("the controller leaves no file in the folder it was started in"),
                    QStringLiteral("the run wrote %1 in %2, the working folder of every host: the bench may be "
                                   "started from any folder (from the menu, the home folder), and the hosts of an "
                                   "exploration share it; keep the controller's files in folders of its own "
                                   "(under XDG_CONFIG_HOME, say)")
                        .arg(added.join(QStringLiteral(", ")), QDir::toNativeSeparators(folder)));
    }
}
