// SPDX-License-Identifier: MIT
// Start-up, game selection, the run-state buttons and shutdown, through the recording fake.
#include "GameRun.h"
#include "MessageBoxCatcher.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

// The start-up calls as the fake's journal spells them, in order. Tests compare the whole journal
// with this list, so an extra, missing or swapped call fails them, and the load-failure test makes
// one row from each entry.
const QStringList startupSequence = {
    u"KeyboardEnabled()"_qs, u"DmdOnly()"_qs, u"TitleShown()"_qs, u"DoubleSized()"_qs,
    u"GameList(\"\")"_qs, u"SetSelectedGame(\"\")"_qs,
    u"RomPath()"_qs, u"ConfigPath()"_qs, u"NvramPath()"_qs, u"SamplePath()"_qs, u"ImagePath()"_qs,
    u"BorderX()"_qs, u"BorderY()"_qs, u"WindowX()"_qs, u"WindowY()"_qs,
};

// Dropping the first six entries (four flags, GameList, SetSelectedGame) leaves the nine from
// RomPath() to WindowY(), which are read again after a game is picked. The index must move if a
// call is added ahead of RomPath(). It is defined after startupSequence because both are
// initialised in order of definition.
const QStringList refreshSequence = startupSequence.mid(6);

// Gives the texts in the order the box holds them, so the callers check the sorting as well as the
// content. Two tests have a local of the same name and must write ::entries to reach this one.
QStringList entries(const QComboBox *box)
{
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
    return all;
}

// An ignored close event makes close() return false and leaves the window visible, so a program
// that waits for its last visible window to close would not end.
class StubbornWindow : public QWidget
{
protected:
    void closeEvent(QCloseEvent *event) override { event->ignore(); }
};

}  // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void loadCallsTheControllerInOrder();
    void loadCopiesTheFlagsIntoTheCheckBoxes_data();
    void loadCopiesTheFlagsIntoTheCheckBoxes();
    void gameNamesAreSortedIgnoringCase_data();
    void gameNamesAreSortedIgnoringCase();
    void theWindowSaysOnceWhatItCouldNotTake_data();
    void theWindowSaysOnceWhatItCouldNotTake();
    void firstFocusIsOnTheSolenoidList();
    void pickingAGameSelectsItAndRefreshes();
    void pickingDefaultWhileRunningAndThenStopping();
    void pickingAnotherGameWhileRunningEnablesStart();
    void setRunState_data();
    void setRunState();
    void aFailureDuringLoadIsShownAndEndsTheProgram_data();
    void aFailureDuringLoadIsShownAndEndsTheProgram();
    void closingDropsTheControllerWithoutStopping();
    void closingEndsTheProgramWhileAControllerWindowStaysOpen();
};

void StartupTest::loadCallsTheControllerInOrder()
{
    // The fake holds "Alpha" before the window opens. Loading sends SetSelectedGame(""), so the
    // value must be empty afterwards, and the selector must agree by showing "<Default>".
    WindowFixture bench;
    bench.fake().setValue(QStringLiteral("SelectedGame"), QStringLiteral("Alpha"));
    QVERIFY(bench.open());
    QCOMPARE(bench.fake().calls(), startupSequence);
    QCOMPARE(bench.fake().value(QStringLiteral("SelectedGame")).toString(), QString());
    QCOMPARE(bench.control<QComboBox>("GameNames")->currentText(), u"<Default>");
}

void StartupTest::loadCopiesTheFlagsIntoTheCheckBoxes_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("box");
    // The first element names std::pair because the list's type is deduced from it; the braced
    // elements after it are then converted to that type. Each row is named after its check box.
    for (const auto &[setting, box] : {std::pair{"KeyboardEnabled", "EnableKeyboard"}, {"DmdOnly", "ShowDMDOnly"},
                                       {"TitleShown", "ShowTitle"}, {"DoubleSized", "DoubleSize"}})
        QTest::newRow(box) << setting << box;
}

