// SPDX-License-Identifier: MIT
// What a screen reader is told of changes a sighted user sees away from the keyboard focus: new
// log lines while the log has the focus, at a pace a listener can follow; GetMech's value; a valid
// ROM set; a field marked unacceptable. Heard on a private session bus, as a screen reader hears it.
#include "AtspiListener.h"
#include "NewLinesAnnouncement.h"
#include "NumberText.h"
#include "WindowFixture.h"

#include <QLineEdit>
#include <QListView>
#include <QTest>

class AnnouncementsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { fixture_.reset(); }
    void newLinesAreToldAtAPaceAListenerFollows();
    void linesAreNotToldWhileTheFocusIsElsewhere();
    void getMechsValueIsTold();
    void aValidRomSetIsTold();
    void aMarkIsToldWhenItAppears();

private:
    QStringList takeNotifications();
    // What was told until count texts were heard (or a few seconds passed).
    QStringList hear(qsizetype count);
    // Until the bridge has learnt of the listener, what it tells is lost: tells one thing after
    // another until the listener hears one, then lets the log's pause run out.
    bool waitUntilNotificationsFlow();

    AtspiListener listener_;
    std::unique_ptr<WindowFixture> fixture_;
};

void AnnouncementsTest::initTestCase()
{
    const QString why = listener_.start();
    QVERIFY2(!why.startsWith(u"missing"), qPrintable(why));
    if (!why.isEmpty())
        QSKIP(qPrintable(QStringLiteral("the accessibility bus cannot start: ") + why));
}

void AnnouncementsTest::init()
{
    fixture_ = std::make_unique<WindowFixture>();
    fixture_->fake().setValue(QStringLiteral("Mech0"), 36);
    QVERIFY(fixture_->open());
    QVERIFY2(waitUntilNotificationsFlow(), "nothing told was heard on the accessibility bus");
}

QStringList AnnouncementsTest::takeNotifications()
{
    QStringList texts;
    for (const AtspiListener::Heard &heard : listener_.take(QStringLiteral("notification")))
        texts << heard.name;
    return texts;
}

QStringList AnnouncementsTest::hear(qsizetype count)
{
    QStringList heard;
    [[maybe_unused]] const bool all = QTest::qWaitFor([&] { return (heard += takeNotifications()).size() >= count; }, 5000);
    return heard;
}

bool AnnouncementsTest::waitUntilNotificationsFlow()
{
    fixture_->control<QListView>("SolenoidList")->setFocus();
    for (int attempt = 0; attempt < 50; ++attempt) {
        fixture_->fake().emitSolenoid(900 + attempt, 1);
        QTest::qWait(NewLinesAnnouncement::pauseMilliseconds / 5);
        if (!takeNotifications().isEmpty()) {
            QTest::qWait(NewLinesAnnouncement::pauseMilliseconds + 100);
            takeNotifications();
            return true;
        }
    }
    return false;
}

void AnnouncementsTest::newLinesAreToldAtAPaceAListenerFollows()
{
    FakeController &fake = fixture_->fake();
    // The first line after a quiet while is told at once.
    fake.emitSolenoid(12, 1);
    QCOMPARE(hear(1), QStringList{u"Solenoid 12 is on"_qs});
    // Lines during the pause that follows are told together when it ends, by the newest.
    for (int i = 1; i <= 5; ++i) {
        fake.emitSolenoid(i, 0);
        QTest::qWait(10);
    }
    QCOMPARE(hear(1), QStringList{u"5 new lines, the newest Solenoid 5 is off"_qs});
    QTest::qWait(100);
    QCOMPARE(takeNotifications(), QStringList{});
}

void AnnouncementsTest::linesAreNotToldWhileTheFocusIsElsewhere()
{
    fixture_->control<QLineEdit>("HandleMech")->setFocus();
    for (int i = 0; i < 3; ++i)
        fixture_->fake().emitSolenoid(i, 1);
    QTest::qWait(NewLinesAnnouncement::pauseMilliseconds + 200);
    QCOMPARE(takeNotifications(), QStringList{});
    // Back on the log, what came meanwhile is no news: the next line is told alone.
    fixture_->control<QListView>("SolenoidList")->setFocus();
    fixture_->fake().emitSolenoid(7, 1);
    QCOMPARE(hear(1), QStringList{u"Solenoid 7 is on"_qs});
}

void AnnouncementsTest::getMechsValueIsTold()
{
    fixture_->click("GetMech");
    QCOMPARE(hear(1), QStringList{u"Mech value 36"_qs});
}

void AnnouncementsTest::aValidRomSetIsTold()
{
    // A sighted user sees nothing happen for a valid set; a listener hears that the check ran.
    // An invalid set opens a message box, which a screen reader reads as it opens.
    fixture_->fake().setValue(QStringLiteral("CheckRomSet"), -1);
    fixture_->click("CheckRoms");
    QCOMPARE(hear(1), QStringList{u"ROM set is valid"_qs});
}

void AnnouncementsTest::aMarkIsToldWhenItAppears()
{
    auto *field = fixture_->control<QLineEdit>("BorderSizeX");
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, QStringLiteral("6x"));
    const QString mark = u"Border Size X: Not accepted, so not written. "_qs + wholeNumberHint(int16Range);
    QCOMPARE(hear(1), QStringList{mark});
    // Told once: another unacceptable key leaves the mark as it was; mended and broken again, it
    // is told again.
    QTest::keyClicks(field, QStringLiteral("y"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, QStringLiteral("99999"));
    QCOMPARE(hear(2), QStringList{mark});
}

QTEST_MAIN(AnnouncementsTest)
#include "test_announcements.moc"
