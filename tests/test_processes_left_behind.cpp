// SPDX-License-Identifier: MIT
// What a controller starts ends with the program that started its host, also when that program is
// killed and so ends nothing itself: kaleidon-check, SIGKILLed while the controller's process runs.
#include "HostProcesses.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString checkTool = QStringLiteral(KALEIDON_CHECK_EXECUTABLE);
const QString faultyPlugin = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);

}  // namespace

class ProcessesLeftBehindTest : public QObject
{
    Q_OBJECT

private slots:
    void whatTheControllerStartedEndsWhenTheCheckIsKilled_data();
    void whatTheControllerStartedEndsWhenTheCheckIsKilled();
};

void ProcessesLeftBehindTest::whatTheControllerStartedEndsWhenTheCheckIsKilled_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("a child") << "StartEmulation:fork";
    QTest::newRow("a child in a session of its own") << "StartEmulation:daemon";
}

void ProcessesLeftBehindTest::whatTheControllerStartedEndsWhenTheCheckIsKilled()
{
    QFETCH(QString, fault);
    QTemporaryDir scratch;
    const QString recording = scratch.filePath(u"calls.txt"_qs);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_qs);  // as in CI: no display
    environment.remove(u"QT_QPA_PLATFORM"_qs);
    environment.insert(u"KALEIDON_FAULT"_qs, fault);
    environment.insert(u"KALEIDON_RECORDING_FILE"_qs, recording);
    QProcess check;
    check.setProcessEnvironment(environment);
    check.start(checkTool, {u"--case"_qs, u"games"_qs, faultyPlugin});
    QVERIFY(check.waitForStarted());
    pid_t started = 0;
    QTRY_VERIFY_WITH_TIMEOUT((started = notedProcess(recording)) > 0, 30000);
    QCOMPARE(::kill(started, 0), 0);
    // Its hosts' keepers are its own children, or a warm launcher's.
    const QStringList below = descendantProcesses(QString::number(check.processId()));
    if (std::none_of(below.cbegin(), below.cend(), isKeeper))
        QSKIP("the kernel refuses the host's namespaces here, so a process the controller started is not held");
    ::kill(pid_t(check.processId()), SIGKILL);
    QVERIFY(check.waitForFinished());
    QTRY_VERIFY2(::kill(started, 0) != 0, "a process the controller started outlived kaleidon-check");
}

QTEST_GUILESS_MAIN(ProcessesLeftBehindTest)
#include "test_processes_left_behind.moc"