void StartupTest::loadCopiesTheFlagsIntoTheCheckBoxes()
{
    QFETCH(QString, setting);
    QFETCH(QString, box);
    // Any value other than 0 counts as set: 7 and -1 must check the box just as 1 does. Each value
    // gets its own fixture, so the journal compared below holds the calls of one start-up.
    for (const int value : {0, 1, 7, -1}) {
        WindowFixture bench;
        bench.fake().setValue(setting, value);
        QVERIFY(bench.open());
        QCOMPARE(bench.control<QCheckBox>(box.toLatin1())->isChecked(), value != 0);
        // Whatever the title says, the frame box starts checked and disabled, and nothing is written back.
        QVERIFY(bench.control<QCheckBox>("ShowFrame")->isChecked());
        QVERIFY(!bench.control<QCheckBox>("ShowFrame")->isEnabled());
        QCOMPARE(bench.fake().calls(), startupSequence);
    }
}

void StartupTest::gameNamesAreSortedIgnoringCase_data()
{
    QTest::addColumn<QVariant>("games");
    QTest::addColumn<QStringList>("entries");

    // An invalid QVariant and an empty list must end alike, with the default entry alone and, as
    // the test's one message-free path, no game to choose.
    QTest::newRow("nothing") << QVariant() << QStringList{"<Default>"};
    QTest::newRow("empty list") << QVariant(QStringList{}) << QStringList{"<Default>"};
    // A comparison by character code would put "ALPINE" before "Alpha", since "L" comes before
    // "l". Ignoring case, "alpha" comes first, because "h" precedes "i".
    QTest::newRow("mixed case") << QVariant(QStringList{"beta", "Alpha", "gamma", "ALPINE"})
                                << QStringList{"<Default>", "Alpha", "ALPINE", "beta", "gamma"};
    // "<" sorts after digits: the default entry takes its sorted place, not the first one.
    QTest::newRow("default in the middle") << QVariant(QStringList{"zeta", "2nd", "10th"})
                                           << QStringList{"10th", "2nd", "<Default>", "zeta"};
    // Numbers and booleans are listed by their text and sorted as text: "2.5" before "42" before
    // "<Default>", then "mars" and "true".
    QTest::newRow("values of other types") << QVariant(QVariantList{42, QStringLiteral("mars"), 2.5, true})
                                           << QStringList{"2.5", "42", "<Default>", "mars", "true"};
}

void StartupTest::gameNamesAreSortedIgnoringCase()
{
    QFETCH(QVariant, games);
    QFETCH(QStringList, entries);
    WindowFixture bench;
    bench.fake().setGameList(games);
    QVERIFY(bench.open());
    auto *selector = bench.control<QComboBox>("GameNames");
    QCOMPARE(::entries(selector), entries);
    // The default entry must be the selected one even where sorting put it in the middle, and
    // Start stays disabled while it is the initial choice.
    QCOMPARE(selector->currentText(), u"<Default>");
    QVERIFY(!bench.control<QPushButton>("StartButton")->isEnabled());
}

void StartupTest::theWindowSaysOnceWhatItCouldNotTake_data()
{
    QTest::addColumn<QVariant>("games");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("says");  // empty: no message at all

    QTest::newRow("lone text") << QVariant(u"Lonely Game"_qs) << QStringList{"<Default>", "Lonely Game"}
                               << QStringList{};
    QTest::newRow("an int") << QVariant(11) << QStringList{"<Default>"} << QStringList{"int"};
    // The message counts items from 1: the nested list at index 1 is reported as item 2 and the
    // map at index 2 as item 3. The two texts around them are still listed.
    QTest::newRow("lists and maps among texts")
        << QVariant(QVariantList{u"Salt Kite"_qs, QVariantList{u"x"_qs}, QVariantMap{}, u"Tin Lagoon"_qs})
        << QStringList{"<Default>", "Salt Kite", "Tin Lagoon"}
        << QStringList{"Item 2 of its list is QVariantList", "Item 3 of its list is QVariantMap"};
}

void StartupTest::theWindowSaysOnceWhatItCouldNotTake()
{
    QFETCH(QVariant, games);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, says);
    // The catcher is set up before the window opens, because the message is raised during
    // start-up.
    MessageBoxCatcher boxes;
    WindowFixture bench;
    bench.fake().setGameList(games);
    QVERIFY(bench.open());
    QCOMPARE(::entries(bench.control<QComboBox>("GameNames")), entries);
    QCOMPARE(bench.control<QComboBox>("GameNames")->currentText(), u"<Default>");
    if (says.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList{});
        return;
    }
    // One message has to cover all refused items: the row with both a list and a map expects two
    // parts in the same text.
    QCOMPARE(boxes.messages.size(), 1);
    const QString text = boxes.messages.first().text;
    QVERIFY2(text.contains(u"GameList(\"\")"_qs), qPrintable(text));
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(text));
    // The window goes on: the whole start-up ran, and the list is usable.
    QVERIFY(bench.fake().calls().contains(u"WindowY()"_qs));
}

