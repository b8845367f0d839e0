// SPDX-License-Identifier: MIT
// The real program's command line: --help and --version, and --trace, which writes its header and
// exactly the calls of a short run, each before it runs and once it ended, in both modes, keeps
// the call that crashed, and is not inherited by the controller host; and no controller host
// outlives a killed bench.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The path is fixed when the test is built, so the tests run that program whatever PATH holds.
const QString bench = QStringLiteral(KALEIDON_TEST_EXECUTABLE);

// The order counts: the short-run test matches the trace against this list by position, and also
// reads three lines by fixed index (9, 10 and 23). A call added or moved here shifts those
// indexes.
const QStringList startUpCalls{
    u"KeyboardEnabled"_qs, u"DmdOnly"_qs, u"TitleShown"_qs, u"DoubleSized"_qs, u"GameList"_qs,
    u"SetSelectedGame"_qs, u"RomPath"_qs, u"ConfigPath"_qs, u"NvramPath"_qs, u"SamplePath"_qs,
    u"ImagePath"_qs, u"BorderX"_qs, u"BorderY"_qs, u"WindowX"_qs, u"WindowY"_qs,
};

// The bench's environment: the faulty plugin (with no fault) in place of the simulator.
QProcessEnvironment benchEnvironment()
{
    // Based on the environment of the test run, so the display settings carry over. A
    // KALEIDON_FAULT set outside is dropped, or it would make the fault-free tests crash.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_PLUGIN_PATH"_qs, QStringLiteral(KALEIDON_FAULTY_PLUGIN_ROOT));
    environment.remove(u"KALEIDON_FAULT"_qs);
    return environment;
}

QProcessEnvironment withNoDisplay(QProcessEnvironment environment)
{
    // Both are removed, since Qt can reach a window system through either.
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    return environment;
}

// Lines that do not start with a brace are passed over, so traces can be picked out of other text
// on standard error. A line caught half-written fails to parse and becomes an empty object; having
// no kind, it is not counted by ofKind, which lets the tests poll a trace while it grows.
QList<QJsonObject> jsonLines(const QByteArray &text)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith('{'))
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

// A file that is not there yet gives an empty list, so polling may begin before the bench has
// created it.
QList<QJsonObject> traceIn(const QString &file)
{
    QFile trace(file);
    return trace.open(QIODevice::ReadOnly) ? jsonLines(trace.readAll()) : QList<QJsonObject>();
}

// Starts the bench with arguments, on a controller that crashes in GameList, in workingDir.
void startCrashingBench(QProcess &process, const QStringList &arguments, const QString &workingDir = {})
{
    QProcessEnvironment environment = benchEnvironment();
    // Set after benchEnvironment, which removes this variable.
    environment.insert(u"KALEIDON_FAULT"_qs, u"GameList:segfault"_qs);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workingDir);
    process.start(bench, arguments);
}

// Whether process pid holds a descriptor open on path.
bool holdsOpen(const QString &pid, const QString &path)
{
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(pid));
    // System is needed to list links whose target is no ordinary file, such as pipes and sockets.
    // A process that has gone has no such folder, which reads as holding nothing.
    for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        // /proc names the resolved path, so the given one is resolved as well; otherwise a link
        // somewhere in the temporary folder's path would hide a match.
        if (descriptor.symLinkTarget() == QFileInfo(path).canonicalFilePath())
            return true;
    }
    return false;
}

// Keeps the order of the trace, so last() on the result is the latest line of that kind.
QList<QJsonObject> ofKind(const QList<QJsonObject> &lines, const QString &kind)
{
    QList<QJsonObject> found;
    for (const QJsonObject &line : lines)
        if (line.value(u"kind").toString() == kind)
            found << line;
    return found;
}

// The kernel lists children under the thread that started them, so the lists of the process's
// threads are put together. Reading the main thread's alone would miss a host started from another
// one.
QStringList childrenOf(qint64 pid)
{
    QStringList children;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + u"/children"_qs));
        if (file.open(QIODevice::ReadOnly))
            children << QString::fromLatin1(file.readAll()).split(u' ', Qt::SkipEmptyParts);
    }
    return children;
}

// Gone, or a zombie nobody has reaped yet: either way it runs no more.
bool hasEnded(const QString &pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    // The state is the letter after the command name, which stands in parentheses and may itself
    // hold spaces or parentheses, hence the search from the end. In "12 (x) S 1" the last
    // parenthesis is at 5, so the letter is read at 7.
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

}  // namespace

