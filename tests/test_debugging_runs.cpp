// SPDX-License-Identifier: MIT
// Debugging a plugin as its author does: the faulty plugin built with a sanitizer, run in a host
// that preloads that sanitizer's runtime (kaleidon-check --sanitizer, and the supervisor's calls);
// a host that waits for a debugger before it loads the plugin, with gdb attached in batch mode;
// kaleidon-check --case, which runs one case alone; and --backtrace on a machine where no core can be
// written, where the backtrace comes from the dying host.
#include "ControllerFailure.h"
#include "HostProcesses.h"
#include "IsolatedController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

using namespace std::chrono_literals;

const QString checkTool = QStringLiteral(KALEIDON_CHECK_EXECUTABLE);
const QString faultyPlugin = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);
// The faulty plugin built with -fsanitize=thread and with -fsanitize=address; empty in a build
// that has a sanitizer of its own, where a host cannot take a second one.
const QString threadPlugin = QStringLiteral(KALEIDON_FAULTY_THREAD_PLUGIN_FILE);
const QString addressPlugin = QStringLiteral(KALEIDON_FAULTY_ADDRESS_PLUGIN_FILE);

QProcessEnvironment checkEnvironment(const QString &fault)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"DISPLAY"_qs);  // as in CI: no display, no platform chosen
    environment.remove(u"QT_QPA_PLATFORM"_qs);
    environment.insert(u"KALEIDON_FAULT"_qs, fault);
    return environment;
}

struct CheckRun
{
    int status = -1;
    QString output, errors;
    QJsonObject report;  // --json's

    // The case's fields, by name: "got" joined by new lines.
    QJsonObject caseNamed(const QString &name) const
    {
        for (const QJsonValue &value : report.value(u"cases"_qs).toArray())
            if (value.toObject().value(u"name"_qs).toString() == name)
                return value.toObject();
        return {};
    }
    QString gotOf(const QString &name) const
    {
        QStringList got;
        for (const QJsonValue &finding : caseNamed(name).value(u"got"_qs).toArray())
            got << finding.toString();
        return got.join(u'\n');
    }
};

// kaleidon-check's answer once it has finished (started, with its report in folder).
CheckRun finish(QProcess &process, const QTemporaryDir &folder)
{
    CheckRun run;
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.output = QString::fromUtf8(process.readAllStandardOutput());
    run.errors += QString::fromUtf8(process.readAllStandardError());
    QFile json(folder.filePath(u"report.json"_qs));
    if (json.open(QIODevice::ReadOnly))
        run.report = QJsonDocument::fromJson(json.readAll()).object();
    return run;
}

void startCheck(QProcess &process, const QTemporaryDir &folder, const QStringList &arguments, const QString &fault,
                bool coreLimitZero = false)
{
    process.setProcessEnvironment(checkEnvironment(fault));
    // As where cores are turned off for good: no process of the run may raise the limit again.
    if (coreLimitZero)
        process.setChildProcessModifier([] {
            const rlimit none{0, 0};
            ::setrlimit(RLIMIT_CORE, &none);
        });
    process.start(checkTool, QStringList{u"--json"_qs, folder.filePath(u"report.json"_qs)} + arguments);
}

CheckRun check(const QStringList &arguments, const QString &fault = {}, bool coreLimitZero = false)
{
    QTemporaryDir folder;
    QProcess process;
    process.setWorkingDirectory(folder.path());
    startCheck(process, folder, arguments, fault, coreLimitZero);
    return finish(process, folder);
}

// The process a waiting host named on kaleidon-check's standard error ("gdb -p PID"); 0 when none
// was named within a while. What was read is kept in errors.
qint64 waitingHost(QProcess &process, QString &errors)
{
    static const QRegularExpression attach(u"waits for a debugger before it loads the plugin: gdb -p (\\d+)"_qs);
    QDeadlineTimer deadline(30s);
    while (!deadline.hasExpired()) {
        process.waitForReadyRead(100);
        errors += QString::fromUtf8(process.readAllStandardError());
        if (const QRegularExpressionMatch named = attach.match(errors); named.hasMatch())
            return named.captured(1).toLongLong();
        if (process.state() == QProcess::NotRunning)
            break;
    }
    return 0;
}

}  // namespace

