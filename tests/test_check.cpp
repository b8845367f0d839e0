// SPDX-License-Identifier: MIT
// kaleidon-check run as its users run it, on real plugins, with no window system: the faulty
// plugin fails exactly the case of its fault, the simulator and the example pass, the JUnit
// report parses with one testcase per case, and the exit statuses are 0, 1 and 2.
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

struct CheckRun
{
    std::shared_ptr<QTemporaryDir> home;  // the run's XDG_CONFIG_HOME and XDG_DATA_HOME, and its reports
    int exitStatus = -1;
    QString table;                  // what it printed on its standard output
    QHash<QString, QString> verdicts;  // case -> pass, fail or skipped, from the JSON report
    QHash<QString, QString> findings;  // case -> its failure's findings, one a line
    QHash<QString, QString> notes;     // case -> what it saw, one a line
    QHash<QString, QString> errors;    // case -> what the controller wrote on its standard error meanwhile
    QJsonObject json;
    QStringList junitCases;         // "name:verdict" for each testcase of the JUnit report
};

// Runs the parsed JUnit file through Python's XML parser, which fails on anything malformed.
QStringList junitCases(const QString &file)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                                 "for case in ET.parse(sys.argv[1]).getroot().iter('testcase'):\n"
                                 "    verdict = 'fail' if case.find('failure') is not None else 'error' "
                                 "if case.find('error') is not None else 'skipped' if case.find('skipped') is not None "
                                 "else 'pass'\n"
                                 "    print(case.get('name') + ':' + verdict)\n"),
                  file});
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {QStringLiteral("unparsable: ") + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// The table of every run the current test function made, printed when it fails: whichever verdict
// or status differs, each case's messages say why.
QStringList tablesOfThisTest;

QString joined(const QJsonValue &texts)
{
    QStringList lines;
    for (const QJsonValue &text : texts.toArray())
        lines << text.toString();
    return lines.join(QLatin1Char('\n'));
}

CheckRun runCheck(const QStringList &arguments, const QStringList &environmentAdded = {})
{
    CheckRun run;
    run.home = std::make_shared<QTemporaryDir>();
    const QTemporaryDir &dir = *run.home;
    const QString json = dir.filePath(QStringLiteral("report.json"));
    const QString junit = dir.filePath(QStringLiteral("report.xml"));
    QProcess check;
    // As in a CI job: no display, no platform chosen, no plugin folders of the caller's.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // As in a CI container, run as root: no runtime folder either.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_PLUGIN_PATH", "XDG_RUNTIME_DIR"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    for (const QString &setting : environmentAdded)
        environment.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    check.setProcessEnvironment(environment);
    check.setWorkingDirectory(dir.path());  // where an exploration writes its trace by default
    check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    check.start(QStringLiteral(KALEIDON_CHECK_EXECUTABLE),
                QStringList{QStringLiteral("--json"), json, QStringLiteral("--junit"), junit} + arguments);
    if (!check.waitForFinished(120000)) {
        check.kill();
        check.waitForFinished();
        tablesOfThisTest << QStringLiteral("kaleidon-check %1 did not end within 120 s; it printed:\n%2")
                                .arg(arguments.join(u' '), QString::fromUtf8(check.readAllStandardOutput()));
        return run;
    }
    run.exitStatus = check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1;
    run.table = QString::fromUtf8(check.readAllStandardOutput());
    tablesOfThisTest << QStringLiteral("kaleidon-check %1 exited with %2 and printed:\n%3")
                            .arg(arguments.join(u' ')).arg(run.exitStatus).arg(run.table);
    QFile file(json);
    if (file.open(QIODevice::ReadOnly))
        run.json = QJsonDocument::fromJson(file.readAll()).object();
    for (const QJsonValue &value : run.json.value(QLatin1String("cases")).toArray()) {
        const QJsonObject result = value.toObject();
        const QString name = result.value(QLatin1String("name")).toString();
        run.verdicts.insert(name, result.value(QLatin1String("verdict")).toString());
        run.findings.insert(name, joined(result.value(QLatin1String("got"))));
        run.notes.insert(name, joined(result.value(QLatin1String("notes"))));
        run.errors.insert(name, result.value(QLatin1String("controllerErrors")).toString());
    }
    run.junitCases = junitCases(junit);
    return run;
}

QStringList failedCases(const CheckRun &run)
{
    QStringList failed;
    for (auto it = run.verdicts.cbegin(); it != run.verdicts.cend(); ++it)
        if (it.value() == u"fail")
            failed << it.key();
    failed.sort();
    return failed;
}

// The JUnit report says what the JSON report says, case for case.
void compareJunitWithJson(const CheckRun &run)
{
    QStringList fromJson;
    for (const QJsonValue &value : run.json.value(QLatin1String("cases")).toArray()) {
        const QJsonObject result = value.toObject();
        fromJson << result.value(QLatin1String("name")).toString() + QLatin1Char(':')
                        + result.value(QLatin1String("verdict")).toString();
    }
    QCOMPARE(run.junitCases, fromJson);
}

// The table's last line: one word for the run, then the counts and every skip with its reason.
QString lastLine(const CheckRun &run)
{
    return run.table.trimmed().section(QLatin1Char('\n'), -1);
}

const QStringList everyCase = {
    QStringLiteral("reads"), QStringLiteral("settings"), QStringLiteral("game-list"), QStringLiteral("states"),
    QStringLiteral("games"),
    QStringLiteral("stop"), QStringLiteral("events"), QStringLiteral("stress"), QStringLiteral("timing"), QStringLiteral("lifetime"),
    QStringLiteral("dialogs"), QStringLiteral("explore"),
};

// The explore case's shortest sequence, one call a line, as its findings list it.
QStringList shortestSequence(const CheckRun &run)
{
    QStringList calls;
    for (const QString &line : run.findings.value(QStringLiteral("explore")).split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("  ")) && line.contains(QLatin1String(". ")))
            calls << line.trimmed().section(QLatin1String(". "), 1);
    return calls;
}