// Each test starts the built bench as a process of its own and judges it from outside, by its exit
// status, its output, its trace file and what /proc says of it.
class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void aLogLineCountThatIsNoneIsRefused_data();
    void qtsOwnOptionsAreTakenBesideTheBenchs_data();
    void qtsOwnOptionsAreTakenBesideTheBenchs();
    void anOptionNeitherTakesIsRefusedWithNoDisplay_data();
    void anOptionNeitherTakesIsRefusedWithNoDisplay();
    void aLogLineCountThatIsNoneIsRefused();
    void theTraceOfAShortRunHoldsExactlyItsCalls_data();
    void theTraceOfAShortRunHoldsExactlyItsCalls();
    void theTraceOfACrashHoldsTheCrashingCall_data();
    void theTraceOfACrashHoldsTheCrashingCall();
    void theFirstHostsCrashHasItsCoreAndBacktrace();
};

void CommandLineTest::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("says");
    // What running in-process gives up is said beside the option.
    QTest::newRow("help") << "--help"
                          << QStringList{u"--in-process"_qs, u"--trace <file>"_qs, u"--log-lines <n>"_qs, u"--version"_qs,
                                         u"A crash, exit or hang of the controller then takes the bench with it."_qs};
    // The adjacent literals join into one, and the suffix on the last, empty piece makes the whole
    // a QString.
    QTest::newRow("version") << "--version" << QStringList{u"kaleidon-test " KALEIDON_VERSION ""_qs};
}

void CommandLineTest::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QStringList, says);
    QProcess process;
    process.setProcessEnvironment(withNoDisplay(benchEnvironment()));
    process.start(bench, {option});
    QVERIFY(process.waitForFinished(10000));
    // Checked before the code, because an exit code means nothing for a process that crashed.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The help wraps its lines: read as one line of words.
    const QString output = QString::fromUtf8(process.readAllStandardOutput()).simplified();
    for (const QString &text : says)
        QVERIFY2(output.contains(text), qPrintable(output));
}

void CommandLineTest::aLogLineCountThatIsNoneIsRefused_data()
{
    QTest::addColumn<QString>("count");
    QTest::newRow("zero") << "0";
    QTest::newRow("negative") << "-5";
    // One more than the highest count accepted. It still fits a 32-bit int, so parsing it as a
    // number is not enough to refuse it.
    QTest::newRow("more than a list counts") << "2147483647";
    QTest::newRow("not a number") << "many";
}

void CommandLineTest::aLogLineCountThatIsNoneIsRefused()
{
    QFETCH(QString, count);
    QProcess process;
    QProcessEnvironment environment = benchEnvironment();
    environment.remove(u"DISPLAY"_qs);  // refused before any window is needed
    process.setProcessEnvironment(environment);
    process.start(bench, {u"--log-lines"_qs, count});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    // The whole of standard error is compared, so a further warning from the bench or from Qt
    // fails the test too. The count is quoted as it was typed.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()),
             u"kaleidon-test: --log-lines takes a whole number of lines from 1 to 2147483646, not \""_qs + count
                 + u"\".\n"_qs);
}

void CommandLineTest::qtsOwnOptionsAreTakenBesideTheBenchs_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("a flag") << QStringList{u"-reverse"_qs};
    QTest::newRow("two dashes") << QStringList{u"--reverse"_qs};
    // Here the value is an argument of its own. A bench that did not know the option takes one
    // would be left with a stray "fusion".
    QTest::newRow("a value after a space") << QStringList{u"-style"_qs, u"fusion"_qs};
    // Mixes both forms, and the second value holds a space.
    QTest::newRow("a value after =") << QStringList{u"-style=fusion"_qs, u"-qwindowtitle"_qs, u"Bench two"_qs};
    QTest::newRow("the platform's own") << QStringList{u"-display"_qs, qEnvironmentVariable("DISPLAY"), u"-reverse"_qs};
}

// A Qt program takes Qt's own options; the bench reads its own past them, here --trace after them.
void CommandLineTest::qtsOwnOptionsAreTakenBesideTheBenchs()
{
    QFETCH(QStringList, options);
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"trace.jsonl"_qs);
    QProcess process;
    process.setProcessEnvironment(benchEnvironment());
    // In-process there is no controller host to look after when the bench is killed. The bench's
    // options come last, so the trace appears only if Qt's options before them were taken with the
    // right number of values.
    process.start(bench, options << u"--in-process"_qs << u"--trace"_qs << traceFile);
    QVERIFY(process.waitForStarted());
    // Also stops when the bench has ended, so a refused option fails at once instead of after 30
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(ofKind(traceIn(traceFile), u"outcome"_qs).size() == startUpCalls.size()
                                 || process.state() == QProcess::NotRunning,
                             30000);
    // Tells the two ways out of the wait apart, and shows the bench's own message if it ended.
    QVERIFY2(process.state() == QProcess::Running, process.readAllStandardError().constData());
    process.kill();
    QVERIFY(process.waitForFinished());
}

