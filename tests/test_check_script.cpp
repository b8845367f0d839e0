// SPDX-License-Identifier: MIT
// kaleidon-check --script as its users run it, with no window system, on the simulator's
// deterministic identifier: the example plays as its golden file says; an edited script, and a
// controller whose coil 3 no longer fires, fail at the step that changed and name the coils;
// steps recorded with no quiet between them, and a restart after a crash, play as recorded;
// rebaselines and expected failures; several scripts in one JUnit report; scripts it refuses.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Outcome of one run: the exit status and whatever it printed on standard output. A
// default-constructed value is what runCheck returns when the program could not be run to its end,
// so a test sees a failed status check rather than a stale result.
struct ScriptCheck
{
    // Stays -1 on a timeout, a failed start or a crash. The tests expect only 0, 1 or 2, so -1
    // can't pass for a verdict.
    int exitStatus = -1;
    // Standard output alone, since standard error is forwarded to the test's own. The tests search
    // it for messages and print it when a check fails.
    QString table;
};

// Runs kaleidon-check in dir, as a CI job does: no display, no platform chosen; environment
// (NAME=VALUE) added.
ScriptCheck runCheck(const QTemporaryDir &dir, const QStringList &arguments, const QStringList &added = {})
{
    QProcess check;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Everything else is inherited from the caller, the locale included, unless a test overrides
    // it through added.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QT_PLUGIN_PATH"})
        environment.remove(QString::fromLatin1(name));
    // Both directories lie inside the test's temporary one, so settings or data looked up through
    // the XDG variables neither come from the user's account nor end up there.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("data")));
    // The split is at the first equals sign only: section(1) keeps the rest whole, so a value or
    // path that itself holds an equals sign arrives intact. It runs after the removals above, so a
    // test may set one of those names again.
    for (const QString &setting : added)
        environment.insert(setting.section(u'=', 0, 0), setting.section(u'=', 1));
    check.setProcessEnvironment(environment);
    // Lets the tests pass bare names such as session.jsonl or report.xml, and keeps the temporary
    // path out of the messages they compare.
    check.setWorkingDirectory(dir.path());
    check.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    check.start(QStringLiteral(KALEIDON_CHECK_EXECUTABLE), arguments);
    // False after three minutes, and also when the program never started. The second wait reaps
    // the killed process before its QProcess is destroyed; any output so far is dropped.
    if (!check.waitForFinished(180000)) {
        check.kill();
        check.waitForFinished();
        return {};
    }
    // exitCode() means something only after a normal exit, so a crash of the program itself is
    // mapped to -1.
    return {check.exitStatus() == QProcess::NormalExit ? check.exitCode() : -1,
            QString::fromUtf8(check.readAllStandardOutput())};
}

// A missing file reads as empty, just as an empty one does. rebaselineAndExpectedFailures relies
// on this to check that no golden file was written.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The QFile is closed, and so flushed, when this returns, so a run started afterwards reads the
// full contents. QVERIFY2 records the failure but returns from this helper only, not from the test
// that called it.
void writeFile(const QString &path, const QByteArray &contents)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    file.write(contents);
}

// A short session on Comet Run: Up's switch 7 fires coil 3, Down's switch 6 coil 2.
const QByteArray shortScript =
    "{\"kaleidonScript\":1,\"programId\":\"Kaleidon.Simulator.Deterministic\",\"game\":\"Comet Run\",\"ignoreSolenoids\":[17,18,19,20],\"settleMs\":300}\n"
    "{\"do\":\"start\"}\n"
    "{\"do\":\"switch\",\"number\":7,\"closed\":true}\n"
    "{\"do\":\"switch\",\"number\":6,\"closed\":true}\n"
    "{\"do\":\"stop\"}\n";

// What shortScript yields when nothing is wrong. Its exact bytes matter: rebaselined files are
// compared with it, and wrongGolden and several rows edit it by text replacement. Step N stands on
// line N+1, after the header.
const QByteArray shortGolden = "{\"kaleidonGolden\":1}\n"
    "{\"step\":1,\"did\":\"start\",\"saw\":[\"State 1\"]}\n"
    "{\"step\":2,\"did\":\"switch 7 closed\",\"saw\":[\"Solenoid 3 is on\",\"Solenoid 3 is off\"]}\n"
    "{\"step\":3,\"did\":\"switch 6 closed\",\"saw\":[\"Solenoid 2 is on\",\"Solenoid 2 is off\"]}\n"
    "{\"step\":4,\"did\":\"stop\",\"saw\":[\"State 0\"]}\n";