// "sequence 12 of the campaign failed", from the explore case's notes; -1 when none did.
int failingSequence(const CheckRun &run)
{
    const QRegularExpression failed(QStringLiteral("sequence (\\d+) of the campaign failed"));
    const QRegularExpressionMatch match = failed.match(run.notes.value(QStringLiteral("explore")));
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

}  // namespace

class TestCheck : public QObject
{
    Q_OBJECT

private slots:
    void init() { tablesOfThisTest.clear(); }

    void cleanup()
    {
        if (QTest::currentTestFailed())
            for (const QString &table : std::as_const(tablesOfThisTest))
                qInfo().noquote() << table;
    }

    void faultFailsItsCaseOnly_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("failingCase");  // the case whose finding is checked
        QTest::addColumn<QString>("alsoFailing");  // states, when the call fails in every state it is made in
        QTest::addColumn<QString>("finding");
        QTest::newRow("none") << "None" << "" << "" << "";
        QTest::newRow("events after stop")
            << "EventsAfterStop" << "stop" << ""
            << "1 event(s) arrived within 500 ms after the StopEmulation() of \"Tin Lagoon\" returned, the first "
               "OnSolenoid(3, 0)";
        QTest::newRow("setting not read back")
            << "SettingNotReadBack" << "settings" << "" << "SetBorderY(-32768), then BorderY() gave 0";
        QTest::newRow("slow call") << "SlowCall" << "timing" << "" << "CheckRomSet(0, 0) took 4";
        QTest::newRow("stray exception")
            << "StrayException" << "reads" << "states"
            << "ImagePath threw std::runtime_error: the image folder is not configured, which is not a ControllerError.";
        QTest::newRow("crash in StartEmulation")
            << "CrashInStart" << "games" << "states" << "The controller stopped during StartEmulation: ";  // how depends on the sanitizers
        QTest::newRow("hang in StartEmulation")
            << "HangInStart" << "games" << "states"
            << "StartEmulation did not return within 5000 ms, so the controller was ended. (the call: StartEmulation(0, 99))";
        QTest::newRow("exit in StopEmulation")
            << "ExitInStop" << "stop" << "states" << "The controller stopped during StopEmulation: exited with status 3";
        QTest::newRow("wrong GameList shape") << "WrongGameList" << "game-list" << "" << "Item 2 of its list is QVariantList, not a text";
        QTest::newRow("GetSwitch of a switch never set")
            << "SwitchNeverSet" << "states" << ""
            << "GetSwitch(0) while just created: GetSwitch threw std::out_of_range: switch 0 was never set, which is "
               "not a ControllerError.";
        QTest::newRow("MechValue while stopped")
            << "MechWhileStopped" << "states" << "" << "MechValue(0) while just created: The controller stopped during MechValue: ";
        QTest::newRow("shared static state broken by a second controller")
            << "SharedStatic" << "stress" << ""
            << "In the second controller of the process: The controller stopped during GameList: ";
        QTest::newRow("switches of the other numbering refused")
            << "OtherNumberingRefused" << "" << "" << "";
        QTest::newRow("static switches broken by a second controller")
            << "StaticSwitchMatrix" << "stress" << ""
            << "in the second controller of the process, GetSwitch(5) gave -1; in the first, just created, GetSwitch(5) gave 0";
        QTest::newRow("a game list that changes between two calls")
            << "GameListChanges" << "game-list" << "" << "asked again right after, it listed 3 game(s), with \"Game 2\"";
        QTest::newRow("a setting saved in the working folder")
            << "WritesWorkingFolder" << "lifetime" << "" << "the run wrote rule-breaking.ini in ";
        QTest::newRow("no games") << "NoGames" << "games" << "" << "GameList(\"\") lists no game, so none could be started";
        QTest::newRow("never starts")
            << "NeverStarts" << "games" << ""
            << "\"Tin Lagoon\" did not start: StartEmulation(0, 99) failed with code 2: No ROM path is set.\n"
               "\"Salt Kite\" did not start: StartEmulation(0, 99) failed with code 2: No ROM path is set.";
    }

    void faultFailsItsCaseOnly()
    {
        QFETCH(QString, fault);
        QFETCH(QString, failingCase);
        QFETCH(QString, alsoFailing);
        QFETCH(QString, finding);
        const CheckRun run = runCheck({QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.") + fault,
                                       QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)});
        QCOMPARE(QStringList(run.verdicts.keys()).size(), everyCase.size());
        QStringList failing{failingCase, alsoFailing};
        failing.removeAll(QString());
        failing.sort();
        QCOMPARE(failedCases(run), failing);
        QVERIFY2(run.findings.value(failingCase).contains(finding), qPrintable(run.findings.value(failingCase)));
        QCOMPARE(run.exitStatus, failingCase.isEmpty() ? 0 : 1);
        QVERIFY2(lastLine(run).startsWith(failingCase.isEmpty() ? QStringLiteral("PASSED: ") : QStringLiteral("FAILED: ")),
                 qPrintable(lastLine(run)));
        if (!failingCase.isEmpty())
            QVERIFY2(run.table.contains(QStringLiteral("got: ") + finding.section(QLatin1Char('\n'), 0, 0)),
                     qPrintable(run.table));
        compareJunitWithJson(run);
    }

    // A controller that writes nothing has nothing in any case's controller errors: no warning of
    // Qt's about the machine (such as a missing runtime folder) is told as the controller's.
    void theControllerErrorsAreTheControllersOwn()
    {
        const CheckRun run = runCheck({QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.None"),
                                       QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)});
        QCOMPARE(run.exitStatus, 0);
        for (auto it = run.errors.cbegin(); it != run.errors.cend(); ++it)
            QVERIFY2(it.value().isEmpty(), qPrintable(it.key() + QStringLiteral(": ") + it.value()));
    }

    // Bytes the controller wrote onto its host's channel itself, crafted to break the reading of a
    // reply: a finding of the case whose call it was, and the run goes on to its reports.
    void hostileRepliesAreFindings_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("nested 30,000 deep") << "deepreply";
        QTest::newRow("4 billion values") << "hugelist";
        QTest::newRow("a text cut short") << "cutshort";
    }

    void hostileRepliesAreFindings()
    {
        QFETCH(QString, fault);
        qputenv("KALEIDON_FAULT", "GameList:" + fault.toUtf8());
        const CheckRun run = runCheck({QStringLiteral(KALEIDON_FAULTY_PLUGIN)});
        qunsetenv("KALEIDON_FAULT");
        QCOMPARE(run.exitStatus, 1);
        QCOMPARE(run.verdicts.value(QStringLiteral("game-list")), QStringLiteral("fail"));
        const QString finding = QStringLiteral("The controller stopped during GameList: ended after it sent what this "
                                               "bench cannot read");
        QVERIFY2(run.findings.value(QStringLiteral("game-list")).contains(finding), qPrintable(run.table));
        compareJunitWithJson(run);
    }

    // A thread of the controller crashes after GameList returned and before the next call began:
    // every case that met it says so, as the bench does, and none blames the call that followed.
    void aCrashBetweenCallsIsToldAfterTheCallThatReturned()
    {
        qputenv("KALEIDON_FAULT", "GameList:crashbetween");
        const CheckRun run = runCheck({QStringLiteral(KALEIDON_FAULTY_PLUGIN)});
        qunsetenv("KALEIDON_FAULT");
        QCOMPARE(run.exitStatus, 1);
        QStringList stops;
        for (const QString &findings : run.findings)
            for (const QString &finding : findings.split(QLatin1Char('\n')))
                if (finding.contains(QLatin1String("The controller stopped")))
                    stops << finding;
        QVERIFY2(!stops.isEmpty(), qPrintable(run.table));
        for (const QString &stop : std::as_const(stops))
            QVERIFY2(stop.contains(QLatin1String("The controller stopped after GameList returned: ")), qPrintable(stop));
        compareJunitWithJson(run);
    }

    // The controller starts a process, detached from it, and leaves it running after its
    // destruction: the lifetime case names its command line.
    void aProcessLeftRunningFailsTheLifetime()
    {
        qputenv("KALEIDON_FAULT", "StartEmulation:daemon");
        const CheckRun run = runCheck({QStringLiteral(KALEIDON_FAULTY_PLUGIN)});
        qunsetenv("KALEIDON_FAULT");
        QCOMPARE(run.exitStatus, 1);
        QCOMPARE(run.verdicts.value(QStringLiteral("lifetime")), QStringLiteral("fail"));
        QVERIFY2(run.findings.value(QStringLiteral("lifetime")).contains(u"controller left a process running: sleep 1001"_qs),
                 qPrintable(run.table));
    }

    // An author's old build beside the new one, found where the bench looks: the report names the
    // file checked and the one passed over, by name, in its head and its JSON.
    void aPluginPassedOverInItsFolderIsNamed()
    {
        QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("kaleidon-controllers"));
        QVERIFY(QDir().mkpath(folder));
        const QString newer = folder + QStringLiteral("/libmine-new.so"), older = folder + QStringLiteral("/libmine-old.so");
        QVERIFY(QFile::copy(QStringLiteral(KALEIDON_EXAMPLE_PLUGIN), newer));
        QVERIFY(QFile::copy(QStringLiteral(KALEIDON_FAULTY_PLUGIN), older));
        const CheckRun run = runCheck({QStringLiteral("--case"), QStringLiteral("game-list")},
                                      {QStringLiteral("QT_PLUGIN_PATH=") + root.path()});
        QCOMPARE(run.verdicts.value(QStringLiteral("game-list")), QStringLiteral("pass"));
        QVERIFY2(run.table.contains(QStringLiteral("\n  plugin file: %1\n").arg(newer)), qPrintable(run.table));
        QVERIFY2(run.table.contains(QStringLiteral("\n  plugins passed over: %1 holds 2 plugins that serve "
                                                   "\"Kaleidon.Controller\": libmine-new.so is loaded, the first by "
                                                   "file name, and libmine-old.so is passed over\n").arg(folder)),
                 qPrintable(run.table));
        const QJsonObject about = run.json.value(QLatin1String("about")).toObject();
        QCOMPARE(about.value(QLatin1String("pluginFile")).toString(), newer);
        QCOMPARE(about.value(QLatin1String("pluginsPassedOver")).toArray(), QJsonArray{older});
    }

    // A controller that writes without end: the run ends, its case keeps a bounded part of the
    // output and says how much more there was; nothing of it piles up in memory or on disk.
    void endlessOutputIsKeptBounded()
    {
        const CheckRun run = runCheck({QStringLiteral("--case"), QStringLiteral("game-list"), QStringLiteral(KALEIDON_FAULTY_PLUGIN)},
                                      {QStringLiteral("KALEIDON_FAULT=GameList:chatter")});
        QCOMPARE(run.verdicts.value(QStringLiteral("game-list")), QStringLiteral("pass"));
        const QString errors = run.errors.value(QStringLiteral("game-list"));
        QVERIFY2(errors.contains(QRegularExpression(u"\\(kaleidon-check left out \\d+ more bytes of this output: it keeps 1048576 at a time\\)"_qs)),
                 qPrintable(errors.right(300)));
        // A case takes the output once for each part of the run it is in: a few bounded takes.
        QVERIFY2(errors.size() < 8 * 1048576, qPrintable(QString::number(errors.size())));
    }

    // A duration over its bound is measured again in fresh runs of its part: once slow is a busy
    // machine's doing and passes, slow again fails, and either way the report gives every
    // measurement's median and spread, with a cheap call's beside a call's.
    void aDurationOverItsBoundCountsWhenItRepeats_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("caseName");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("said");  // among its notes or its findings
        const QStringList faulty{QStringLiteral(KALEIDON_FAULTY_PLUGIN)};
        QTest::newRow("a call slow once")
            << faulty << QStringList{QStringLiteral("KALEIDON_FAULT=StartEmulation:sleeponce"), QStringLiteral("KALEIDON_FAULT_MS=400")}
            << "timing" << "pass"
            << "StartEmulation\\(0, 99\\) took 4\\d\\d\\.\\d+ ms once, and was within the bound again: timed \\d time\\(s\\): "
               "median \\d\\.\\d+ ms, spread .* ms; ButtonNumbering\\(\\) right after it: median";
        QTest::newRow("a call slow every time")
            << QStringList{QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.SlowCall"),
                           QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)}
            << QStringList() << "timing" << "fail"
            << "CheckRomSet\\(0, 0\\) took 4\\d\\d\\.\\d+ ms, and was as slow again: timed \\d time\\(s\\): median 4\\d\\d\\.";
        QTest::newRow("a call of a sequence slow once")
            << QStringList{QStringLiteral("--explore"), QStringLiteral("--sequences"), QStringLiteral("40"),
                           QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--seed"), QStringLiteral("5"),
                           QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.SlowSwitchOnce"),
                           QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)}
            << QStringList() << "explore" << "pass" << "1 sequence\\(s\\) had a call over the bound once, and none when run again";
        QTest::newRow("a destruction slow once")
            << faulty << QStringList{QStringLiteral("KALEIDON_FAULT=destructor:sleeponce"), QStringLiteral("KALEIDON_FAULT_MS=2500")}
            << "lifetime" << "pass"
            << "destroying the probe part's controller took 25\\d\\d ms once, and was within the bound again: timed \\d "
               "time\\(s\\): median \\d+\\.\\d+ ms";
    }

    void aDurationOverItsBoundCountsWhenItRepeats()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(QString, caseName);
        QFETCH(QString, verdict);
        QFETCH(QString, said);
        const QTemporaryDir marks;  // where a fault slow once notes that it was
        const CheckRun run = runCheck(arguments, environment + QStringList{QStringLiteral("KALEIDON_FAULT_ONCE_FILE=")
                                                                               + marks.filePath(QStringLiteral("slowed"))});
        QCOMPARE(failedCases(run), verdict == u"fail" ? QStringList{caseName} : QStringList());
        QCOMPARE(run.exitStatus, verdict == u"fail" ? 1 : 0);
        const QString told = run.notes.value(caseName) + QLatin1Char('\n') + run.findings.value(caseName);
        QVERIFY2(told.contains(QRegularExpression(said)), qPrintable(told));
    }

    // A call over its bound is timed again in runs of its part that end once the call's case is
    // done: ended right at the call, a run would leave a setting written and never put back, in a
    // controller that may keep its settings in the user's files.
    void aCallTimedAgainLeavesNoSettingChanged()
    {
        const QTemporaryDir files;
        const QString recording = files.filePath(QStringLiteral("calls"));
        const CheckRun run = runCheck(
            {QStringLiteral("--case"), QStringLiteral("settings"), QStringLiteral(KALEIDON_FAULTY_PLUGIN)},
            {QStringLiteral("KALEIDON_FAULT=SetBorderX:sleeponce"), QStringLiteral("KALEIDON_FAULT_MS=400"),
             QStringLiteral("KALEIDON_FAULT_ONCE_FILE=") + files.filePath(QStringLiteral("slowed")),
             QStringLiteral("KALEIDON_RECORDING_FILE=") + recording});
        QCOMPARE(run.verdicts.value(QStringLiteral("settings")), QStringLiteral("pass"));
        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Each run of the case, from the first value it writes to BorderX.
        const QStringList runs = QString::fromUtf8(file.readAll()).split(QStringLiteral("SetBorderX(-32768)\n")).mid(1);
        QVERIFY2(runs.size() >= 2, "the slow call was not timed again");
        for (const QString &calls : runs) {
            // The last value of the case's table written, then the one read first written back.
            const qsizetype last = calls.indexOf(QStringLiteral("SetBorderX(32767)\n"));
            QVERIFY2(last >= 0 && calls.indexOf(QStringLiteral("SetBorderX("), last + 1) > last, qPrintable(calls.left(600)));
        }
    }

    // The run's time limit passes during the games: the cases not decided by then are reported
    // as not run, every report is written, and the run does not pass.
    void theTimeLimitEndsTheRunWithItsReports()
    {
        qputenv("KALEIDON_FAULT", "SetSwitch:nestedloop");
        qputenv("KALEIDON_FAULT_MS", "300");
        const CheckRun run = runCheck({QStringLiteral("--timeout"), QStringLiteral("2"), QStringLiteral("--slow-ms"),
                                       QStringLiteral("1000"), QStringLiteral(KALEIDON_FAULTY_PLUGIN)});
        qunsetenv("KALEIDON_FAULT");
        qunsetenv("KALEIDON_FAULT_MS");
        QCOMPARE(run.exitStatus, 1);
        QCOMPARE(failedCases(run), QStringList());
        const QString notRun = QStringLiteral("not run: the run's time limit of 2 s was reached (--timeout)");
        for (const char *name : {"reads", "settings", "game-list"})
            QCOMPARE(run.verdicts.value(QLatin1String(name)), QStringLiteral("pass"));
        for (const char *name : {"games", "stop", "events"}) {
            QCOMPARE(run.verdicts.value(QLatin1String(name)), QStringLiteral("skipped"));
            QVERIFY2(run.table.contains(notRun), qPrintable(run.table));
        }
        QVERIFY2(run.json.value(QLatin1String("seconds")).toDouble() < 10, qPrintable(run.table));
        compareJunitWithJson(run);
    }

    // The run's time limit ends an exploration with no budget of its own too: the run is cut short.
    void theTimeLimitEndsTheExploration()
    {
        const CheckRun run = runCheck({QStringLiteral("--explore"), QStringLiteral("--sequences"), QStringLiteral("1000000"),
                                       QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--timeout"),
                                       QStringLiteral("20")});
        QCOMPARE(run.exitStatus, 1);
        QCOMPARE(failedCases(run), QStringList());
        QVERIFY2(run.notes.value(QStringLiteral("explore")).contains(
                     QRegularExpression(QStringLiteral("the run's time limit \\(--timeout\\) ended the campaign after \\d+ of 1000000 sequences"))),
                 qPrintable(run.notes.value(QStringLiteral("explore"))));
        QVERIFY2(run.json.value(QLatin1String("seconds")).toDouble() < 40, qPrintable(run.table));
        QVERIFY2(lastLine(run).startsWith(QStringLiteral("FAILED: ")), qPrintable(lastLine(run)));
    }

    // A controller may pick any code for its own failures, the host's among them: they stay its
    // own ControllerErrors, neither a crash nor a stray throw.
    void ownFailuresWithTheHostsCodesAreTheControllers()
    {
        const CheckRun run = runCheck({QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.HostLikeCodes"),
                                       QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)});
        QCOMPARE(failedCases(run), QStringList());
        QCOMPARE(run.exitStatus, 0);
        const QString reads = run.notes.value(QStringLiteral("reads"));
        for (const char *refusal : {"RomPath() failed with code 1263796226: No ROM folder is set.",
                                    "ImagePath() failed with code 1263796225: No image folder is set."})
            QVERIFY2(reads.contains(QLatin1String(refusal)), qPrintable(reads));
    }

    // The built-in simulator, found as the bench finds it, and the example, named by its file.
    void realControllersPass_data()
    {
        QTest::addColumn<QStringList>("arguments");
        const QStringList exploring{QStringLiteral("--explore"), QStringLiteral("--sequences"), QStringLiteral("40"),
                                    QStringLiteral("--jobs"), QStringLiteral("2")};
        QTest::newRow("simulator") << exploring;
        QTest::newRow("example") << exploring + QStringList{QStringLiteral(KALEIDON_EXAMPLE_PLUGIN)};
    }

    void realControllersPass()
    {
        QFETCH(QStringList, arguments);
        const CheckRun run = runCheck(arguments);
        QCOMPARE(run.exitStatus, 0);
        for (const QString &name : everyCase)
            QCOMPARE(name + QLatin1Char(':') + run.verdicts.value(name),
                     name + (name == u"dialogs" ? QStringLiteral(":skipped") : QStringLiteral(":pass")));
        QVERIFY2(lastLine(run).startsWith(QStringLiteral("PASSED: 12 cases: 11 passed, 0 failed, 1 skipped")),
                 qPrintable(run.table));
        QVERIFY2(lastLine(run).endsWith(QStringLiteral("; skipped: dialogs (the dialogs wait for a person: run with "
                                                       "--dialogs to open them)")),
                 qPrintable(lastLine(run)));
        compareJunitWithJson(run);
        // Which build of which file was checked: its path and hash, as sha256sum gives it.
        const QJsonObject about = run.json.value(QLatin1String("about")).toObject();
        const QString plugin = about.value(QLatin1String("pluginFile")).toString();
        QFile file(plugin);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(plugin));
        QCOMPARE(about.value(QLatin1String("pluginSha256")).toString(),
                 QString::fromLatin1(QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256).toHex()));
        QCOMPARE(about.value(QLatin1String("sdkVersion")).toString(), QStringLiteral("1.0.0"));
        QVERIFY2(run.notes.value(QStringLiteral("explore")).startsWith(QLatin1String("40 sequences of 30 calls")),
                 qPrintable(run.notes.value(QStringLiteral("explore"))));
    }

    // A fault that only a sequence of calls reaches fails explore alone, shrunk to a few calls
    // that name it, and written as a trace with one call line per call.
    void sequenceFaultsShrink_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("property");
        QTest::addColumn<QString>("lastCall");
        QTest::newRow("a switch set while paused is lost on resume")
            << "SwitchLostOnResume" << "a switch reads back as it was set" << "GetSwitch(1)";
        QTest::newRow("a setting reads back wrong after a start")
            << "SettingAfterStart" << "a setting written reads back" << "WindowX()";
    }

    void sequenceFaultsShrink()
    {
        QFETCH(QString, fault);
        QFETCH(QString, property);
        QFETCH(QString, lastCall);
        const QTemporaryDir traces;
        const QString trace = traces.filePath(QStringLiteral("shortest.jsonl"));
        const CheckRun run = runCheck({QStringLiteral("--explore"), QStringLiteral("--seed"), QStringLiteral("11"),
                                       QStringLiteral("--jobs"), QStringLiteral("2"), QStringLiteral("--explore-trace"),
                                       trace, QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.") + fault,
                                       QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)});
        QCOMPARE(failedCases(run), QStringList{QStringLiteral("explore")});
        QCOMPARE(run.exitStatus, 1);
        const QStringList calls = shortestSequence(run);
        QVERIFY2(!calls.isEmpty() && calls.size() <= 6, qPrintable(run.findings.value(QStringLiteral("explore"))));
        QCOMPARE(calls.last(), lastCall);
        QVERIFY2(run.table.contains(QStringLiteral("expected: ") + property), qPrintable(run.table));
        QVERIFY2(run.json.value(QLatin1String("about")).toObject().value(QLatin1String("seed")).toString() == u"11",
                 "the seed is in the report");
        QFile file(trace);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(trace));
        QStringList traced;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QJsonObject record = QJsonDocument::fromJson(line).object();
            if (record.value(QLatin1String("kind")).toString() == u"call")
                traced << record.value(QLatin1String("op")).toString();
        }
        QCOMPARE(traced.size(), calls.size());
        QCOMPARE(traced.last(), lastCall.section(QLatin1Char('('), 0, 0));
        // The trace runs again as recorded, the fault's answer included.
        const CheckRun replay = runCheck({QStringLiteral("--replay"), trace});
        QCOMPARE(replay.exitStatus, 0);
        QVERIFY2(replay.table.contains(QStringLiteral("%1 calls replayed as recorded").arg(calls.size())),
                 qPrintable(replay.table));
    }

    // The same seed gives the same campaign on any number of jobs, and its shards are slices of
    // it: the shard holding the failing sequence finds the same one and shrinks it alike.
    void aCampaignIsTheSameOnAnyJobsAndShards()
    {
        const QStringList plugin{QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.SwitchLostOnResume"),
                                 QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)};
        const auto campaign = [&](const QStringList &how) {
            return runCheck(QStringList{QStringLiteral("--explore"), QStringLiteral("--seed"), QStringLiteral("7"),
                                        QStringLiteral("--sequences"), QStringLiteral("200")} + how + plugin);
        };
        const CheckRun three = campaign({QStringLiteral("--jobs"), QStringLiteral("3")});
        const CheckRun one = campaign({QStringLiteral("--jobs"), QStringLiteral("1")});
        const int failing = failingSequence(three);
        QVERIFY2(failing >= 0, qPrintable(three.notes.value(QStringLiteral("explore"))));
        QCOMPARE(failingSequence(one), failing);
        QCOMPARE(shortestSequence(one), shortestSequence(three));
        const QString holding = QStringLiteral("%1/2").arg(failing % 2 + 1);
        const CheckRun shard = campaign({QStringLiteral("--shard"), holding, QStringLiteral("--jobs"), QStringLiteral("2")});
        QCOMPARE(failingSequence(shard), failing);
        QCOMPARE(shortestSequence(shard), shortestSequence(one));
        const CheckRun other = campaign({QStringLiteral("--shard"), QStringLiteral("%1/2").arg(2 - failing % 2)});
        QVERIFY2(failingSequence(other) != failing, qPrintable(other.notes.value(QStringLiteral("explore"))));
        QVERIFY2(other.notes.value(QStringLiteral("explore")).contains(QLatin1String("shard ")),
                 qPrintable(other.notes.value(QStringLiteral("explore"))));
    }

    // The example prints the name of each call it gets on its standard error: the report gives it
    // to the case during which it was written.
    void theControllersOutputGoesWithItsCase()
    {
        const CheckRun run = runCheck({QStringLiteral(KALEIDON_EXAMPLE_PLUGIN)});
        QVERIFY2(run.errors.value(QStringLiteral("reads")).contains(QLatin1String("RomPath\n")),
                 qPrintable(run.errors.value(QStringLiteral("reads"))));
        QVERIFY(!run.errors.value(QStringLiteral("reads")).contains(QLatin1String("StartEmulation")));
        QVERIFY(run.errors.value(QStringLiteral("games")).contains(QLatin1String("StartEmulation\n")));
    }

    // A host that loses an event on the way fails the events case: what arrived is held against
    // what the host numbered and sent.
    void aLostEventFailsTheEventsCase()
    {
        const CheckRun run = runCheck({QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.None"),
                                       QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)},
                                      {QStringLiteral("KALEIDON_CONTROLLER_HOST=" KALEIDON_LOSSY_HOST)});
        QCOMPARE(failedCases(run), QStringList{QStringLiteral("events")});
        QVERIFY2(run.findings.value(QStringLiteral("events")).contains(QLatin1String("1 event(s) lost before ")),
                 qPrintable(run.findings.value(QStringLiteral("events"))));
        QVERIFY2(run.findings.value(QStringLiteral("events")).contains(QLatin1String("the host's event 5")),
                 qPrintable(run.findings.value(QStringLiteral("events"))));
        QCOMPARE(run.exitStatus, 1);
    }

    // The settings check writes extremes into the controller's own settings, which the
    // simulator keeps in a file: they must all be put back.
    void simulatorSettingsArePutBack()
    {
        const CheckRun run = runCheck({});
        QCOMPARE(run.verdicts.value(QStringLiteral("settings")), QStringLiteral("pass"));
        QSettings kept(run.home->filePath(QStringLiteral("config/kaleidon-simulator/settings.ini")), QSettings::IniFormat);
        QStringList values;
        for (const char *key : {"display/borderX", "display/borderY", "display/windowX", "display/windowY",
                                "display/titleShown", "display/dmdOnly", "display/doubleSized", "machine/keyboardEnabled"})
            values << QString::fromLatin1(key) + QLatin1Char('=') + kept.value(QLatin1String(key)).toString();
        QCOMPARE(values, QStringList({"display/borderX=6", "display/borderY=6", "display/windowX=420",
                                      "display/windowY=60", "display/titleShown=true", "display/dmdOnly=false",
                                      "display/doubleSized=false", "machine/keyboardEnabled=false"}));
    }

    // Each option changes the run as it says, on the fault-free plugin and the slow one.
    void optionsShapeTheRun_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<QString>("caseName");
        QTest::addColumn<QString>("verdict");
        QTest::addColumn<QString>("note");  // among its notes or its findings
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("a wider time bound") << "SlowCall" << QStringList{QStringLiteral("--slow-ms"), QStringLiteral("1000")}
                                            << "timing" << "pass" << "bound 1000 ms" << 0;
        QTest::newRow("the dialogs opened") << "None" << QStringList{QStringLiteral("--dialogs")} << "dialogs" << "pass" << "" << 0;
        QTest::newRow("the first game only") << "None" << QStringList{QStringLiteral("--games"), QStringLiteral("1")}
                                             << "games" << "pass" << "1 of 1 games started" << 0;
        QTest::newRow("no start accepted")
            << "NeverStarts" << QStringList{QStringLiteral("--allow-no-start")} << "games" << "pass"
            << "no game started, accepted with --allow-no-start; not checked: running a game" << 0;
        QTest::newRow("the controller's setup handed in")
            << "NeverStarts" << QStringList{QStringLiteral("--env"), QStringLiteral("RULE_BREAKING_ROM_PATH=/tmp/roms")}
            << "games" << "pass" << "2 of 2 games started" << 0;
        QTest::newRow("a required case skipped")
            << "None" << QStringList{QStringLiteral("--require"), QStringLiteral("games,dialogs")} << "dialogs" << "fail"
            << "it was skipped: the dialogs wait for a person" << 1;
        QTest::newRow("every case required, none started")
            << "NoGames" << QStringList{QStringLiteral("--allow-no-start"), QStringLiteral("--require"), QStringLiteral("all")}
            << "stop" << "fail" << "it was skipped: no game started" << 1;
    }

    void optionsShapeTheRun()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, options);
        QFETCH(QString, caseName);
        QFETCH(QString, verdict);
        QFETCH(QString, note);
        QFETCH(int, exitStatus);
        const CheckRun run = runCheck(options + QStringList{QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.") + fault,
                                                            QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)});
        QCOMPARE(run.verdicts.value(caseName), verdict);
        const QString said = run.notes.value(caseName) + QLatin1Char('\n') + run.findings.value(caseName);
        QVERIFY2(said.contains(note), qPrintable(said));
        QCOMPARE(run.exitStatus, exitStatus);
    }

    void unloadablePluginExitsWithTwo_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("says");
        QTest::newRow("unresolved symbol")
            << QStringList{QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Broken"), QStringLiteral(KALEIDON_BROKEN_PLUGIN)}
            << "undefined symbol: kaleidon_symbol_nobody_defines";
        QTest::newRow("not a library")
            << QStringList{QStringLiteral(KALEIDON_NOT_A_PLUGIN)}
            << "libnot-a-plugin.so is not a controller plugin that serves \"Kaleidon.Controller\". ";
        QTest::newRow("no such file")
            << QStringList{QStringLiteral("/nonexistent/libnothing.so")}
            << "The file /nonexistent/libnothing.so is not a controller plugin that serves \"Kaleidon.Controller\". "
               "There is no such file.";
        // Files that are no library file at all: each is named for what it is, and none is waited on.
        const QString odd = oddFiles_.path();
        QDir(odd).mkdir(QStringLiteral("libfolder.so"));
        QFile::link(odd + QStringLiteral("/libloop-b.so"), odd + QStringLiteral("/libloop-a.so"));
        QFile::link(odd + QStringLiteral("/libloop-a.so"), odd + QStringLiteral("/libloop-b.so"));
        QFile::link(QStringLiteral("/nonexistent/libgone.so"), odd + QStringLiteral("/libdangling.so"));
        ::mkfifo(QFile::encodeName(odd + QStringLiteral("/libpipe.so")).constData(), 0644);
        QTest::newRow("a folder") << QStringList{odd + QStringLiteral("/libfolder.so")}
                                  << "libfolder.so is not a controller plugin that serves \"Kaleidon.Controller\". "
                                     "It is a folder, not a library file.";
        QTest::newRow("a loop of links") << QStringList{odd + QStringLiteral("/libloop-a.so")}
                                         << "It is a symbolic link in a loop of links that leads to no file.";
        QTest::newRow("a link to nothing") << QStringList{odd + QStringLiteral("/libdangling.so")}
                                           << "It is a symbolic link to /nonexistent/libgone.so, which leads to no file.";
        QTest::newRow("a named pipe") << QStringList{odd + QStringLiteral("/libpipe.so")}
                                      << "It is no regular file (a named pipe, a socket or a device).";
        QTest::newRow("a device without end") << QStringList{QStringLiteral("/dev/zero")}
                                              << "It is no regular file (a named pipe, a socket or a device).";
        QTest::newRow("identifier not served")
            << QStringList{QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)}
            << "is not a controller plugin that serves \"Kaleidon.Controller\".";
        QTest::newRow("crash while created")
            << QStringList{QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Fault.CrashInCreate"),
                           QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN)}
            << "The controller stopped during the controller's creation: signal 6 (Aborted)";
        QTest::newRow("no plugin for the identifier")
            << QStringList{QStringLiteral("--program-id"), QStringLiteral("Kaleidon.Nobody")}
            << "No controller plugin serves \"Kaleidon.Nobody\"";
    }

    void unloadablePluginExitsWithTwo()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, says);
        const CheckRun run = runCheck(arguments);
        QCOMPARE(run.exitStatus, 2);
        QVERIFY2(run.table.contains(says), qPrintable(run.table));
        QVERIFY2(run.json.value(QLatin1String("loadFailure")).toString().contains(says), qPrintable(run.table));
        QCOMPARE(run.junitCases, QStringList{QStringLiteral("load:error")});
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitStatus");
        QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0;
        QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0;
        QTest::newRow("games below one") << QStringList{QStringLiteral("--games"), QStringLiteral("0")} << 2;
        QTest::newRow("slow bound not a number") << QStringList{QStringLiteral("--slow-ms"), QStringLiteral("fast")} << 2;
        QTest::newRow("time limit below one") << QStringList{QStringLiteral("--timeout"), QStringLiteral("0")} << 2;
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--frobnicate")} << 2;
        QTest::newRow("two plugin files") << QStringList{QStringLiteral("a.so"), QStringLiteral("b.so")} << 2;
        QTest::newRow("an unknown case required") << QStringList{QStringLiteral("--require"), QStringLiteral("gamez")} << 2;
        QTest::newRow("a setting without a value") << QStringList{QStringLiteral("--env"), QStringLiteral("ROMS")} << 2;
        QTest::newRow("a shard beyond the count") << QStringList{QStringLiteral("--shard"), QStringLiteral("3/2")} << 2;
        QTest::newRow("no steps") << QStringList{QStringLiteral("--steps"), QStringLiteral("0")} << 2;
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitStatus);
        QProcess check;
        check.start(QStringLiteral(KALEIDON_CHECK_EXECUTABLE), arguments);
        QVERIFY(check.waitForFinished(30000));
        QCOMPARE(check.exitCode(), exitStatus);
        const QString out = QString::fromUtf8(check.readAllStandardOutput() + check.readAllStandardError());
        if (arguments.first() == u"--help") {
            for (const char *option : {"--program-id", "--games", "--slow-ms", "--timeout", "--dialogs", "--allow-no-start",
                                       "--require", "--env", "--explore", "--seed", "--sequences", "--steps", "--explore-seconds",
                                       "--jobs", "--shard", "--explore-trace", "--junit", "--json", "PLUGIN_FILE"})
                QVERIFY2(out.contains(QLatin1String(option)), option);
            QVERIFY(!out.contains(QLatin1String("run-group")));
        }
        if (arguments.first() == u"--version")
            QCOMPARE(out.trimmed(), QStringLiteral("kaleidon-check " KALEIDON_VERSION));
    }

private:
    const QTemporaryDir oddFiles_;  // files in a plugin's place that are no library file
};

QTEST_GUILESS_MAIN(TestCheck)
#include "test_check.moc"