void CommandLineTest::anOptionNeitherTakesIsRefusedWithNoDisplay_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("says");
    // The bench must name its own unknown option and stay silent about Qt's options on either side
    // of it.
    QTest::newRow("unknown beside Qt's") << QStringList{u"-reverse"_qs, u"--bogus"_qs, u"-style"_qs, u"fusion"_qs}
                                         << "kaleidon-test: Unknown option 'bogus'.\n";
    QTest::newRow("a value missing after Qt's") << QStringList{u"-reverse"_qs, u"--trace"_qs}
                                                << "kaleidon-test: Missing value after '--trace'.\n";
}

// With no display to connect to, the expected message can come out only if the options are checked
// before the window system is needed; otherwise the complaint would be about the display.
void CommandLineTest::anOptionNeitherTakesIsRefusedWithNoDisplay()
{
    QFETCH(QStringList, options);
    QFETCH(QString, says);
    QProcess process;
    process.setProcessEnvironment(withNoDisplay(benchEnvironment()));
    process.start(bench, options);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), says);
}

void CommandLineTest::theTraceOfAShortRunHoldsExactlyItsCalls_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("toStandardError");
    QTest::newRow("isolated, to a file") << QStringList{} << false;
    QTest::newRow("in-process, to a file") << QStringList{u"--in-process"_qs} << false;
    QTest::newRow("isolated, to standard error") << QStringList{} << true;
}

