// SPDX-License-Identifier: MIT
// The solenoid log's menu and keys: Copy puts the selected lines on the clipboard, Save As
// writes the whole of a large log, one line an event, while the window goes on; the Switch
// tool presses, releases and toggles a switch the cabinet has no button for.
#include "GameRun.h"
#include "ModalDriver.h"
#include "WindowFixture.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <thread>

namespace {

QPoint rowCentre(const QListView *list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

}  // namespace

class TestLogActions : public QObject
{
    Q_OBJECT

private slots:
    void copyPutsTheSelectedLinesOnTheClipboard()
    {
        WindowFixture fixture;
        QVERIFY(fixture.open());
        QVERIFY(startGame(fixture.window()));
        for (int number = 1; number <= 5; ++number)
            fixture.fake().emitSolenoid(number, number % 2);
        auto *list = fixture.control<QListView>("SolenoidList");
        QTRY_COMPARE(list->model()->rowCount(), 5);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCentre(list, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowCentre(list, 3));
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Solenoid 2 is off\nSolenoid 3 is on\nSolenoid 4 is off\n"));
        // Nothing selected: nothing copied, the clipboard keeps what it had.
        list->clearSelection();
        QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Solenoid 2 is off\nSolenoid 3 is on\nSolenoid 4 is off\n"));
    }

    void saveAsWritesTheWholeLargeLog()
    {
        constexpr int events = 1'000'000;
        WindowFixture fixture;
        QVERIFY(fixture.open());
        QVERIFY(startGame(fixture.window()));
        std::thread emulation([&] {
            for (int i = 0; i < events; ++i)
                fixture.fake().emitSolenoid(i % 97 - 48, i % 3 == 0);
        });
        auto *list = fixture.control<QListView>("SolenoidList");
        QTRY_COMPARE_WITH_TIMEOUT(list->model()->rowCount(), events, 60000);
        emulation.join();

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        ModalDriver driver(QStringLiteral("SaveLogDialog"), [&](QWidget *widget) {
            auto *dialog = qobject_cast<QFileDialog *>(widget);
            dialog->selectFile(path);
            static_cast<QDialog *>(dialog)->accept();  // as its Save button does
        });
        QSignalSpy saved(&fixture.window().logSaver(), &LogSaver::saved);
        QTest::keyClick(&fixture.window(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(driver.ran());
        // Lines that come while it saves join the log, not the file, which holds the log as it was.
        fixture.fake().emitSolenoid(999, 1);
        QVERIFY(saved.wait(60000));
        QCOMPARE(saved.first().at(2).toString(), QString());
        QCOMPARE(saved.first().at(1).toInt(), events);
        QTRY_COMPARE(list->model()->rowCount(), events + 1);

        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> written = file.readAll().split('\n');
        QCOMPARE(written.size(), events + 1);  // the last line ends with its newline too
        QVERIFY(written.last().isEmpty());
        for (const int row : {0, 1, 2, 47, 48, 49, events / 2, events - 1})
            QCOMPARE(QString::fromUtf8(written.at(row)), list->model()->index(row, 0).data().toString());
    }

    void switchToolDrivesAnySwitch()
    {
        WindowFixture fixture;
        QVERIFY(fixture.open());
        QVERIFY(startGame(fixture.window()));
        // The log's menu offers it, as Ctrl+K does.
        const auto *list = fixture.control<QListView>("SolenoidList");
        QStringList menu;
        for (const QAction *action : list->actions())
            menu << action->text();
        QCOMPARE(menu, QStringList({"Copy", "Save As\u2026", "", "Switch\u2026"}));
        QTest::keyClick(&fixture.window(), Qt::Key_K, Qt::ControlModifier);
        auto *tool = fixture.window().findChild<QDialog *>(QStringLiteral("SwitchTool"));
        QVERIFY(tool && tool->isVisible() && !tool->isModal());
        QCOMPARE(tool->windowTitle(), QStringLiteral("Switch"));
        auto *number = tool->findChild<QLineEdit *>(QStringLiteral("SwitchNumber"));
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("13"));
        fixture.fake().clearCalls();
        const QStringList switchCalls{QStringLiteral("SetSwitch"), QStringLiteral("GetSwitch")};
        for (const char *button : {"SwitchPress", "SwitchRelease", "SwitchToggle", "SwitchToggle"})
            QTest::mouseClick(tool->findChild<QPushButton *>(QLatin1String(button)), Qt::LeftButton);
        QCOMPARE(fixture.fake().calls(switchCalls),
                 QStringList({"SetSwitch(13, 1)", "SetSwitch(13, 0)", "GetSwitch(13)", "SetSwitch(13, 1)",
                              "GetSwitch(13)", "SetSwitch(13, 0)"}));
        // A number that does not fit sends nothing.
        number->selectAll();
        QTest::keyClicks(number, QStringLiteral("x1"));
        fixture.fake().clearCalls();
        QTest::mouseClick(tool->findChild<QPushButton *>(QStringLiteral("SwitchPress")), Qt::LeftButton);
        QCOMPARE(fixture.fake().calls(switchCalls), QStringList());
    }
};

QTEST_MAIN(TestLogActions)
#include "test_log_actions.moc"
