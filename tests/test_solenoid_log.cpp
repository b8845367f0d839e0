// SPDX-License-Identifier: MIT
// The solenoid log: one line per event, in order, the newest in view and none selected, and a
// list box that stays a list box (keys, mouse, screen reader) however long it grows.
#include "GameRun.h"
#include "EventCounter.h"
#include "SolenoidListView.h"
#include "SolenoidLogModel.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QScreen>
#include <QItemSelectionModel>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

namespace {

QString lineOf(const QListView *list, int row)
{
    return list->model()->index(row, 0).data().toString();
}

// Whether the row lies wholly inside the list's viewport.
bool inView(const QListView *list, int row)
{
    return list->viewport()->rect().contains(list->visualRect(list->model()->index(row, 0)));
}

// A list of every row an int can count, each row's text made from its number: the log at its
// bound, without the memory it would take.
class EveryRowModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : std::numeric_limits<int>::max();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        return role == Qt::DisplayRole ? QVariant(QStringLiteral("Row %1").arg(index.row())) : QVariant();
    }
};

// Raises count events from a thread of its own, as a controller's emulation thread does,
// while the window's thread goes on taking them.
std::thread emitFromAnotherThread(FakeController &fake, int count)
{
    return std::thread([&fake, count] {
        for (int i = 0; i < count; ++i) {
            fake.emitSolenoid(i, i % 3);
            if (i % 1000 == 0)
                fake.emitStateChange(i);
        }
    });
}

// A controller whose emulation thread, once started, raises events until the controller is
// destroyed, and joins that thread in its destructor, as a real controller does.
class EmittingController : public FakeController
{
public:
    ~EmittingController() override
    {
        stop_ = true;
        if (emulation_.joinable())
            emulation_.join();
    }
    void StartEmulation(qint32 first, qint32 second) override
    {
        FakeController::StartEmulation(first, second);
        emulation_ = std::thread([this] {
            for (qint32 i = 0; !stop_; ++i)
                emitSolenoid(i, 1);
        });
    }

private:
    std::atomic<bool> stop_{false};
    std::thread emulation_;
};

}  // namespace

class SolenoidLogTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void eventBecomesItsLine_data();
    void eventBecomesItsLine();
    void burstFromAnotherThreadKeepsItsOrder();
    void newestLineInViewAndNoneSelectedAfterEveryEvent();
    void linesOfManyTurnsBeforeAFrameMakeOnePaint();
    void aSteadyStreamIsShownOnceAFrame();
    void stateChangeChangesNothing();
    void fullLogSaysSoInItsLastLine_data();
    void fullLogSaysSoInItsLastLine();
    void fullLogCountsOnAndStopsGrowing();
    void windowGoesWhileTheControllerStillEmits();
    void longLogScrollsByKeyboardAndMouse();
    void logAtItsBoundScrollsToEitherEnd();
    void screenReaderReadsTheLines();

private:
    QListView *list() const { return fixture_->control<QListView>("SolenoidList"); }
    int lines() const { return list()->model()->rowCount(); }

    std::unique_ptr<WindowFixture> fixture_;
};

void SolenoidLogTest::init()
{
    fixture_ = std::make_unique<WindowFixture>();
    QVERIFY(fixture_->open());
}

void SolenoidLogTest::cleanup()
{
    fixture_.reset();
}

void SolenoidLogTest::eventBecomesItsLine_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("active");
    QTest::addColumn<QString>("line");

    QTest::newRow("on") << 12 << 1 << "Solenoid 12 is on";
    QTest::newRow("off") << 12 << 0 << "Solenoid 12 is off";
    QTest::newRow("negative number") << -3 << 1 << "Solenoid -3 is on";
    QTest::newRow("zero") << 0 << 0 << "Solenoid 0 is off";
    QTest::newRow("active 7 is on") << 5 << 7 << "Solenoid 5 is on";
    QTest::newRow("active -1 is on") << 5 << -1 << "Solenoid 5 is on";
    QTest::newRow("lowest number") << std::numeric_limits<int>::min() << 0 << "Solenoid -2147483648 is off";
}

void SolenoidLogTest::eventBecomesItsLine()
{
    QFETCH(int, number);
    QFETCH(int, active);
    QFETCH(QString, line);

    // No game runs: lines come whenever the controller sends them.
    fixture_->fake().emitSolenoid(number, active);
    QTRY_COMPARE(lines(), 1);
    QCOMPARE(lineOf(list(), 0), line);
    QCOMPARE(list()->model()->index(0, 0).data(Qt::AccessibleTextRole).toString(), line);
}

