// SPDX-License-Identifier: MIT
// The real window, isolated, under a controller that floods it without end: the bench falls
// behind, yet neither process's memory grows past its bounds (a small log, a small host buffer),
// Stop is a call like any other, and every event the controller raised is counted in the end,
// as a line or in the full log's last row.
#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "GameRun.h"
#include "HangNotice.h"
#include "HostProcesses.h"
#include "SolenoidLogModel.h"

#include <QFile>
#include <QListView>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <thread>

namespace {

constexpr int logLines = 1000;
constexpr std::size_t hostEventBound = 4096;
// Picking a game in the faulty plugin raises three events before the flood.
constexpr qint64 eventsBeforeTheFlood = 3;

// A process's resident memory in bytes, from /proc/<pid>/status; 0 when it cannot be read.
qint64 residentBytes(const QString &pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    static const QRegularExpression vmRss(QStringLiteral("VmRSS:\\s+(\\d+) kB"));
    return vmRss.match(QString::fromLatin1(status.readAll())).captured(1).toLongLong() * 1024;
}

// The most each process held while it ran.
class PeakMemory : public QObject
{
public:
    explicit PeakMemory(QString hostPid) : hostPid_(std::move(hostPid))
    {
        connect(&sample_, &QTimer::timeout, this, &PeakMemory::sample);
        sample_.start(50);
    }
    void sample()
    {
        bench = std::max(bench, residentBytes(QStringLiteral("self")));
        host = std::max(host, residentBytes(hostPid_));
    }
    qint64 bench = 0;
    qint64 host = 0;

private:
    QString hostPid_;
    QTimer sample_;
};

// Every event the log has accounted for: its lines, and those its last row counts.
qint64 eventsAccountedFor(const QAbstractItemModel &log)
{
    const int rows = log.rowCount();
    if (rows <= logLines)
        return rows;
    static const QRegularExpression full(QStringLiteral("^Log full: (\\d+) more events? not shown$"));
    return logLines + full.match(log.index(rows - 1, 0).data().toString()).captured(1).toLongLong();
}

}  // namespace

class EndlessFloodTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { QVERIFY2(noChildLeft(), "a controller host outlived the window"); }
    void anEndlessFloodStaysBoundedAndEveryEventIsCounted();
};

void EndlessFloodTest::anEndlessFloodStaysBoundedAndEveryEventIsCounted()
{
    QTemporaryDir scratch;
    const QString recording = scratch.filePath(QStringLiteral("calls.txt"));
    qputenv("KALEIDON_FAULT", "StartEmulation:endless");
    qputenv("KALEIDON_RECORDING_FILE", QFile::encodeName(recording));
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = true;
    options.isolation.pluginFile = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);
    options.isolation.hostEventBound = hostEventBound;
    BenchWindow window(facility, options);
    window.setLogLines(logLines);
    QVERIFY(window.load());
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QStringList hosts = hostProcesses();
    QCOMPARE(hosts.size(), 1);

    QVERIFY(startGame(window));
    // Measured once the flood has filled what it fills: the log, the host's buffer, the sockets.
    QTest::qWait(500);
    const qint64 benchAtStart = residentBytes(QStringLiteral("self"));
    const qint64 hostAtStart = residentBytes(hosts.first());
    {
        PeakMemory peak(hosts.first());
        // The window's thread falls a second behind the controller, as a busy window does: the
        // backlog waits in the host, within its bound.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        peak.sample();  // the backlog at its largest, before the window takes any of it
        QTest::qWait(1500);
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("StopButton")), Qt::LeftButton);
        QVERIFY2(!window.findChild<HangNotice *>()->isVisible(), "Stop was taken for a hang");
        qInfo("resident growth during the flood: bench %lld KiB, host %lld KiB", (peak.bench - benchAtStart) >> 10,
              (peak.host - hostAtStart) >> 10);
#if !defined(KALEIDON_SANITIZED_EXIT)
        // A sanitizer keeps freed memory aside for a while: only a plain build shows the bound.
        QCOMPARE_LT(peak.bench - benchAtStart, qint64(32) << 20);
        QCOMPARE_LT(peak.host - hostAtStart, qint64(16) << 20);
#endif
    }
    QVERIFY(window.findChild<QPushButton *>(QStringLiteral("StartButton"))->isEnabled());

    QFile file(recording);
    QVERIFY(file.open(QIODevice::ReadOnly));
    static const QRegularExpression raisedNote(QStringLiteral("raised\\((\\d+)\\)"));
    const QRegularExpressionMatch raised = raisedNote.match(QString::fromUtf8(file.readAll()));
    QVERIFY(raised.hasMatch());
    const qint64 events = eventsBeforeTheFlood + raised.captured(1).toLongLong();
    QVERIFY2(events > 100 * logLines, "the flood was not one");
    const QAbstractItemModel &log = *window.findChild<QListView *>(QStringLiteral("SolenoidList"))->model();
    QTRY_COMPARE(eventsAccountedFor(log), events);
    qInfo("events raised and counted: %lld", events);
    qunsetenv("KALEIDON_FAULT");
    qunsetenv("KALEIDON_RECORDING_FILE");
}

QTEST_MAIN(EndlessFloodTest)
#include "test_endless_flood.moc"