// Waits for the start-up calls to end, looks at the bench's child processes while it still runs,
// kills it, and then checks the finished trace line by line.
void CommandLineTest::theTraceOfAShortRunHoldsExactlyItsCalls()
{
    QFETCH(QStringList, options);
    QFETCH(bool, toStandardError);
    const bool isolated = !options.contains(u"--in-process"_qs);
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"trace.jsonl"_qs);
    QProcess process;
    process.setProcessEnvironment(benchEnvironment());
    process.start(bench, options << u"--trace"_qs << (toStandardError ? u"-"_qs : traceFile));
    QVERIFY(process.waitForStarted());
    QByteArray standardError;
    const auto trace = [&] {
        // Reading takes the bytes out of QProcess, so they are gathered in standardError and
        // parsed again from the start on each call. The trace file, by contrast, can simply be
        // read afresh.
        standardError += process.readAllStandardError();
        if (toStandardError)
            return jsonLines(standardError);
        QFile file(traceFile);
        return file.open(QIODevice::ReadOnly) ? jsonLines(file.readAll()) : QList<QJsonObject>();
    };
    QTRY_COMPARE_WITH_TIMEOUT(ofKind(trace(), u"outcome"_qs).size(), startUpCalls.size(), 30000);
    QTest::qWait(300);  // a call after the last one of start-up would be a fault too
    // Taken while the bench is alive: once it is dead, its /proc entry no longer leads to the
    // host.
    const QStringList hosts = childrenOf(process.processId());
    QCOMPARE(hosts.size(), isolated ? 1 : 0);
    // The trace is the bench's: the host, and whatever the controller starts, never holds it.
    for (const QString &host : hosts)
        QVERIFY2(!holdsOpen(host, traceFile), "the controller host inherited the trace file");

    // The bench killed outright takes its controller host with it.
    ::kill(pid_t(process.processId()), SIGKILL);
    // Also reaps the bench, so what is left to check is whether the host went with it.
    QVERIFY(process.waitForFinished());
    for (const QString &host : hosts)
        QTRY_VERIFY2(hasEnded(host), "the controller host outlived the bench");

    // Read once more now that the bench has ended and can add nothing.
    const QList<QJsonObject> lines = trace();
    // value(0) gives an empty object for an empty trace, so a missing header fails the next
    // comparison instead of reading past the list.
    const QJsonObject header = lines.value(0);
    QCOMPARE(header.value(u"kind").toString(), u"header"_qs);
    QCOMPARE(header.value(u"format").toString(), u"kaleidon-trace"_qs);
    QCOMPARE(header.value(u"version").toInt(), 1);
    QCOMPARE(header.value(u"tool").toString(), u"kaleidon-test"_qs);
    QCOMPARE(header.value(u"tool_version").toString(), QStringLiteral(KALEIDON_VERSION));
    QCOMPARE(header.value(u"mode").toString(), isolated ? u"isolated"_qs : u"in-process"_qs);
    QCOMPARE(header.value(u"events").toString(), u"batched"_qs);
    QVERIFY(header.value(u"plugin").toString().endsWith(u"/kaleidon-controllers/libkaleidon_faulty_plugin.so"));
    // A SHA-256 digest is 32 bytes, 64 characters in hex.
    QCOMPARE(header.value(u"plugin_sha256").toString().size(), 64);

    QStringList lifecycle;
    for (const QJsonObject &line : ofKind(lines, u"lifecycle"_qs))
        lifecycle << line.value(u"what").toString();
    const QStringList expectedLifecycle = isolated ? QStringList{u"host-started"_qs, u"created"_qs}
                                                   : QStringList{u"created"_qs};
    QCOMPARE(lifecycle, expectedLifecycle);

    // After the lifecycle lines, each call's line and then its outcome's, numbered in order.
    const QList<QJsonObject> calls = lines.mid(1 + lifecycle.size());
    // Two lines for each of the 15 calls, 30 in all. Any other line after the lifecycle ones,
    // whatever its kind, makes the count wrong.
    QCOMPARE(calls.size(), 2 * startUpCalls.size());
    qint64 previousTime = -1;
    for (qsizetype i = 0; i < calls.size(); ++i) {
        const QJsonObject &line = calls.at(i);
        // The number equals the line's place in the trace with the header as 0. Isolated, the two
        // lifecycle lines are 1 and 2 and the first call is 1 + 2 + 0 = 3; in-process it is 2.
        QCOMPARE(line.value(u"seq").toInteger(), 1 + lifecycle.size() + i);
        QCOMPARE(line.value(u"kind").toString(), i % 2 == 0 ? u"call"_qs : u"outcome"_qs);
        QCOMPARE(line.value(u"op").toString(), startUpCalls.at(i / 2));
        QCOMPARE(line.value(u"thread").toString(), u"main"_qs);
        // Equal times are allowed, as two lines can fall within the same microsecond. Starting
        // from -1 lets the first be 0.
        QVERIFY(line.value(u"t_us").toInteger() >= previousTime);
        previousTime = line.value(u"t_us").toInteger();
        if (i % 2 == 1) {
            // An outcome points back to its call by number, and here that is the line directly
            // before it.
            QCOMPARE(line.value(u"call").toInteger(), calls.at(i - 1).value(u"seq").toInteger());
            QVERIFY(line.value(u"duration_us").toInteger() >= 0);
            QVERIFY(!line.contains(u"failure"));
        }
    }
    // The call at place n in startUpCalls has its line at 2n and its outcome at 2n + 1. GameList
    // is at 4, so its outcome is 9; SetSelectedGame is at 5, its call 10; BorderX is at 11, its
    // outcome 23. The names stay in the order given, unsorted.
    QCOMPARE(calls.at(9).value(u"result").toArray(), (QJsonArray{u"beta"_qs, u"Alpha"_qs}));
    QCOMPARE(calls.at(10).value(u"args").toArray(), QJsonArray{u""_qs});
    QCOMPARE(calls.at(23).value(u"result").toInt(), 1);  // the fake's BorderX
}

void CommandLineTest::theTraceOfACrashHoldsTheCrashingCall_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::newRow("isolated") << QStringList{};
    QTest::newRow("in-process") << QStringList{u"--in-process"_qs};
}