// The golden file as a controller that wires switch 7 to coil 4 would have it.
QByteArray wrongGolden(const QByteArray &mark = {})
{
    // Works on a copy. The pattern occurs in step 2 alone, so the other three steps still match a
    // correct run. The mark lands between the closing bracket of "saw" and the closing brace of
    // the step; left empty, it adds nothing.
    QByteArray golden = shortGolden;
    golden.replace("\"saw\":[\"Solenoid 3 is on\",\"Solenoid 3 is off\"]}",
                   "\"saw\":[\"Solenoid 4 is on\",\"Solenoid 4 is off\"]" + mark + "}");
    return golden;
}

// Begins with a comma because it is inserted as a further member after "saw" in a step's object.
const QByteArray expectedFailureMark = ",\"expectedFailure\":\"coil 4 is the one the real machine fires\"";

}  // namespace

// Qt Test runs each private slot, once per row where a slot of the same name ending in _data
// supplies rows. Every test makes its own temporary directory, so no golden file or report carries
// over. The exit statuses checked throughout are 0 for a run as expected, 1 for a step whose
// verdict is a failure, and 2 for input that is refused.
class TestCheckScript : public QObject
{
    Q_OBJECT

private slots:
    void exampleMatchesItsGoldenFile()
    {
        QTemporaryDir dir;
        const ScriptCheck run = runCheck(dir, {QStringLiteral("--script"), QStringLiteral(KALEIDON_EXAMPLE_SCRIPT)});
        QVERIFY2(run.exitStatus == 0, qPrintable(run.table));
        // The exit status isn't enough here: a script without a golden file also ends with 0. The
        // count shows that the steps were really compared, and must be updated when the example
        // gains or loses a step.
        QVERIFY2(run.table.contains(QStringLiteral("17 steps: 17 passed, 0 failed")), qPrintable(run.table));
    }

