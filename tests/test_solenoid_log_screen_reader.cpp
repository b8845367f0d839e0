// SPDX-License-Identifier: MIT
// New lines of the solenoid log reach a screen reader through the desktop's accessibility bus:
// a listener on that bus, as a screen reader listens, hears of every line as it is added, in
// order. Runs on a private session bus, whose accessibility bus starts on demand.
#include "AtspiListener.h"
#include "LineNotices.h"
#include "WindowFixture.h"

#include <QEventLoop>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

class SolenoidLogScreenReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyNewLineIsAnnouncedAsAChild();
    void aFloodIsToldByItsNewestLines();

private:
    // What the listener heard of the log since the last call.
    QList<AtspiListener::Heard> takeLogAnnouncements();
    // Emits lines until the bridge has learnt of the listener and announces one.
    bool waitUntilAnnouncementsFlow(WindowFixture &fixture);
    // Opens the window once the listener hears its log, with nothing heard left over.
    bool openWithAReaderListening(WindowFixture &fixture);
    // Adds what the listener hears to heard until it hears of the line named newest; false when
    // it goes on hearing nothing more before that.
    bool hearUntil(QList<AtspiListener::Heard> &heard, const QString &newest);

    AtspiListener listener_;
};

void SolenoidLogScreenReaderTest::initTestCase()
{
    const QString why = listener_.start();
    QVERIFY2(!why.startsWith(u"missing"), qPrintable(why));
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the accessibility bus cannot start: ") + why));
}

QList<AtspiListener::Heard> SolenoidLogScreenReaderTest::takeLogAnnouncements()
{
    QList<AtspiListener::Heard> heard = listener_.take(QStringLiteral("object:children-changed:add"));
    heard.removeIf([](const AtspiListener::Heard &signal) { return signal.source != u"Solenoid log"; });
    return heard;
}

bool SolenoidLogScreenReaderTest::waitUntilAnnouncementsFlow(WindowFixture &fixture)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        fixture.fake().emitSolenoid(attempt, 1);
        QTest::qWait(100);
        if (!takeLogAnnouncements().isEmpty())
            return true;
    }
    return false;
}

bool SolenoidLogScreenReaderTest::openWithAReaderListening(WindowFixture &fixture)
{
    if (!fixture.open())
        return false;
    if (!waitUntilAnnouncementsFlow(fixture)) {
        qWarning("no new line of the log was announced on the accessibility bus");
        return false;
    }
    QTest::qWait(100);
    takeLogAnnouncements();
    return true;
}

bool SolenoidLogScreenReaderTest::hearUntil(QList<AtspiListener::Heard> &heard, const QString &newest)
{
    // The listener asks the window for each line's name as it hears of it. QTest::qWait sleeps
    // 10 ms between its turns of the event loop, so a window waited on with it answered a line
    // every 10 ms: ten seconds for a thousand lines, on any machine. A real event loop answers
    // them as the running bench does; it ends on the newest line, or after 10 s with nothing
    // more heard, which no round trip over the bus takes even on a loaded machine.
    QEventLoop loop;
    QTimer quiet;
    quiet.setSingleShot(true);
    quiet.setInterval(10000);
    bool told = false;
    const auto take = [&] {
        const QList<AtspiListener::Heard> more = takeLogAnnouncements();
        if (more.isEmpty())
            return;
        heard += more;
        told = heard.last().name == newest;
        if (told)
            loop.quit();
        else
            quiet.start();
    };
    connect(&listener_.process(), &QProcess::readyReadStandardOutput, &loop, take);
    connect(&quiet, &QTimer::timeout, &loop, &QEventLoop::quit);
    quiet.start();
    take();
    if (!told)
        loop.exec();
    if (!told)
        qWarning("after %lld line(s) heard, the last \"%s\", nothing more for 10 s; the newest is \"%s\"",
                 static_cast<long long>(heard.size()), heard.isEmpty() ? "" : qPrintable(heard.last().name),
                 qPrintable(newest));
    return told;
}

void SolenoidLogScreenReaderTest::everyNewLineIsAnnouncedAsAChild()
{
    WindowFixture fixture;
    QVERIFY(openWithAReaderListening(fixture));
    const QAbstractItemModel *log = fixture.control<QListView>("SolenoidList")->model();

    // Many lines over many turns of the event loop, as a running game sends them.
    QSignalSpy insertions(log, &QAbstractItemModel::rowsInserted);
    const int before = log->rowCount();
    constexpr int batches = 40;
    constexpr int perBatch = 25;
    for (int batch = 0; batch < batches; ++batch) {
        for (int i = 0; i < perBatch; ++i)
            fixture.fake().emitSolenoid(batch * perBatch + i, 0);
        QTest::qWait(1);
    }
    const int total = before + batches * perBatch;
    QTRY_COMPARE(log->rowCount(), total);
    QVERIFY2(insertions.size() < batches * perBatch, "the lines came in one insertion each");
    const QString newest = log->index(total - 1, 0).data().toString();

    QList<AtspiListener::Heard> heard;
    QVERIFY(hearUntil(heard, newest));
    QTest::qWait(200);  // nothing more is on its way
    heard += takeLogAnnouncements();
    // One signal per line, naming it, in the order of the log.
    QCOMPARE(heard.size(), batches * perBatch);
    for (qsizetype i = 0; i < heard.size(); ++i)
        QCOMPARE(heard[i].name, log->index(before + int(i), 0).data().toString());
}

void SolenoidLogScreenReaderTest::aFloodIsToldByItsNewestLines()
{
    WindowFixture fixture;
    QVERIFY(openWithAReaderListening(fixture));
    const QAbstractItemModel *log = fixture.control<QListView>("SolenoidList")->model();

    // Far more lines at once than a reader can be told of, as a flood of a controller brings them.
    const int before = log->rowCount();
    constexpr int flood = 8 * LineNotices::backlogLimit;
    for (int i = 0; i < flood; ++i)
        fixture.fake().emitSolenoid(1000 + i, 1);  // each line its own text
    QTRY_COMPARE(log->rowCount(), before + flood);
    const QString newest = log->index(before + flood - 1, 0).data().toString();

    QList<AtspiListener::Heard> heard;
    QVERIFY(hearUntil(heard, newest));
    QTest::qWait(200);  // nothing more is on its way
    heard += takeLogAnnouncements();
    // Lines in the order of the log, each once, the newest among them; as many as a reader can
    // follow, not the whole flood: the oldest untold ones were skipped.
    QVERIFY2(heard.size() <= 2 * LineNotices::backlogLimit, qPrintable(QStringLiteral("%1 lines told").arg(heard.size())));
    QHash<QString, int> rowOf;
    for (int row = before; row < before + flood; ++row)
        rowOf.insert(log->index(row, 0).data().toString(), row);
    int lastRow = -1;
    for (const AtspiListener::Heard &line : heard) {
        QVERIFY2(rowOf.value(line.name, -1) > lastRow, qPrintable(line.name));
        lastRow = rowOf.value(line.name);
    }
}

QTEST_MAIN(SolenoidLogScreenReaderTest)
#include "test_solenoid_log_screen_reader.moc"