void StartupTest::firstFocusIsOnTheSolenoidList()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    // focusWidget() is null when no widget of the program has the keyboard focus, so this check
    // also depends on open() leaving the window active.
    QCOMPARE(QApplication::focusWidget(), bench.control<QWidget>("SolenoidList"));
}

void StartupTest::pickingAGameSelectsItAndRefreshes()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    // The start-up calls are cleared away so that the comparison below covers just what the pick
    // caused: SetSelectedGame, then the nine refresh calls.
    bench.fake().clearCalls();
    QVERIFY(pickGame(bench.window(), QStringLiteral("beta")));
    QCOMPARE(bench.fake().calls(), QStringList{u"SetSelectedGame(\"beta\")"_qs} + refreshSequence);
    QVERIFY(bench.control<QPushButton>("StartButton")->isEnabled());

    bench.fake().clearCalls();
    // The entry's text is not passed on as it stands: "<Default>" reaches the controller as an
    // empty name, and Start is disabled again.
    QVERIFY(pickGame(bench.window(), QStringLiteral("<Default>")));
    QCOMPARE(bench.fake().calls(), QStringList{u"SetSelectedGame(\"\")"_qs} + refreshSequence);
    QVERIFY(!bench.control<QPushButton>("StartButton")->isEnabled());
}

void StartupTest::pickingDefaultWhileRunningAndThenStopping()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    QVERIFY(pickGame(bench.window(), QStringLiteral("Alpha")));
    // The run state is set directly on the window, so the buttons change without an emulation
    // being started.
    bench.window().SetRunState(1);
    QVERIFY(pickGame(bench.window(), QStringLiteral("<Default>")));
    QVERIFY(!bench.control<QPushButton>("StartButton")->isEnabled());
    // The selector's text "<Default>" is not empty, so stopping enables Start again.
    bench.window().SetRunState(0);
    QVERIFY(bench.control<QPushButton>("StartButton")->isEnabled());
}

void StartupTest::pickingAnotherGameWhileRunningEnablesStart()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    QVERIFY(pickGame(bench.window(), QStringLiteral("Alpha")));
    bench.window().SetRunState(1);
    QVERIFY(!bench.control<QPushButton>("StartButton")->isEnabled());
    // Picking a game enables Start although the run state is still 1: after a pick the button
    // follows the chosen entry, and the run state decides again at the next SetRunState.
    QVERIFY(pickGame(bench.window(), QStringLiteral("beta")));
    QVERIFY(bench.control<QPushButton>("StartButton")->isEnabled());
    QCOMPARE(bench.fake().value(QStringLiteral("SelectedGame")).toString(), u"beta");
}

void StartupTest::setRunState_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("startEnabled");
    QTest::addColumn<bool>("runButtonsEnabled");
    QTest::newRow("stopped on a game") << "Alpha" << 0 << true << false;
    // SetRunState(0) enables Start on "<Default>" too, whereas picking that entry disables it. The
    // test picks first and sets the state afterwards, so the state has the last word.
    QTest::newRow("stopped on <Default>") << "<Default>" << 0 << true << false;
    QTest::newRow("running on a game") << "Alpha" << 1 << false << true;
    QTest::newRow("running on <Default>") << "<Default>" << 1 << false << true;
}

void StartupTest::setRunState()
{
    QFETCH(QString, entry);
    QFETCH(int, state);
    QFETCH(bool, startEnabled);
    QFETCH(bool, runButtonsEnabled);
    WindowFixture bench;
    QVERIFY(bench.open());
    QVERIFY(pickGame(bench.window(), entry));
    bench.fake().clearCalls();
    bench.window().SetRunState(state);
    QCOMPARE(bench.control<QPushButton>("StartButton")->isEnabled(), startEnabled);
    // These seven buttons change together, opposite to Start in the four rows above. The name is
    // passed as the failure message to tell which one differed.
    for (const char *name : {"StopButton", "EscapeButton", "DownButton", "UpButton", "EnterButton",
                             "PauseButton", "ResumeButton"})
        QVERIFY2(bench.control<QPushButton>(name)->isEnabled() == runButtonsEnabled, name);
    // SetRunState must change the window without calling the controller.
    QVERIFY(bench.fake().calls().isEmpty());
}

