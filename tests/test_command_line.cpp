// SPDX-License-Identifier: MIT
// The real program's command line: --help and --version, and --trace, which writes exactly the
// calls of a short run, in order, in both modes; and no controller host outlives a killed bench.
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

const QString bench = QStringLiteral(KALEIDON_TEST_EXECUTABLE);

const QStringList startUpCalls{
    u"KeyboardEnabled"_qs, u"DmdOnly"_qs, u"TitleShown"_qs, u"DoubleSized"_qs, u"GameList"_qs,
    u"SetSelectedGame"_qs, u"RomPath"_qs, u"ConfigPath"_qs, u"NvramPath"_qs, u"SamplePath"_qs,
    u"ImagePath"_qs, u"BorderX"_qs, u"BorderY"_qs, u"WindowX"_qs, u"WindowY"_qs,
};

// The bench's environment: the faulty plugin (with no fault) in place of the simulator.
QProcessEnvironment benchEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_PLUGIN_PATH"_qs, QStringLiteral(KALEIDON_FAULTY_PLUGIN_ROOT));
    environment.remove(u"KALEIDON_FAULT"_qs);
    return environment;
}

QList<QJsonObject> jsonLines(const QByteArray &text)
{
    QList<QJsonObject> lines;
    for (const QByteArray &line : text.split('\n')) {
        if (line.startsWith('{'))
            lines << QJsonDocument::fromJson(line).object();
    }
    return lines;
}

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
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

}  // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT

private slots:
    void helpAndVersionNeedNoDisplay_data();
    void helpAndVersionNeedNoDisplay();
    void theTraceOfAShortRunHoldsExactlyItsCalls_data();
    void theTraceOfAShortRunHoldsExactlyItsCalls();
};

void CommandLineTest::helpAndVersionNeedNoDisplay_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("says");
    QTest::newRow("help") << "--help" << QStringList{u"--in-process"_qs, u"--trace <file>"_qs, u"--version"_qs};
    QTest::newRow("version") << "--version" << QStringList{u"kaleidon-test " KALEIDON_VERSION ""_qs};
}

void CommandLineTest::helpAndVersionNeedNoDisplay()
{
    QFETCH(QString, option);
    QFETCH(QStringList, says);
    QProcess process;
    QProcessEnvironment environment = benchEnvironment();
    environment.remove(u"DISPLAY"_qs);
    environment.remove(u"WAYLAND_DISPLAY"_qs);
    process.setProcessEnvironment(environment);
    process.start(bench, {option});
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    const QString output = QString::fromUtf8(process.readAllStandardOutput());
    for (const QString &text : says)
        QVERIFY2(output.contains(text), qPrintable(output));
}

void CommandLineTest::theTraceOfAShortRunHoldsExactlyItsCalls_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("toStandardError");
    QTest::newRow("isolated, to a file") << QStringList{} << false;
    QTest::newRow("in-process, to a file") << QStringList{u"--in-process"_qs} << false;
    QTest::newRow("isolated, to standard error") << QStringList{} << true;
}

void CommandLineTest::theTraceOfAShortRunHoldsExactlyItsCalls()
{
    QFETCH(QStringList, options);
    QFETCH(bool, toStandardError);
    QTemporaryDir scratch;
    const QString traceFile = scratch.filePath(u"trace.jsonl"_qs);
    QProcess process;
    process.setProcessEnvironment(benchEnvironment());
    process.start(bench, options << u"--trace"_qs << (toStandardError ? u"-"_qs : traceFile));
    QVERIFY(process.waitForStarted());
    QByteArray standardError;
    const auto trace = [&] {
        standardError += process.readAllStandardError();
        if (toStandardError)
            return jsonLines(standardError);
        QFile file(traceFile);
        return file.open(QIODevice::ReadOnly) ? jsonLines(file.readAll()) : QList<QJsonObject>();
    };
    QTRY_COMPARE_WITH_TIMEOUT(trace().size(), startUpCalls.size(), 30000);
    QTest::qWait(300);  // a call after the last one of start-up would be a fault too
    const QStringList hosts = childrenOf(process.processId());
    QCOMPARE(hosts.size(), options.contains(u"--in-process"_qs) ? 0 : 1);

    // The bench killed outright takes its controller host with it.
    ::kill(pid_t(process.processId()), SIGKILL);
    QVERIFY(process.waitForFinished());
    for (const QString &host : hosts)
        QTRY_VERIFY2(hasEnded(host), "the controller host outlived the bench");

    const QList<QJsonObject> lines = trace();
    QCOMPARE(lines.size(), startUpCalls.size());
    qint64 previousTime = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonObject &line = lines.at(i);
        QCOMPARE(line.value(u"seq").toInteger(), i + 1);
        QCOMPARE(line.value(u"op").toString(), startUpCalls.at(i));
        QCOMPARE(line.value(u"thread").toString(), u"main"_qs);
        QVERIFY(line.value(u"t_us").toInteger() > previousTime);
        previousTime = line.value(u"t_us").toInteger();
        QVERIFY(line.value(u"duration_us").toInteger() >= 0);
        QVERIFY(!line.contains(u"failure"));
    }
    QCOMPARE(lines.at(4).value(u"result").toArray(), (QJsonArray{u"beta"_qs, u"Alpha"_qs}));
    QCOMPARE(lines.at(5).value(u"args").toArray(), QJsonArray{u""_qs});
    QCOMPARE(lines.at(11).value(u"result").toInt(), 1);  // the fake's BorderX
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "test_command_line.moc"
