// SPDX-License-Identifier: MIT
// New lines of the solenoid log reach a screen reader through the desktop's accessibility bus:
// a listener on that bus, as a screen reader listens, hears of each insertion of lines once,
// with the newest line. Runs on a private session bus, whose accessibility bus starts on demand.
#include "WindowFixture.h"

#include <QListView>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

namespace {

// One children-changed signal as the listener heard it.
struct Announcement
{
    QString type;
    QString parent;
    QString child;
};

}  // namespace

class SolenoidLogScreenReaderTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void newLinesAreAnnouncedOncePerInsertion();

private:
    // What the listener heard of the log since the last call.
    QList<Announcement> takeLogAnnouncements();
    // Emits lines until the bridge has learnt of the listener and announces one.
    bool waitUntilAnnouncementsFlow(WindowFixture &fixture);

    QProcess listener_;
    QByteArray heard_;
};

void SolenoidLogScreenReaderTest::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        QSKIP("no session bus: run this test under dbus-run-session");
    listener_.setProgram(QStringLiteral(KALEIDON_ATSPI_LISTENER));
    listener_.start();
    QVERIFY2(listener_.waitForStarted(), qPrintable(listener_.errorString()));
    while (!heard_.contains('\n') && listener_.waitForReadyRead(20000))
        heard_ += listener_.readAllStandardOutput();
    const QByteArray first = heard_.left(heard_.indexOf('\n'));
    QVERIFY2(!first.startsWith("missing"), first.constData());
    if (first != "ready") {
        // The listener could not reach the accessibility bus (the library may end it outright).
        listener_.waitForFinished();
        const QByteArray why = first.isEmpty() ? listener_.readAllStandardError().trimmed() : first;
        QSKIP(qPrintable(QStringLiteral("the accessibility bus cannot start: ") + QString::fromUtf8(why)));
    }
    heard_.remove(0, first.size() + 1);
}

void SolenoidLogScreenReaderTest::cleanupTestCase()
{
    listener_.kill();
    listener_.waitForFinished();
}

QList<Announcement> SolenoidLogScreenReaderTest::takeLogAnnouncements()
{
    heard_ += listener_.readAllStandardOutput();
    QList<Announcement> announcements;
    qsizetype end;
    while ((end = heard_.indexOf('\n')) >= 0) {
        const QStringList fields = QString::fromUtf8(heard_.left(end)).split(QLatin1Char('\t'));
        heard_.remove(0, end + 1);
        if (fields.size() == 4 && fields[2] == QLatin1String("Solenoid log"))
            announcements.append({fields[0], fields[2], fields[3]});
    }
    return announcements;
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

void SolenoidLogScreenReaderTest::newLinesAreAnnouncedOncePerInsertion()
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
    constexpr int perBatch = 250;
    for (int batch = 0; batch < batches; ++batch) {
        for (int i = 0; i < perBatch; ++i)
            fixture.fake().emitSolenoid(batch * perBatch + i, 0);
        QTest::qWait(1);
    }
    const int total = before + batches * perBatch;
    QTRY_COMPARE(log->rowCount(), total);
    const QString newest = log->index(total - 1, 0).data().toString();

    QList<Announcement> heard;
    QTRY_VERIFY_WITH_TIMEOUT((heard += takeLogAnnouncements(), !heard.isEmpty() && heard.last().child == newest), 10000);
    QTest::qWait(200);  // nothing more is on its way
    heard += takeLogAnnouncements();
    // One signal per insertion, naming the insertion's newest line. (The index heard beside
    // it is the row plus one on Qt 6.4; a reader goes by the child it names.)
    QCOMPARE(heard.size(), insertions.size());
    for (qsizetype i = 0; i < heard.size(); ++i) {
        const int last = insertions[i][2].toInt();
        QCOMPARE(heard[i].type, QStringLiteral("object:children-changed:add"));
        QCOMPARE(heard[i].child, log->index(last, 0).data().toString());
    }
}

QTEST_MAIN(SolenoidLogScreenReaderTest)
#include "test_solenoid_log_screen_reader.moc"
