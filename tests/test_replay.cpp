// SPDX-License-Identifier: MIT
// kaleidon-check --replay, as an author runs it on a trace the bench wrote: the same plugin replays
// as recorded, a changed one is caught at its first differing call or event, and a recorded crash
// is reproduced at its call, in a host as in-process traces; what a dialog changed is made again;
// a trace that would compare nothing, or that lost a line, is refused.
#include "ControllerFacility.h"
#include "ControllerSupervisor.h"
#include "HostProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const QString checkTool = QStringLiteral(KALEIDON_CHECK_EXECUTABLE);
const QString faultyPlugin = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);

// The calls of the short session: selecting a game raises three events, then switches and a start.
void shortSession(kaleidon::Controller &controller)
{
    controller.SetSelectedGame(u"Alpha"_qs);
    controller.GetSwitch(6);
    controller.SetSwitch(6, 1);
    controller.GetSwitch(6);
    controller.StartEmulation(0, 99);
}

// Records session on the faulty plugin with fault, every event on a line of its own.
void record(const QString &traceFile, const QString &fault, bool isolated,
            const std::function<void(kaleidon::Controller &)> &session = shortSession)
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
    try {
        session(*supervisor.controller());
    } catch (const kaleidon::ControllerError &) {
    }
    supervisor.release();
    qunsetenv("KALEIDON_FAULT");
}

// A session in which the options dialog changed BorderX from 1 to 9, as the reads after it show:
// the fake controller's dialog changes nothing, so the recorded read is made to say so.
void recordDialogSession(const QString &traceFile)
{
    record(traceFile, QString(), true, [](kaleidon::Controller &controller) {
        controller.ShowOptionsDialog(0);
        controller.RomPath();
        controller.BorderX();
    });
    QFile file(traceFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray trace = file.readAll();
    file.close();
    const QByteArray recorded = "\"op\":\"BorderX\",\"result\":1";
    const qsizetype read = trace.indexOf(recorded);
    QVERIFY2(read > 0, trace.constData());
    trace.replace(read, recorded.size(), "\"op\":\"BorderX\",\"result\":9");
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(trace);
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
            // The table, then standard error, which tells why a trace is refused.
            QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError())};
}

// The trace with only the lines for which keep says yes.
void keepLines(const QString &traceFile, const std::function<bool(const QByteArray &line, int number)> &keep)
{
    QFile file(traceFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QByteArray kept;
    int number = 0;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (keep(line, ++number))
            kept += line + '\n';
    }
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept);
}

// The trace without its lines from the first outcome of op on: as an in-process bench leaves it
// when it dies in that call.
void cutAtCrash(const QString &traceFile, const QString &op)
{
    const QByteArray outcomeOf = "\"op\":\"" + op.toUtf8() + '"';
    keepLines(traceFile, [outcomeOf, reached = false](const QByteArray &line, int) mutable {
        reached = reached || (line.contains("\"kind\":\"outcome\"") && line.contains(outcomeOf));
        return !reached;
    });
}

}  // namespace

class ReplayTest : public QObject
{
    Q_OBJECT

private slots:
    void replaysAgainstThePlugin_data();
    void replaysAgainstThePlugin();
    void refusesWhatWouldCompareNothing_data();
    void refusesWhatWouldCompareNothing();
};

void ReplayTest::replaysAgainstThePlugin_data()
{
    QTest::addColumn<QString>("recordedFault");
    QTest::addColumn<bool>("cutAtCrash");
    QTest::addColumn<bool>("dialogSession");  // the session of recordDialogSession instead
    QTest::addColumn<QString>("replayedFault");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("says");
    QTest::newRow("the same plugin") << "" << false << false << "" << 0 << "5 calls replayed as recorded";
    QTest::newRow("a call that fails now")
        << "" << false << false << "GetSwitch:error" << 1
        << "GetSwitch(6) (seq 8): recorded: returned 0; replayed: failed with code -7: refused by the fault table";
    QTest::newRow("events that come at another call")
        << "GetSwitch:events" << false << false << "SetSwitch:events" << 1
        << "by the time GetSwitch(6) (seq 8) returned, event 4: recorded: OnSolenoid(0, 0); replayed: no more events (2 recorded, 0 replayed";
    QTest::newRow("a recorded crash, reproduced")
        << "StartEmulation:segfault" << false << false << "StartEmulation:segfault" << 1
        << u"reproduced: StartEmulation(0, 99) (seq 14) crashed again, as recorded: The controller stopped during "
           "StartEmulation: "_qs + segfaultCause;
    QTest::newRow("a crash of an in-process trace, reproduced")
        << "" << true << false << "StartEmulation:abort" << 1
        << "reproduced: StartEmulation(0, 99) (seq 14) crashed again, as recorded: The controller stopped during "
           "StartEmulation: signal 6 (Aborted)";
    QTest::newRow("a recorded crash, mended")
        << "StartEmulation:segfault" << false << false << "" << 1
        << u"StartEmulation(0, 99) (seq 14): recorded: The controller stopped during StartEmulation: "_qs
               + segfaultCause + u"; replayed: returned"_qs;
    QTest::newRow("a setting the dialog changed, made again")
        << "" << false << true << "" << 0
        << "BorderX() (seq 7) read 9 after ShowOptionsDialog(0) (seq 3), which was not replayed: written with SetBorderX(9)";
    QTest::newRow("a setting the dialog changed, which cannot be written now")
        << "" << false << true << "SetBorderX:error" << 1
        << "BorderX() (seq 7): recorded: returned 9; replayed: failed with code -7";
}

void ReplayTest::replaysAgainstThePlugin()
{
    QFETCH(QString, recordedFault);
    QFETCH(bool, cutAtCrash);
    QFETCH(bool, dialogSession);
    QFETCH(QString, replayedFault);
    QFETCH(int, status);
    QFETCH(QString, says);
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"session.jsonl"_qs);
    qputenv("KALEIDON_FAULT_EVENTS", "2");
    if (dialogSession)
        recordDialogSession(traceFile);
    else
        record(traceFile, recordedFault, true);
    if (cutAtCrash)
        ::cutAtCrash(traceFile, u"StartEmulation"_qs);
    const Replay result = replay(traceFile, replayedFault);
    QVERIFY2(result.output.contains(says), qPrintable(result.output));
    QCOMPARE(result.status, status);
}

void ReplayTest::refusesWhatWouldCompareNothing_data()
{
    QTest::addColumn<bool>("headerAlone");
    QTest::addColumn<QString>("says");
    QTest::newRow("a header alone") << true << "it holds no call to replay";
    QTest::newRow("an outcome cut out by hand") << false << "(GetSwitch) has no outcome line, yet calls follow it";
}

void ReplayTest::refusesWhatWouldCompareNothing()
{
    QFETCH(bool, headerAlone);
    QFETCH(QString, says);
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"session.jsonl"_qs);
    record(traceFile, QString(), true);
    if (headerAlone)
        keepLines(traceFile, [](const QByteArray &, int number) { return number == 1; });
    else
        keepLines(traceFile, [cut = false](const QByteArray &line, int) mutable {
            const bool first = !cut && line.contains("\"kind\":\"outcome\"") && line.contains("\"op\":\"GetSwitch\"");
            cut = cut || first;
            return !first;
        });
    const Replay result = replay(traceFile, QString());
    QVERIFY2(result.output.contains(says), qPrintable(result.output));
    QCOMPARE(result.status, 2);
}

QTEST_GUILESS_MAIN(ReplayTest)
#include "test_replay.moc"