void SolenoidLogTest::burstFromAnotherThreadKeepsItsOrder()
{
    constexpr int count = 200000;
    std::thread emulation = emitFromAnotherThread(fixture_->fake(), count);
    const auto joined = qScopeGuard([&emulation] { emulation.join(); });
    QTRY_COMPARE_WITH_TIMEOUT(lines(), count, 60000);
    for (int row = 0; row < count; ++row) {
        const QString expected = QStringLiteral("Solenoid %1 is %2").arg(row).arg(row % 3 ? "on" : "off");
        if (lineOf(list(), row) != expected)
            QFAIL(qPrintable(QStringLiteral("line %1 is \"%2\", not \"%3\"").arg(row).arg(lineOf(list(), row), expected)));
    }
    QTest::qWait(50);  // nothing more arrives: no line was doubled
    QCOMPARE(lines(), count);
}

void SolenoidLogTest::newestLineInViewAndNoneSelectedAfterEveryEvent()
{
    for (int i = 0; i < 20; ++i)
        fixture_->fake().emitSolenoid(i, 1);
    QTRY_COMPARE(lines(), 20);
    // The user picks an old line; the next event takes the highlight away again.
    list()->scrollToTop();
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualRect(list()->model()->index(1, 0)).center());
    QVERIFY(list()->selectionModel()->isSelected(list()->model()->index(1, 0)));

    for (int i = 20; i < 40; ++i) {
        fixture_->fake().emitSolenoid(i, 0);
        QTRY_COMPARE(lines(), i + 1);
        QVERIFY2(inView(list(), i), qPrintable(QStringLiteral("line %1 is out of view").arg(i)));
        QVERIFY(!list()->selectionModel()->hasSelection());
    }
    // Past the time for a double click, the log stays at its newest line, not at the one clicked.
    QTest::qWait(QApplication::doubleClickInterval() + 200);
    QVERIFY(inView(list(), 39));
}

void SolenoidLogTest::linesOfManyTurnsBeforeAFrameMakeOnePaint()
{
    QListView *log = list();
    QSignalSpy insertions(log->model(), &QAbstractItemModel::rowsInserted);
    QTest::qWait(50);  // the window's first paints are done
    EventCounter counter(log->viewport(), QEvent::Paint);

    // Fifty slices, each handled in a turn of its own, all before the next frame: handling
    // posted events alone lets no timer run, so no frame passes however slow the machine.
    constexpr int batches = 50;
    constexpr int perBatch = 10;
    for (int batch = 0; batch < batches; ++batch) {
        for (int i = 0; i < perBatch; ++i)
            fixture_->fake().emitSolenoid(batch * perBatch + i, 1);
        QCoreApplication::sendPostedEvents();
    }
    QTRY_COMPARE(lines(), batches * perBatch);
    QTest::qWait(50);  // frames come and go with nothing new
    QCOMPARE(insertions.size(), 1);
    QCOMPARE(counter.count, 1);
    QVERIFY(inView(log, lines() - 1));
    QVERIFY(!log->selectionModel()->hasSelection());
}

