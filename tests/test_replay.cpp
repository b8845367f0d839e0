// SPDX-License-Identifier: MIT
// kaleidon-check --replay, as an author runs it on a trace the bench wrote: the same plugin replays
// as recorded, a changed one is caught at its first differing call or event, and a recorded crash
// is reproduced at its call, in a host as in-process traces.
#include "ControllerFacility.h"
#include "ControllerSupervisor.h"
#include "HostProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString checkTool = QStringLiteral(KALEIDON_CHECK_EXECUTABLE);
const QString faultyPlugin = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);

// Records a short session on the faulty plugin with fault, every event on a line of its own.
void record(const QString &traceFile, const QString &fault, bool isolated)
{
    qputenv("KALEIDON_FAULT", fault.toUtf8());
    SupervisorOptions options;
    options.isolated = isolated;
    options.isolation.pluginFile = faultyPlugin;
    options.traceFile = traceFile;
    options.traceEveryEvent = true;
    ControllerFacility facility;
    ControllerSupervisor supervisor(facility, options);
    QString error;
    QVERIFY2(supervisor.openTrace(&error), qPrintable(error));
    supervisor.start();
    kaleidon::Controller &controller = *supervisor.controller();
    try {
        controller.SetSelectedGame(u"Alpha"_qs);  // raises three events
        controller.GetSwitch(6);
        controller.SetSwitch(6, 1);
        controller.GetSwitch(6);
        controller.StartEmulation(0, 99);
    } catch (const kaleidon::ControllerError &) {
    }
    supervisor.release();
    qunsetenv("KALEIDON_FAULT");
}

struct Replay
{
    int status = -1;
    QString output;
};

Replay replay(const QString &traceFile, const QString &fault)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"QT_QPA_PLATFORM"_qs);
    environment.insert(u"KALEIDON_FAULT"_qs, fault);
    environment.insert(u"KALEIDON_FAULT_EVENTS"_qs, u"2"_qs);
    process.setProcessEnvironment(environment);
    process.start(checkTool, {u"--replay"_qs, traceFile});
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput())};
}

// The trace without its lines from the first outcome of op on: as an in-process bench leaves it
// when it dies in that call.
void cutAtCrash(const QString &traceFile, const QString &op)
{
    QFile file(traceFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray kept;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.contains("\"kind\":\"outcome\"") && line.contains("\"op\":\"" + op.toUtf8() + '"'))
            break;
        kept += line + '\n';
    }
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept);
}

}  // namespace

class ReplayTest : public QObject
{
    Q_OBJECT

private slots:
    void replaysAgainstThePlugin_data();
    void replaysAgainstThePlugin();
};

void ReplayTest::replaysAgainstThePlugin_data()
{
    QTest::addColumn<QString>("recordedFault");
    QTest::addColumn<bool>("cutAtCrash");
    QTest::addColumn<QString>("replayedFault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("the same plugin") << "" << false << "" << 0 << "5 calls replayed as recorded";
    QTest::newRow("a call that fails now")
        << "" << false << "GetSwitch:error" << 1
        << "GetSwitch(6) (seq 8): recorded: returned 0; replayed: failed with code -7: refused by the fault table";
    QTest::newRow("events that come at another call")
        << "GetSwitch:events" << false << "SetSwitch:events" << 1
        << "by the time GetSwitch(6) (seq 8) returned, event 4: recorded: OnSolenoid(0, 0); replayed: no more events (2 recorded, 0 replayed";
    QTest::newRow("a recorded crash, reproduced")
        << "StartEmulation:segfault" << false << "StartEmulation:segfault" << 1
        << u"reproduced: StartEmulation(0, 99) (seq 14) crashed again, as recorded: The controller stopped during "
           "StartEmulation: "_qs + segfaultCause;
    QTest::newRow("a crash of an in-process trace, reproduced")
        << "" << true << "StartEmulation:abort" << 1
        << "reproduced: StartEmulation(0, 99) (seq 14) crashed again, as recorded: The controller stopped during "
           "StartEmulation: signal 6 (Aborted)";
    QTest::newRow("a recorded crash, mended")
        << "StartEmulation:segfault" << false << "" << 1
        << u"StartEmulation(0, 99) (seq 14): recorded: The controller stopped during StartEmulation: "_qs
               + segfaultCause + u"; replayed: returned"_qs;
}

void ReplayTest::replaysAgainstThePlugin()
{
    QFETCH(QString, recordedFault);
    QFETCH(bool, cutAtCrash);
    QFETCH(QString, replayedFault);
    QFETCH(int, status);
    QFETCH(QString, says);
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"session.jsonl"_qs);
    qputenv("KALEIDON_FAULT_EVENTS", "2");
    record(traceFile, recordedFault, true);
    if (cutAtCrash)
        ::cutAtCrash(traceFile, u"StartEmulation"_qs);
    const Replay result = replay(traceFile, replayedFault);
    QVERIFY2(result.output.contains(says), qPrintable(result.output));
    QCOMPARE(result.status, status);
}

QTEST_GUILESS_MAIN(ReplayTest)
#include "test_replay.moc"