class DebuggingRunsTest : public QObject
{
    Q_OBJECT

private slots:
    void sanitizerReportFailsTheCase_data();
    void sanitizerReportFailsTheCase();
    void sanitizerReportFailsTheCall();
    void hostWaitsForADebugger_data();
    void hostWaitsForADebugger();
    void aCrashWithNoCoreHasTheLiveHostsBacktrace_data();
    void aCrashWithNoCoreHasTheLiveHostsBacktrace();
    void oneCaseRunsAlone();
    void unknownCaseIsRefused();
};

void DebuggingRunsTest::sanitizerReportFailsTheCase_data()
{
    QTest::addColumn<QString>("sanitizer");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("findings");  // in the case's "got", in order
    QTest::addColumn<QString>("inErrors");      // in the case's host errors: the whole report
    QTest::newRow("a data race in a call")
        << "thread" << "GameList:race" << "game-list" << 1
        << QStringList{u"ThreadSanitizer reported during GameList:"_qs, u"WARNING: ThreadSanitizer: data race"_qs,
                       u"FaultyController::race()"_qs}
        << "SUMMARY: ThreadSanitizer: data race";
    // The settings case accepts no failure, and the host dies of the report: a crash with its cause.
    QTest::newRow("a heap overflow in a call")
        << "address" << "SetBorderX:overflow" << "settings" << 1
        << QStringList{u"The controller stopped during SetBorderX: exited with status 1"_qs,
                       u"AddressSanitizer reported:"_qs, u"ERROR: AddressSanitizer: heap-buffer-overflow"_qs}
        << "SUMMARY: AddressSanitizer: heap-buffer-overflow";
    // The host's own code runs under the runtime too: it must not make a report of its own.
    QTest::newRow("a sound plugin under the thread sanitizer") << "thread" << "" << "games" << 0 << QStringList()
                                                               << "";
    QTest::newRow("a sound plugin under the address sanitizer") << "address" << "" << "games" << 0 << QStringList()
                                                                << "";
}

void DebuggingRunsTest::sanitizerReportFailsTheCase()
{
    QFETCH(QString, sanitizer);
    QFETCH(QString, fault);
    QFETCH(QString, caseName);
    QFETCH(int, status);
    QFETCH(QStringList, findings);
    QFETCH(QString, inErrors);
    const QString plugin = sanitizer == u"thread" ? threadPlugin : addressPlugin;
    if (plugin.isEmpty())
        QSKIP("this build has a sanitizer of its own, so the plugins built with one are not built");
    const CheckRun run = check({u"--sanitizer"_qs, sanitizer, u"--case"_qs, caseName, plugin}, fault);
    QVERIFY2(run.status == status, qPrintable(run.output + run.errors));
    const QString got = run.gotOf(caseName);
    qsizetype at = 0;
    for (const QString &finding : findings) {
        at = got.indexOf(finding, at);
        QVERIFY2(at >= 0, qPrintable(u"no \"%1\" in order in:\n%2"_qs.arg(finding, got)));
    }
    const QString errors = run.caseNamed(caseName).value(u"controllerErrors"_qs).toString();
    if (!inErrors.isEmpty())
        QVERIFY2(errors.contains(inErrors), qPrintable(errors));
    else
        QVERIFY2(!errors.contains(u"Sanitizer"_qs), qPrintable(errors));
}