// Both rows must end with GameList as the last call traced. What differs is who is left to write
// the outcome: the bench when the host crashed, nobody when the bench itself did.
void CommandLineTest::theTraceOfACrashHoldsTheCrashingCall()
{
    QFETCH(QStringList, options);
    const bool isolated = options.isEmpty();
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"trace.jsonl"_qs);
    QProcess process;
    startCrashingBench(process, options << u"--trace"_qs << traceFile);
    QVERIFY(process.waitForStarted());
    const auto trace = [&] { return traceIn(traceFile); };
    // In-process the bench dies with its controller; isolated, it tells of the crash and waits.
    const auto gameListEnded = [&] {
        const QList<QJsonObject> outcomes = ofKind(trace(), u"outcome"_qs);
        // Polled while the trace is being written, so an empty list has to be ruled out before
        // last() is used.
        return !outcomes.isEmpty() && outcomes.last().value(u"op").toString() == u"GameList";
    };
    if (isolated)
        QTRY_VERIFY_WITH_TIMEOUT(gameListEnded(), 30000);
    else
        QVERIFY(process.waitForFinished(30000));
    // Ends the isolated bench, which is still running. In-process it has already finished, which
    // is why the results of these two calls are not checked.
    process.kill();
    process.waitForFinished();

    const QList<QJsonObject> calls = ofKind(trace(), u"call"_qs);
    QVERIFY(!calls.isEmpty());
    QCOMPARE(calls.last().value(u"op").toString(), u"GameList"_qs);
    const QList<QJsonObject> outcomes = ofKind(trace(), u"outcome"_qs);
    if (isolated) {
        // The failure belongs to the outcome of the crashing call, so that call has a closing line
        // even though it never returned.
        const QJsonObject failure = outcomes.last().value(u"failure").toObject();
        QCOMPARE(failure.value(u"kind").toString(), u"crashed"_qs);
        QVERIFY2(failure.value(u"description").toString().contains(u"during GameList"),
                 qPrintable(failure.value(u"description").toString()));
        const QJsonObject ended = ofKind(trace(), u"lifecycle"_qs).last();
        QCOMPARE(ended.value(u"what").toString(), u"host-ended"_qs);
#if defined(KALEIDON_SANITIZED_EXIT)
        // A sanitizer catches the bad write itself and exits with a status of its own.
        QCOMPARE(ended.value(u"exit_status").toInt(), KALEIDON_SANITIZED_EXIT);
#else
        QCOMPARE(ended.value(u"signal").toInt(), SIGSEGV);
#endif
    } else {
        // GameList is the fifth start-up call, so five call lines stand against four outcomes.
        // This holds because a call's line is written before the call runs.
        QCOMPARE(outcomes.size(), calls.size() - 1);  // the crashing call never ended
    }
}

void CommandLineTest::theFirstHostsCrashHasItsCoreAndBacktrace()
{
#ifdef KALEIDON_SANITIZED_EXIT
    QSKIP("a sanitized host turns core dumps off");
#endif
    // The bench's first host runs forked from the bench without exec: its core is named as the
    // host's, and its backtrace read with the bench's program, which holds the host's code.
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"trace.jsonl"_qs);
    QProcess process;
    startCrashingBench(process, {u"--backtrace"_qs, u"--trace"_qs, traceFile}, scratch.path());  // the core goes there
    QVERIFY(process.waitForStarted());
    // Gives the last lifecycle line if it tells of the host's end, and an empty object until then,
    // so one function serves both the polling and the reading afterwards.
    const auto hostEnded = [&] {
        const QList<QJsonObject> lifecycle = ofKind(traceIn(traceFile), u"lifecycle"_qs);
        return !lifecycle.isEmpty() && lifecycle.last().value(u"what").toString() == u"host-ended"
                   ? lifecycle.last()
                   : QJsonObject();
    };
    // Allows twice the time of the other trace waits, since the line also carries the core's name
    // and the finished backtrace.
    QTRY_VERIFY_WITH_TIMEOUT(!hostEnded().isEmpty(), 60000);
    process.kill();
    process.waitForFinished();
    const QJsonObject ended = hostEnded();
    QCOMPARE(ended.value(u"signal").toInt(), SIGSEGV);
    QCOMPARE(ended.value(u"core").toString(), scratch.filePath(u"core"_qs));
    // A frame in the report begins on a new line with # and its number, which the patterns below
    // rely on. They leave the numbers open, because frames of the system's own may lie above or
    // between those looked for.
    const QString report = ended.value(u"report").toString();
    // The crashing thread, from the plugin's line down through the host's own code, which gdb
    // finds in the bench's program.
    QVERIFY2(report.contains(QRegularExpression(u"\n#\\d+ .*crash \\(\\) at .*FaultyPlugin.cpp:\\d+"_qs)), qPrintable(report));
    QVERIFY2(report.contains(u"FaultyController::GameList"_qs), qPrintable(report));
    QVERIFY2(report.contains(QRegularExpression(u"\n#\\d+ .* invokeOperation \\(.* at .*Operation.cpp:\\d+"_qs)),
             qPrintable(report));
}

// The test itself needs no display; the bench it starts finds one through the environment passed
// on.
QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
