// SPDX-License-Identifier: MIT
// Typing into a setting field faster than the controller takes each write: every key is applied,
// in order, and every text it makes is written, isolated and in-process. The keys come from the
// X server's keyboard (xdotool types them), so that they queue up while a call holds the window's
// thread, as a quick typist's, a held key's or an input method's keys do.
#include "FaultyBench.h"
#include "GameRun.h"
#include "WindowFixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>

namespace {

// The controller takes this long for each write of the field's setting.
constexpr int setterMilliseconds = 3;
const QString typed = QStringLiteral("12045");

// The writes typing `typed` into an empty field makes: one per text it shows on the way.
QStringList writesOf(const QString &setter)
{
    QStringList writes;
    for (qsizetype length = 1; length <= typed.size(); ++length)
        writes << QStringLiteral("%1(%2)").arg(setter, typed.left(length));
    return writes;
}

// Posts a press and a release of each key to the control with the keyboard focus, as the window
// system queues keys typed while the window's thread is busy.
void postKeys(const QList<Qt::Key> &keys)
{
    for (const Qt::Key key : keys) {
        const QString text = key == Qt::Key_Tab ? u"\t"_qs : key == Qt::Key_Return ? u"\r"_qs : QString(QChar(key));
        for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(QApplication::focusWidget(), new QKeyEvent(type, key, Qt::NoModifier, text));
    }
}

}  // namespace

class TypingDuringCallsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup() { qunsetenv("KALEIDON_FAULT_MS"); }
    void everyTypedKeyIsAppliedAndWritten_data();
    void everyTypedKeyIsAppliedAndWritten();
    void keysQueuedDuringACall_data();
    void keysQueuedDuringACall();
};

void TypingDuringCallsTest::initTestCase()
{
    if (QGuiApplication::platformName() != u"xcb")
        QSKIP("xdotool types through the X server");
}

void TypingDuringCallsTest::everyTypedKeyIsAppliedAndWritten_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("setter");
    QTest::addColumn<int>("delay");  // between keys, in milliseconds
    const std::pair<const char *, const char *> fields[] = {
        {"BorderSizeX", "SetBorderX"}, {"BorderSizeY", "SetBorderY"},
        {"WindowPosX", "SetWindowX"}, {"WindowPosY", "SetWindowY"},
    };
    for (const bool isolated : {true, false}) {
        for (const auto &[field, setter] : fields) {
            for (const int delay : {0, 1, 5, 15})
                QTest::addRow("%s, %s, %d ms", field, isolated ? "isolated" : "in-process", delay)
                    << isolated << field << setter << delay;
        }
    }
}

void TypingDuringCallsTest::everyTypedKeyIsAppliedAndWritten()
{
    QFETCH(bool, isolated);
    QFETCH(QString, field);
    QFETCH(QString, setter);
    QFETCH(int, delay);
    qputenv("KALEIDON_FAULT_MS", QByteArray::number(setterMilliseconds));
    FaultyBench bench(setter + u":sleep"_qs, isolated);
    QVERIFY(bench.open());
    auto *edit = bench.control<QLineEdit>(field.toLatin1().constData());
    edit->setFocus();
    edit->clear();  // an empty field writes nothing
    const qsizetype before = bench.recorded().size();

    QProcess typist;
    typist.start(u"xdotool"_qs, {u"type"_qs, u"--delay"_qs, QString::number(delay), typed});
    QVERIFY2(typist.waitForStarted(), qPrintable(typist.errorString()));
    QTRY_COMPARE_WITH_TIMEOUT(typist.state(), QProcess::NotRunning, 10000);
    QCOMPARE(typist.exitCode(), 0);

    QTRY_COMPARE(edit->text(), typed);
    QTRY_COMPARE(bench.recorded().mid(before), writesOf(setter));
    QCOMPARE(QApplication::focusWidget(), edit);
}

void TypingDuringCallsTest::keysQueuedDuringACall_data()
{
    // Keys queued while the first write of a field's "1" runs: each is applied after it, to the
    // control that has the focus by then, unless it would start a call there.
    QTest::addColumn<QString>("field");
    QTest::addColumn<QList<Qt::Key>>("keys");
    QTest::addColumn<QStringList>("texts");  // of the fields the keys reach, as "name=text"
    QTest::addColumn<QStringList>("calls");  // every call after the first write
    QTest::newRow("Tab takes the keys after it to the next field")
        << "BorderSizeX" << QList<Qt::Key>{Qt::Key_2, Qt::Key_Tab, Qt::Key_3}
        << QStringList{u"BorderSizeX=12"_qs, u"BorderSizeY=3"_qs}
        << QStringList{u"SetBorderX(12)"_qs, u"SetBorderY(3)"_qs};
    // Return would click Resume, the default button: dropped, as a click during the call is.
    QTest::newRow("Return is dropped, the keys around it are not")
        << "BorderSizeX" << QList<Qt::Key>{Qt::Key_Return, Qt::Key_2}
        << QStringList{u"BorderSizeX=12"_qs} << QStringList{u"SetBorderX(12)"_qs};
    // After Tab the focus is on Check ROMS, where Space would click it; the second Tab moves on.
    QTest::newRow("Space on the button that Tab reached is dropped")
        << "WindowPosY" << QList<Qt::Key>{Qt::Key_Tab, Qt::Key_Space, Qt::Key_Tab}
        << QStringList{u"WindowPosY=1"_qs} << QStringList{};
}

void TypingDuringCallsTest::keysQueuedDuringACall()
{
    QFETCH(QString, field);
    QFETCH(QList<Qt::Key>, keys);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, calls);
    WindowFixture bench;
    QVERIFY(bench.open());
    QVERIFY(startGame(bench.window()));  // Resume enabled: Return has a button to click
    auto *edit = bench.control<QLineEdit>(field.toLatin1().constData());
    edit->setFocus();
    edit->clear();
    const QString firstWrite = (field == u"BorderSizeX" ? u"SetBorderX(1)"_qs : u"SetWindowY(1)"_qs);
    bench.fake().setCallObserver([&](const QString &call) {
        if (call == firstWrite)
            postKeys(keys);
    });
    bench.fake().clearCalls();
    QTest::keyClick(edit, Qt::Key_1);
    bench.fake().setCallObserver({});
    QTest::qWait(20);

    for (const QString &expected : texts) {
        const QString name = expected.section(u'=', 0, 0);
        QCOMPARE(name + u'=' + bench.control<QLineEdit>(name.toLatin1().constData())->text(), expected);
    }
    QCOMPARE(bench.fake().calls(), QStringList{firstWrite} + calls);
    if (keys.last() == Qt::Key_Tab)
        QCOMPARE(QApplication::focusWidget()->objectName(), u"Pathes"_qs);
}

QTEST_MAIN(TypingDuringCallsTest)
#include "test_typing_during_calls.moc"