void DebuggingRunsTest::sanitizerReportFailsTheCall()
{
    if (threadPlugin.isEmpty())
        QSKIP("this build has a sanitizer of its own, so the plugins built with one are not built");
    QTemporaryDir folder;
    qputenv("KALEIDON_FAULT", "GetSwitch:race");
    IsolationOptions options;
    options.pluginFile = threadPlugin;
    options.sanitizer = Sanitizer::Thread;
    options.errorFile = folder.filePath(u"errors.txt"_qs);
    std::unique_ptr<ControllerProxy> proxy = startIsolatedController(options);
    qunsetenv("KALEIDON_FAULT");
    try {
        proxy->GetSwitch(3);
        QFAIL("GetSwitch returned though the sanitizer reported during it");
    } catch (const kaleidon::ControllerError &error) {
        QVERIFY(ControllerFailure::isBenchFailure(error, ControllerFailure::SanitizerReport));
        QVERIFY2(error.description().startsWith(
                     u"ThreadSanitizer reported during GetSwitch:\nWARNING: ThreadSanitizer: data race"_qs),
                 qPrintable(error.description()));
    }
    // The runtime tells a race once: the controller answers on, and the next call has nothing to fail for.
    QCOMPARE(proxy->GetSwitch(3), 0);
    const HostShutdown end = proxy->shutdown();
    QVERIFY2(end.exitedCleanly, qPrintable(end.how));
    QFile errors(options.errorFile);
    QVERIFY(errors.open(QIODevice::ReadOnly));
    QCOMPARE(errors.readAll().count("WARNING: ThreadSanitizer: data race"), 1);
}

void DebuggingRunsTest::hostWaitsForADebugger_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<std::chrono::milliseconds>("attachAfter");
    QTest::addColumn<QStringList>("debuggerCommands");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("debuggerSays");
    QTest::addColumn<QString>("checkSays");
    // Attached later than a call may take: the wait is no hang.
    QTest::newRow("attached and detached") << "" << std::chrono::milliseconds(5500) << QStringList{u"detach"_qs} << 0
                                           << "" << "PASSED: 1 cases";
    QTest::newRow("a crash during start-up, caught in the debugger")
        << "factory:segfault" << std::chrono::milliseconds(0)
        << QStringList{u"continue"_qs, u"bt"_qs, u"detach"_qs} << 2 << "FaultyPlugin::createController"
        << "No controller could be created: The controller stopped during the controller's creation";
}

void DebuggingRunsTest::hostWaitsForADebugger()
{
    QFETCH(QString, fault);
    QFETCH(std::chrono::milliseconds, attachAfter);
    QFETCH(QStringList, debuggerCommands);
    QFETCH(int, status);
    QFETCH(QString, debuggerSays);
    QFETCH(QString, checkSays);
#ifdef KALEIDON_SANITIZED_EXIT
    if (!fault.isEmpty())
        QSKIP("a sanitized host reports the crash itself and exits: the debugger sees no signal");
#endif
    QTemporaryDir folder;
    QProcess process;
    startCheck(process, folder, {u"--wait-for-debugger"_qs, u"--case"_qs, u"reads"_qs, faultyPlugin}, fault);
    QString errors;
    const qint64 host = waitingHost(process, errors);
    QVERIFY2(host > 0, qPrintable(errors));
    // The id the user's gdb takes: the host's as this side sees it, not its own in its namespace.
    QVERIFY2(descendantProcesses(QString::number(process.processId())).contains(QString::number(host)), qPrintable(errors));
    QTest::qWait(int(attachAfter.count()));
    QVERIFY2(process.state() == QProcess::Running, "kaleidon-check went on without the debugger");
    QStringList arguments{u"-batch"_qs, u"-nx"_qs, u"-p"_qs, QString::number(host)};
    for (const QString &command : debuggerCommands)
        arguments << u"-ex"_qs << command;
    QProcess gdb;
    gdb.start(u"gdb"_qs, arguments);
    QVERIFY(gdb.waitForFinished(60000));
    const QString debugger = QString::fromUtf8(gdb.readAllStandardOutput() + gdb.readAllStandardError());
    QVERIFY2(debugger.contains(debuggerSays), qPrintable(debugger));
    CheckRun run = finish(process, folder);
    run.errors.prepend(errors);
    QVERIFY2(run.status == status, qPrintable(run.output + run.errors));
    QVERIFY2(run.output.contains(checkSays), qPrintable(run.output));
}