void StartupTest::aFailureDuringLoadIsShownAndEndsTheProgram_data()
{
    QTest::addColumn<QString>("failingCall");
    // The row keeps the full spelling, while the fault is set by the bare name: "GameList(\"\")"
    // is cut at the first parenthesis to "GameList".
    for (const QString &call : startupSequence)
        QTest::newRow(qPrintable(call)) << call.section(QLatin1Char('('), 0, 0);
    // An empty name stands for a failure before there is a controller to call: the test then
    // registers a factory that throws.
    QTest::newRow("creating the controller") << QString();
}

void StartupTest::aFailureDuringLoadIsShownAndEndsTheProgram()
{
    QFETCH(QString, failingCall);
    WindowFixture bench;
    const qint32 code = -70001;
    if (failingCall.isEmpty()) {
        bench.facility.registerFactory(controllerProgramId, [code]() -> std::unique_ptr<kaleidon::Controller> {
            throw kaleidon::ControllerError(code, QStringLiteral("The emulator could not start"));
        });
    } else {
        bench.fake().failOn(failingCall, code, QStringLiteral("The emulator could not start"));
    }
    // It has to be in place before runBenchWindow, which raises the message and returns once the
    // program has ended.
    MessageBoxCatcher catcher;
    const int status = runBenchWindow(bench.facility);
    QVERIFY(status != 0);
    QCOMPARE(catcher.messages.size(), 1);
    QCOMPARE(catcher.messages[0].title, u"KaleidonTest");
    QCOMPARE(catcher.messages[0].buttons, QStringList{u"OK"_qs});
    QVERIFY(catcher.messages[0].text.contains(u"The emulator could not start"));
    QVERIFY(catcher.messages[0].text.contains(u"-70001"));
    // After the run no BenchWindow may remain among the top-level widgets, hidden ones included.
    for (QWidget *widget : QApplication::topLevelWidgets())
        QVERIFY2(!qobject_cast<BenchWindow *>(widget), "no window may be left behind");
}

void StartupTest::closingDropsTheControllerWithoutStopping()
{
    WindowFixture bench;
    // The journal is held through a shared pointer because closing the window destroys the fake,
    // and the calls are read after that. The QPointer turns null at that destruction.
    const std::shared_ptr<const QStringList> journal = bench.fake().journal();
    QPointer<FakeController> controller(&bench.fake());
    QVERIFY(bench.open());
    bench.window().SetRunState(1);
    QVERIFY(bench.window().close());
    QVERIFY(controller.isNull());
    QVERIFY(!journal->contains(u"StopEmulation()"_qs));
    // Equality with the start-up list shows that closing made no call at all, StopEmulation
    // included.
    QCOMPARE(*journal, startupSequence);
}

void StartupTest::closingEndsTheProgramWhileAControllerWindowStaysOpen()
{
    WindowFixture bench;
    // A window of the controller's own, opened at load, that stays open whoever asks it to close.
    StubbornWindow controllerWindow;
    // The observer shows the window at KeyboardEnabled(), the first call of the load, so it is
    // already open when the bench window is closed.
    bench.fake().setCallObserver([&controllerWindow](const QString &call) {
        if (call == u"KeyboardEnabled()")
            controllerWindow.show();
    });
    // The closing is queued here because runBenchWindow blocks until the program ends; it runs
    // once events are processed, and closes a bench window that is visible by then.
    QTimer::singleShot(0, [] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<BenchWindow *>(widget) && widget->isVisible())
                widget->close();
        }
    });
    // Should the program go on, the test ends it and fails.
    bool wentOn = false;
    // Passing controllerWindow as context drops the timer with that window, so the lambda cannot
    // run after the locals it refers to are gone.
    QTimer::singleShot(5000, &controllerWindow, [&] {
        wentOn = true;
        QCoreApplication::exit(1);
    });

    QCOMPARE(runBenchWindow(bench.facility), 0);
    QVERIFY(!wentOn);
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