void SolenoidLogTest::aSteadyStreamIsShownOnceAFrame()
{
    QListView *log = list();
    QSignalSpy insertions(log->model(), &QAbstractItemModel::rowsInserted);
    // An event every fifth of a millisecond, from the controller's thread, for half a second:
    // many turns of the event loop each frame, and timers running between them.
    constexpr int events = 2500;
    QElapsedTimer streamed;
    streamed.start();
    std::thread stream([this] {
        for (int i = 0; i < events; ++i) {
            fixture_->fake().emitSolenoid(i, 1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    QTRY_COMPARE_WITH_TIMEOUT(lines(), events, 10000);
    const qint64 elapsed = streamed.elapsed();
    stream.join();
    // The screen's own frame, as its refresh rate gives it, not as the window's pacing reads it.
    const double refreshRate = log->screen()->refreshRate();
    const qint64 frame = qint64(1000 / (refreshRate >= 1 ? refreshRate : 60));
    // Each insertion shows a frame's lines: at most one per frame, with one at either end.
    QVERIFY2(insertions.size() <= elapsed / frame + 2,
             qPrintable(QStringLiteral("%1 insertions in %2 ms, %3 ms a frame").arg(insertions.size()).arg(elapsed).arg(frame)));
}

void SolenoidLogTest::stateChangeChangesNothing()
{
    QVERIFY(startGame(fixture_->window()));
    for (int i = 0; i < 30; ++i)
        fixture_->fake().emitSolenoid(i, 1);
    QTRY_COMPARE(lines(), 30);
    // The user scrolls up in the quiet log and picks a line there.
    QListView *log = list();
    log->scrollToTop();
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, log->visualRect(log->model()->index(1, 0)).center());
    const QStringList callsBefore = fixture_->fake().calls();

    for (qint32 state : {0, 1, 2, -1})
        fixture_->fake().emitStateChange(state);
    QTest::qWait(50);  // a few frames pass
    QCOMPARE(lines(), 30);
    QCOMPARE(log->verticalScrollBar()->value(), 0);
    QCOMPARE(log->selectionModel()->selectedIndexes(), QModelIndexList{log->model()->index(1, 0)});
    QVERIFY(fixture_->control<QPushButton>("StopButton")->isEnabled());
    QVERIFY(!fixture_->control<QPushButton>("StartButton")->isEnabled());
    QCOMPARE(fixture_->fake().calls(), callsBefore);
}

void SolenoidLogTest::fullLogSaysSoInItsLastLine_data()
{
    QTest::addColumn<int>("events");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("lastLine");

    // A log of four rows: three lines, and the row that says the log is full.
    QTest::newRow("room to spare") << 2 << 2 << "Solenoid 1 is on";
    QTest::newRow("full of lines") << 3 << 3 << "Solenoid 2 is on";
    QTest::newRow("one event too many") << 4 << 4 << "Log full: 1 more event not shown";
    QTest::newRow("many too many") << 1000 << 4 << "Log full: 997 more events not shown";
}

void SolenoidLogTest::fullLogSaysSoInItsLastLine()
{
    QFETCH(int, events);
    QFETCH(int, rows);
    QFETCH(QString, lastLine);

    SolenoidLogModel log(nullptr, 4);
    for (int i = 0; i < events; ++i)
        log.append(i, true);
    QVERIFY(log.publish());
    QCOMPARE(log.rowCount(), rows);
    QCOMPARE(log.index(rows - 1).data().toString(), lastLine);
    QCOMPARE(log.index(rows - 1).data(Qt::AccessibleTextRole).toString(), lastLine);
}

void SolenoidLogTest::fullLogCountsOnAndStopsGrowing()
{
    // More rows than one chunk of storage holds, so that a second, shorter chunk is needed.
    constexpr int rows = 100000;
    SolenoidLogModel log(nullptr, rows);
    for (int i = 0; i < rows; ++i)
        log.append(i, i % 2);
    QVERIFY(log.publish());
    const std::size_t fullBytes = log.storageBytes();
    QCOMPARE(log.index(rows - 1).data().toString(), QStringLiteral("Log full: 1 more event not shown"));

    // The log goes on counting, in place: no row is added, the count row changes.
    QSignalSpy changes(&log, &QAbstractItemModel::dataChanged);
    QSignalSpy insertions(&log, &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 1000000; ++i)
        log.append(i, true);
    QVERIFY(log.publish());
    QCOMPARE(log.rowCount(), rows);
    QCOMPARE(log.index(rows - 1).data().toString(), QStringLiteral("Log full: 1000001 more events not shown"));
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes[0][0].value<QModelIndex>().row(), rows - 1);
    QCOMPARE(insertions.size(), 0);
    QCOMPARE(log.storageBytes(), fullBytes);
    QVERIFY(fullBytes < std::size_t(rows) * 9);  // the second chunk no longer than the log needs
    // The lines before the count are the first events, in order.
    QCOMPARE(log.index(rows - 2).data().toString(), QStringLiteral("Solenoid 99998 is off"));
    QCOMPARE(log.index(0).data().toString(), QStringLiteral("Solenoid 0 is off"));

    // Nothing new: the log is as it was.
    QVERIFY(!log.publish());
    QCOMPARE(changes.size(), 1);
}

void SolenoidLogTest::windowGoesWhileTheControllerStillEmits()
{
    ControllerFacility facility;
    facility.registerFactory(controllerProgramId, [] { return std::make_unique<EmittingController>(); });
    for (bool closeFirst : {true, false}) {
        auto window = std::make_unique<BenchWindow>(facility);
        QVERIFY(window->load());
        window->show();
        QVERIFY(startGame(*window));
        const QAbstractItemModel *log = window->findChild<QListView *>("SolenoidList")->model();
        QTRY_VERIFY(log->rowCount() > 1000);
        if (closeFirst) {
            // Closing releases the controller, whose thread stops; the lines so far stay.
            window->close();
            const auto settled = [log] {
                const int before = log->rowCount();
                QTest::qWait(30);
                return log->rowCount() == before;
            };
            QTRY_VERIFY(settled());
            QVERIFY(log->rowCount() > 1000);
        }
        // Destroyed with the thread still running, the controller goes before the collector.
        window.reset();
    }
}

void SolenoidLogTest::longLogScrollsByKeyboardAndMouse()
{
    constexpr int count = 100000;
    emitFromAnotherThread(fixture_->fake(), count).join();
    QTRY_COMPARE_WITH_TIMEOUT(lines(), count, 60000);
    QListView *log = list();
    QVERIFY(inView(log, count - 1));
    log->setFocus();

    QTest::keyClick(log, Qt::Key_Home);
    QCOMPARE(log->currentIndex().row(), 0);
    QVERIFY(inView(log, 0));
    QTest::keyClick(log, Qt::Key_Down);
    QCOMPARE(log->currentIndex().row(), 1);
    QTest::keyClick(log, Qt::Key_PageDown);
    const int afterPage = log->currentIndex().row();
    QVERIFY2(afterPage > 2, qPrintable(QString::number(afterPage)));
    QVERIFY(inView(log, afterPage));
    QTest::keyClick(log, Qt::Key_End);
    QCOMPARE(log->currentIndex().row(), count - 1);
    QVERIFY(inView(log, count - 1));

    // The wheel scrolls up; a click picks the line under the pointer.
    const int bottomTop = log->verticalScrollBar()->value();
    QWheelEvent wheel(QPointF(10, 10), log->viewport()->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(log->viewport(), &wheel);
    QVERIFY(log->verticalScrollBar()->value() < bottomTop);
    const int top = log->indexAt(QPoint(5, 1)).row();
    QVERIFY(top < count - 3);
    const QRect third = log->visualRect(log->model()->index(top + 2, 0));
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(log->currentIndex().row(), top + 2);
    QVERIFY(log->selectionModel()->isSelected(log->model()->index(top + 2, 0)));
    QCOMPARE(log->indexAt(third.center()).data().toString(), lineOf(log, top + 2));
}

void SolenoidLogTest::logAtItsBoundScrollsToEitherEnd()
{
    EveryRowModel rows;
    SolenoidListView log;
    log.setModel(&rows);
    log.resize(200, 100);
    log.show();
    QVERIFY(QTest::qWaitForWindowExposed(&log));
    constexpr int last = std::numeric_limits<int>::max() - 1;

    QTest::keyClick(&log, Qt::Key_End);
    QCOMPARE(log.currentIndex().row(), last);
    QVERIFY(inView(&log, last));
    QCOMPARE(log.indexAt(log.visualRect(rows.index(last)).center()).row(), last);
    QTest::keyClick(&log, Qt::Key_PageUp);
    QVERIFY(log.currentIndex().row() < last);
    QVERIFY(inView(&log, log.currentIndex().row()));
    QTest::keyClick(&log, Qt::Key_PageDown);
    QTest::keyClick(&log, Qt::Key_PageDown);
    QCOMPARE(log.currentIndex().row(), last);
    log.grab();  // paints the last rows

    QTest::keyClick(&log, Qt::Key_Home);
    QCOMPARE(log.currentIndex().row(), 0);
    QVERIFY(inView(&log, 0));
    QTest::mouseClick(log.viewport(), Qt::LeftButton, {}, log.visualRect(rows.index(1)).center());
    QCOMPARE(log.currentIndex().row(), 1);
}

void SolenoidLogTest::screenReaderReadsTheLines()
{
    for (int i = 0; i < 5; ++i)
        fixture_->fake().emitSolenoid(i, i % 2);
    QTRY_COMPARE(lines(), 5);
    QAccessibleInterface *reader = QAccessible::queryAccessibleInterface(list());
    QVERIFY(reader);
    QCOMPARE(reader->role(), QAccessible::List);
    QCOMPARE(reader->childCount(), 5);
    QCOMPARE(reader->child(3)->text(QAccessible::Name), QStringLiteral("Solenoid 3 is on"));
    QCOMPARE(reader->child(4)->role(), QAccessible::ListItem);
    QVERIFY(!(reader->child(4)->state().invisible));
}

QTEST_MAIN(SolenoidLogTest)
#include "test_solenoid_log.moc"