void DebuggingRunsTest::aCrashWithNoCoreHasTheLiveHostsBacktrace_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("says");  // in the report's text, in order
    const QString noCore = u"it dumped no core, since the hard core size limit is 0"_qs;
    const QString live = u"Backtrace of the crashing thread, taken from the live process as it crashed (gdb -p "_qs;
    const QString segfault = u"signal 11 (Segmentation fault)"_qs;
    QTest::newRow("a crash in a call")
        << "GameList:segfault" << QStringList{u"--backtrace"_qs, u"--case"_qs, u"game-list"_qs} << 1
        << QStringList{u"got: The controller stopped during GameList: "_qs + segfault, noCore, live,
                       u"(anonymous namespace)::crash () at "_qs, u"FaultyController::GameList"_qs, u"Every other thread:"_qs};
    // The main thread's stack is full: the handler runs on a stack of its own.
    QTest::newRow("a stack overflow in a call")
        << "GameList:stackoverflow" << QStringList{u"--backtrace"_qs, u"--case"_qs, u"game-list"_qs} << 1
        << QStringList{u"got: The controller stopped during GameList: "_qs + segfault, noCore, live,
                       u"overflowStack"_qs, u"(the frames past the innermost 100 are not shown)"_qs};
    QTest::newRow("an abort in a call")
        << "GameList:abort" << QStringList{u"--backtrace"_qs, u"--case"_qs, u"game-list"_qs} << 1
        << QStringList{u"got: The controller stopped during GameList: signal 6 (Aborted)"_qs, noCore, live, u"abort"_qs,
                       u"FaultyController::GameList"_qs};
    // Told as a crash in a call is: the host's id, its core, its backtrace.
    QTest::newRow("a crash in the factory")
        << "factory:segfault" << QStringList{u"--backtrace"_qs} << 2
        << QStringList{u"No controller could be created: The controller stopped during the controller's creation: "_qs
                           + segfault,
                       u"\nThe controller host was process "_qs, noCore, live, u"FaultyPlugin::createController"_qs,
                       u"FAILED: nothing was checked"_qs};
    QTest::newRow("a crash in the factory, without --backtrace")
        << "factory:segfault" << QStringList() << 2
        << QStringList{u"No controller could be created: The controller stopped during the controller's creation: "_qs
                           + segfault,
                       u"\nThe controller host was process "_qs,
                       u"; it dumped no core, since the core size limit is 0 (run with --backtrace"_qs,
                       u"FAILED: nothing was checked"_qs};
}

void DebuggingRunsTest::aCrashWithNoCoreHasTheLiveHostsBacktrace()
{
    QFETCH(QString, fault);
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QStringList, says);
#ifdef KALEIDON_SANITIZED_EXIT
    QSKIP("a sanitized host reports the crash itself and exits: it dies of no signal");
#endif
    const CheckRun run = check(arguments << faultyPlugin, fault, true);
    QVERIFY2(run.status == status, qPrintable(run.output + run.errors));
    qsizetype at = 0;
    for (const QString &text : says) {
        at = run.output.indexOf(text, at);
        QVERIFY2(at >= 0, qPrintable(u"no \"%1\" in order in:\n%2"_qs.arg(text, run.output)));
    }
    // With --backtrace the backtrace is the live host's, and never one that was not asked for.
    QCOMPARE(run.output.contains(u"taken from the live process"_qs), arguments.contains(u"--backtrace"_qs));
}

void DebuggingRunsTest::oneCaseRunsAlone()
{
    const CheckRun run = check({u"--case"_qs, u"settings"_qs, faultyPlugin});
    QVERIFY2(run.status == 0, qPrintable(run.output + run.errors));
    const QJsonArray cases = run.report.value(u"cases"_qs).toArray();
    QCOMPARE(cases.size(), 1);
    QCOMPARE(cases.first().toObject().value(u"name"_qs).toString(), u"settings"_qs);
    QCOMPARE(cases.first().toObject().value(u"verdict"_qs).toString(), u"pass"_qs);
}

void DebuggingRunsTest::unknownCaseIsRefused()
{
    const CheckRun run = check({u"--case"_qs, u"speed"_qs, faultyPlugin});
    QCOMPARE(run.status, 2);
    QVERIFY2(run.errors.contains(u"--case takes one of reads, settings, game-list, states"_qs), qPrintable(run.errors));
    QVERIFY2(run.errors.contains(u"got: speed"_qs), qPrintable(run.errors));
}

QTEST_GUILESS_MAIN(DebuggingRunsTest)
#include "test_debugging_runs.moc"
