// SPDX-License-Identifier: MIT
// What a run left in its working folder fails the lifetime case only where the run can own it: in
// a folder every user may write in, another program's file is no finding against the controller.
#include "WorkingFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Both data rows run the same body: it gives a temporary folder the row's permissions, makes it
// the current folder, starts a WorkingFolderWatch, creates stray.ini and passes what the watch
// reports to judgeWorkingFolder. The lifetime case must get the row's verdict and wording, while
// the games case must stay at Pass in both.
class TestWorkingFolder : public QObject
{
    Q_OBJECT

private slots:
    void addedFilesFailOnlyWhereTheRunOwnsTheFolder_data()
    {
        QTest::addColumn<bool>("othersMayWrite");
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("told");
        QTest::newRow("a folder of the user's own") << false << int(Verdict::Fail) << "the run wrote stray.ini in ";
        QTest::newRow("a folder every user writes in, as /tmp")
            << true << int(Verdict::Pass) << "stray.ini appeared in ";
    }

    void addedFilesFailOnlyWhereTheRunOwnsTheFolder()
    {
        QFETCH(bool, othersMayWrite);
        QFETCH(int, verdict);
        QFETCH(QString, told);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
        if (othersMayWrite)
            permissions |= QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        // Set outright in both rows, to 0700 or 0707, so the result does not rest on the mode the
        // folder was created with.
        QVERIFY(QFile::setPermissions(folder.path(), permissions));
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(folder.path()));
        // The watch is given no path, so the current folder is set before it; the file comes after
        // it, to count as added.
        const WorkingFolderWatch watch;
        QFile stray(folder.filePath(QStringLiteral("stray.ini")));
        QVERIFY(stray.open(QIODevice::WriteOnly));
        stray.close();
        const QStringList added = watch.added({}, {});
        // Goes back before the comparisons, since a failed one returns at once and the folder is
        // deleted with its QTemporaryDir.
        QDir::setCurrent(before);
        QCOMPARE(added, QStringList{QStringLiteral("stray.ini")});

        QList<CaseResult> cases(2);
        cases[0].name = QStringLiteral("lifetime");
        cases[1].name = QStringLiteral("games");
        judgeWorkingFolder(cases, folder.path(), added);
        QCOMPARE(int(cases[0].verdict), verdict);
        QCOMPARE(int(cases[1].verdict), int(Verdict::Pass));
        // The wording may be in either list, so both are searched.
        const QString text = (cases[0].got + cases[0].notes).join(u'\n');
        QVERIFY2(text.contains(told), qPrintable(text));
    }
};

QTEST_GUILESS_MAIN(TestWorkingFolder)
#include "test_working_folder.moc"