    // Empty cells switch things off: no "from" leaves the script unedited, no "plugin" adds no
    // argument, and no "note" skips that check.
    void changeIsNamedAtItsStep_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("plugin");
        QTest::addColumn<QString>("difference");
        QTest::addColumn<QString>("note");
        // The golden file still records switch 6, so step 3 differs both in what was done and in
        // what was seen. The note column checks that the first is reported as well.
        QTest::newRow("a switch changed in the script")
            << QByteArray("\"number\":6,") << QByteArray("\"number\":12,") << QString()
            << "step 3 (switch 12 closed): expected Solenoid 2 is on, Solenoid 2 is off; got Solenoid 10 is on, "
               "Solenoid 10 is off"
            << "the golden file's step 3 was \"switch 6 closed\"";
        // Script and golden file agree here; only the controller differs. The fault shows as an
        // empty observation at step 2, while coil 2 at step 3 still fires.
        QTest::newRow("a controller whose coil 3 no longer fires")
            << QByteArray() << QByteArray() << QStringLiteral(KALEIDON_COIL_FAULT_PLUGIN)
            << "step 2 (switch 7 closed): expected Solenoid 3 is on, Solenoid 3 is off; got nothing" << QString();
    }

    void changeIsNamedAtItsStep()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, plugin);
        QFETCH(QString, difference);
        QFETCH(QString, note);
        QTemporaryDir dir;
        QByteArray script = shortScript;
        if (!from.isEmpty())
            script.replace(from, to);
        writeFile(dir.filePath(QStringLiteral("session.jsonl")), script);
        writeFile(dir.filePath(QStringLiteral("session.golden.jsonl")), shortGolden);
        QStringList arguments{QStringLiteral("--script"), QStringLiteral("session.jsonl")};
        if (!plugin.isEmpty())
            arguments << plugin;
        const ScriptCheck run = runCheck(dir, arguments);
        QCOMPARE(run.exitStatus, 1);
        QVERIFY2(run.table.contains(QStringLiteral("first difference: ") + difference), qPrintable(run.table));
        // One change must cost one step: the steps after the difference are still played and
        // compared, and still pass.
        QVERIFY2(run.table.contains(QStringLiteral("3 passed, 1 failed")), qPrintable(run.table));
        if (!note.isEmpty())
            QVERIFY2(run.table.contains(note), qPrintable(run.table));
    }

    void playsAsRecorded_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QByteArray>("golden");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<bool>("german");  // run in German, with the C library's messages in German
        // A quick click: the coil fires after the release, so both steps' events count with the release.
        QTest::newRow("a press released before the controller went quiet")
            << QByteArray(shortScript).replace("\"number\":7,\"closed\":true}",
                                               "\"number\":7,\"closed\":true,\"nextAfterMs\":5}\n"
                                               "{\"do\":\"switch\",\"number\":7,\"closed\":false}")
            << QByteArray("{\"kaleidonGolden\":1}\n"
                          "{\"step\":1,\"did\":\"start\",\"saw\":[\"State 1\"]}\n"
                          "{\"step\":2,\"did\":\"switch 7 closed\",\"saw\":[]}\n"
                          "{\"step\":3,\"did\":\"switch 7 opened\",\"saw\":[\"Solenoid 3 is on\",\"Solenoid 3 is off\"]}\n"
                          "{\"step\":4,\"did\":\"switch 6 closed\",\"saw\":[\"Solenoid 2 is on\",\"Solenoid 2 is off\"]}\n"
                          "{\"step\":5,\"did\":\"stop\",\"saw\":[\"State 0\"]}\n")
            << QStringList() << false;
        // The crash is as recorded; the restart gives a fresh controller, whose switch reads open.
        // Recorded on a machine in English, played on one in German too: the crash reads the same.
        const QStringList crashingSwitch{QStringLiteral("--env"), QStringLiteral("KALEIDON_FAULT=SetSwitch:abort"),
                                         QStringLiteral(KALEIDON_FAULTY_PLUGIN)};
        // Both rows share one golden text, so a signal name translated by the C library would make
        // the German one fail. Step 1 loses the controller, step 2 is reported as not run, step 3
        // restarts, and step 4 reads 0 although step 1 had closed the switch.
        for (const bool german : {false, true})
            QTest::addRow("a crash, then the user's restart%s", german ? ", in another language" : "")
                << QByteArray("{\"kaleidonScript\":1}\n"
                              "{\"do\":\"switch\",\"number\":7,\"closed\":true}\n"
                              "{\"do\":\"readSwitch\",\"number\":7}\n"
                              "{\"do\":\"restart\"}\n"
                              "{\"do\":\"readSwitch\",\"number\":7}\n")
                << QByteArray("{\"kaleidonGolden\":1}\n"
                              "{\"step\":1,\"did\":\"switch 7 closed\",\"saw\":[\"SetSwitch(7, 1) failed with code 1263796226: "
                              "The controller stopped during SetSwitch: signal 6 (Aborted)\"]}\n"
                              "{\"step\":2,\"did\":\"read switch 7\",\"saw\":[\"not run: the controller was lost at step 1 "
                              "(switch 7 closed): The controller stopped during SetSwitch: signal 6 (Aborted)\"]}\n"
                              "{\"step\":3,\"did\":\"restart the controller\",\"saw\":[]}\n"
                              "{\"step\":4,\"did\":\"read switch 7\",\"saw\":[\"GetSwitch(7) = 0\"]}\n")
                << crashingSwitch << german;
    }

    void playsAsRecorded()
    {
        QFETCH(QByteArray, script);
        QFETCH(QByteArray, golden);
        QFETCH(QStringList, extra);
        QFETCH(bool, german);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("session.jsonl")), script);
        writeFile(dir.filePath(QStringLiteral("session.golden.jsonl")), golden);
        QStringList environment;
        if (german) {
            // Made where a user without root makes one; the messages come from the C library's own.
            const QString locales = dir.filePath(QStringLiteral("locales"));
            QDir().mkpath(locales);
            // The slash in the output name makes localedef write to that directory instead of the
            // system's locale archive. The machine needs localedef and the de_DE source; without
            // them the row fails rather than being skipped.
            QVERIFY(QProcess::execute(QStringLiteral("localedef"), {QStringLiteral("-i"), QStringLiteral("de_DE"),
                QStringLiteral("-f"), QStringLiteral("UTF-8"), locales + QStringLiteral("/de_DE.UTF-8")}) == 0);
            // LOCPATH points the C library at the locale just built, and LC_ALL outranks any LANG
            // or LC_ setting inherited from the caller.
            environment << QStringLiteral("LOCPATH=") + locales << QStringLiteral("LC_ALL=de_DE.UTF-8");
        }
        const ScriptCheck run = runCheck(dir, QStringList{QStringLiteral("--script"), QStringLiteral("session.jsonl")} + extra,
                                         environment);
        // One line per step plus the header, each ended by a newline: the quick-click golden has 6
        // newlines, hence 5 steps. A golden text without its last newline would be counted one
        // short.
        const int steps = int(golden.count('\n')) - 1;
        QVERIFY2(run.exitStatus == 0, qPrintable(run.table));
        // arg() fills every %1 at once, so the total and the passed count must be the same number.
        QVERIFY2(run.table.contains(QStringLiteral("%1 steps: %1 passed, 0 failed").arg(steps)), qPrintable(run.table));
    }

    void rebaselineAndExpectedFailures_data()
    {
        QTest::addColumn<QByteArray>("golden");  // empty: none
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<int>("exitStatus");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QByteArray>("goldenAfter");  // empty: none
        const QStringList none;
        const QStringList missing{QStringLiteral("--rebaseline-missing")};
        const QStringList all{QStringLiteral("--rebaseline")};
        QTest::newRow("no golden file: recorded, nothing written")
            << QByteArray() << none << 0 << "4 steps recorded; no golden file" << QByteArray();
        // The file written must equal shortGolden byte for byte, so this row also pins the order
        // of members and the line endings of the golden format.
        QTest::newRow("no golden file, rebaseline missing: written")
            << QByteArray() << missing << 0 << "wrote session.golden.jsonl from this run" << shortGolden;
        // An existing file counts as not missing even when it differs, so it is left alone and the
        // difference still fails the run.
        QTest::newRow("a differing golden file, rebaseline missing: kept")
            << wrongGolden() << missing << 1 << "FAIL: step 2 (switch 7 closed): expected Solenoid 4 is on"
            << wrongGolden();
        // Rewriting the file doesn't excuse the run that found the difference: the status is still
        // 1.
        QTest::newRow("a differing golden file, rebaseline: rewritten")
            << wrongGolden() << all << 1 << "wrote session.golden.jsonl from this run" << shortGolden;
        QTest::newRow("a difference expected: passes")
            << wrongGolden(expectedFailureMark) << none << 0
            << "expected failure: step 2 (switch 7 closed): expected Solenoid 4 is on, Solenoid 4 is off; got "
               "Solenoid 3 is on, Solenoid 3 is off"
            << wrongGolden(expectedFailureMark);
        // The pattern matches the ends of steps 2 and 3, so both carry the mark and both pass
        // against it; the text looked for names the first. Steps 1 and 4 end in a state and stay
        // unmarked.
        QTest::newRow("an expected failure that passes: fails")
            << QByteArray(shortGolden).replace("off\"]}", "off\"]" + expectedFailureMark + "}") << none << 1
            << "UNEXPECTED PASS: step 2 (switch 7 closed)"
            << QByteArray(shortGolden).replace("off\"]}", "off\"]" + expectedFailureMark + "}");
        // Even a full rebaseline must leave a marked step alone. Taking over coil 3 from this run
        // would erase the expectation that the mark documents.
        QTest::newRow("a rebaseline keeps what an expected failure expects")
            << wrongGolden(expectedFailureMark) << all << 0 << "1 expected failures"
            << wrongGolden(expectedFailureMark);
    }

    void rebaselineAndExpectedFailures()
    {
        QFETCH(QByteArray, golden);
        QFETCH(QStringList, options);
        QFETCH(int, exitStatus);
        QFETCH(QString, said);
        QFETCH(QByteArray, goldenAfter);
        QTemporaryDir dir;
        const QString goldenFile = dir.filePath(QStringLiteral("session.golden.jsonl"));
        writeFile(dir.filePath(QStringLiteral("session.jsonl")), shortScript);
        if (!golden.isEmpty())
            writeFile(goldenFile, golden);
        const ScriptCheck run = runCheck(dir, QStringList{QStringLiteral("--script"), QStringLiteral("session.jsonl")} + options);
        QVERIFY2(run.exitStatus == exitStatus, qPrintable(run.table));
        QVERIFY2(run.table.contains(said), qPrintable(run.table));
        // Checked after every row, also those that write nothing: an empty goldenAfter matches a
        // file that doesn't exist.
        QCOMPARE(QString::fromUtf8(readFile(goldenFile)), QString::fromUtf8(goldenAfter));
    }

    void severalScriptsMakeOneReport()
    {
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("good.jsonl")), shortScript);
        writeFile(dir.filePath(QStringLiteral("good.golden.jsonl")), shortGolden);
        writeFile(dir.filePath(QStringLiteral("bad.jsonl")), shortScript);
        writeFile(dir.filePath(QStringLiteral("bad.golden.jsonl")), wrongGolden());
        // The scripts differ only in their golden files, so the single failure in the report must
        // come from bad.golden.jsonl. One failing script is enough for status 1.
        const ScriptCheck run = runCheck(dir, {QStringLiteral("--junit"), QStringLiteral("report.xml"),
                                               QStringLiteral("--script"), QStringLiteral("good.jsonl"),
                                               QStringLiteral("--script"), QStringLiteral("bad.jsonl")});
        QVERIFY2(run.exitStatus == 1, qPrintable(run.table));
        QVERIFY2(run.table.contains(QStringLiteral("1 of 2 scripts as expected")), qPrintable(run.table));
        // Read by Python's XML parser, which fails on anything malformed: suite, case and verdict.
        QProcess python;
        // Prints one line per test case, such as good.jsonl|step 4 (stop)|pass. The comparison
        // with None is needed because an element without children counts as false in Python.
        python.start(QStringLiteral("python3"),
                     {QStringLiteral("-c"),
                      QStringLiteral("import sys, xml.etree.ElementTree as ET\n"
                                     "for suite in ET.parse(sys.argv[1]).getroot().iter('testsuite'):\n"
                                     "    for case in suite.iter('testcase'):\n"
                                     "        print(suite.get('name'), case.get('name'), 'fail' if case.find('failure') "
                                     "is not None else 'pass', sep='|')\n"),
                      dir.filePath(QStringLiteral("report.xml"))});
        QVERIFY(python.waitForFinished(30000));
        // The order is checked too: suites as given on the command line, cases in step order. A
        // parse error leaves standard output empty, so it fails here.
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList({"good.jsonl|step 1 (start)|pass", "good.jsonl|step 2 (switch 7 closed)|pass",
                              "good.jsonl|step 3 (switch 6 closed)|pass", "good.jsonl|step 4 (stop)|pass",
                              "bad.jsonl|step 1 (start)|pass", "bad.jsonl|step 2 (switch 7 closed)|fail",
                              "bad.jsonl|step 3 (switch 6 closed)|pass", "bad.jsonl|step 4 (stop)|pass"}));
    }

    void refusesWhatItCannotRun_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("said");
        QTest::addColumn<QByteArray>("golden");  // empty: none
        QTest::newRow("an unknown step")
            << QByteArray(shortScript).replace("{\"do\":\"stop\"}", "{\"do\":\"jump\"}") << QStringList()
            << "session.jsonl: line 5: unknown step \"jump\"" << QByteArray();
        QTest::newRow("a switch without its state")
            << QByteArray(shortScript).replace("\"closed\":true", "\"closed\":1") << QStringList()
            << "line 3: \"closed\" must be true or false" << QByteArray();
        QTest::newRow("a newer format")
            << QByteArray(shortScript).replace("\"kaleidonScript\":1", "\"kaleidonScript\":2") << QStringList()
            << "line 1: script format 2 is newer than this program's, 1" << QByteArray();
        QTest::newRow("a next step due before the step began")
            << QByteArray(shortScript).replace("{\"do\":\"stop\"}", "{\"do\":\"stop\",\"nextAfterMs\":-1}") << QStringList()
            << "line 5: \"nextAfterMs\" must be a whole number from 0 to 600000" << QByteArray();
        // The script itself is valid here. A golden file that can't be read refuses the run with 2
        // instead of counting as a difference or as missing.
        QTest::newRow("a golden file of a newer format")
            << shortScript << QStringList() << "session.golden.jsonl: line 1: golden file format 2 is newer than this program's, 1"
            << QByteArray(shortGolden).replace("\"kaleidonGolden\":1", "\"kaleidonGolden\":2");
        QTest::newRow("no header")
            << QByteArray("{\"do\":\"start\"}") << QStringList()
            << "line 1: the first line is no script header" << QByteArray();
        // The script's own programId names a controller that exists, so this row passes only if
        // the option takes precedence over it.
        QTest::newRow("a plugin that serves no such identifier")
            << shortScript << QStringList{QStringLiteral("--program-id"), QStringLiteral("No.Such.Controller")}
            << "no controller could be created" << QByteArray();
    }

    void refusesWhatItCannotRun()
    {
        QFETCH(QByteArray, script);
        QFETCH(QStringList, extra);
        QFETCH(QString, said);
        QFETCH(QByteArray, golden);
        QTemporaryDir dir;
        writeFile(dir.filePath(QStringLiteral("session.jsonl")), script);
        if (!golden.isEmpty())
            writeFile(dir.filePath(QStringLiteral("session.golden.jsonl")), golden);
        const ScriptCheck run = runCheck(dir, QStringList{QStringLiteral("--script"), QStringLiteral("session.jsonl")} + extra);
        // Status 2 keeps a refusal apart from a script that was played and differed, which gives
        // 1.
        QVERIFY2(run.exitStatus == 2, qPrintable(run.table));
        QVERIFY2(run.table.contains(said), qPrintable(run.table));
    }
};

QTEST_GUILESS_MAIN(TestCheckScript)
#include "test_check_script.moc"
