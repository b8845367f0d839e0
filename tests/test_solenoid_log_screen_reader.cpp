// SPDX-License-Identifier: MIT
// New lines of the solenoid log reach a screen reader through the desktop's accessibility bus:
// a listener on that bus, as a screen reader listens, hears of every line as it is added, in
// order. Runs on a private session bus, whose accessibility bus starts on demand.
#include "AtspiListener.h"
#include "WindowFixture.h"

#include <QListView>
#include <QSignalSpy>
#include <QTest>

class SolenoidLogScreenReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyNewLineIsAnnouncedAsAChild();

private:
    // What the listener heard of the log since the last call.
    QList<AtspiListener::Heard> takeLogAnnouncements();
    // Emits lines until the bridge has learnt of the listener and announces one.
    bool waitUntilAnnouncementsFlow(WindowFixture &fixture);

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

void SolenoidLogScreenReaderTest::everyNewLineIsAnnouncedAsAChild()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    QVERIFY2(waitUntilAnnouncementsFlow(fixture), "no new line of the log was announced on the accessibility bus");
    const QAbstractItemModel *log = fixture.control<QListView>("SolenoidList")->model();
    QTest::qWait(100);
    takeLogAnnouncements();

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
    QTRY_VERIFY_WITH_TIMEOUT((heard += takeLogAnnouncements(), !heard.isEmpty() && heard.last().name == newest), 10000);
    QTest::qWait(200);  // nothing more is on its way
    heard += takeLogAnnouncements();
    // One signal per line, naming it, in the order of the log.
    QCOMPARE(heard.size(), batches * perBatch);
    for (qsizetype i = 0; i < heard.size(); ++i)
        QCOMPARE(heard[i].name, log->index(before + int(i), 0).data().toString());
}

QTEST_MAIN(SolenoidLogScreenReaderTest)
#include "test_solenoid_log_screen_reader.moc"
