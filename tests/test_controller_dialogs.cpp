// SPDX-License-Identifier: MIT
// The controller's dialogs and queries through real buttons: Options, Pathes, About, Check ROMS, GetMech.
#include "MessageBoxCatcher.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <limits>

namespace {

// What RefreshSettings reads, in its order.
const QStringList refreshCalls = {"RomPath()", "ConfigPath()", "NvramPath()", "SamplePath()", "ImagePath()",
                                  "BorderX()", "BorderY()", "WindowX()", "WindowY()"};

// Edits through key events, so the field's own input handling sees the text as it would a user's;
// setText would bypass it.
void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    // Needed for an empty text: keyClicks then sends nothing, and the old text would only stay
    // selected.
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClicks(field, text);
}

}  // namespace

// Qt Test runs each "_data" slot before the slot it is named after, then runs that one once per
// row. Every test opens its own WindowFixture, so no setting or recorded call carries over between
// rows.
class ControllerDialogsTest : public QObject
{
    Q_OBJECT

private slots:
    void dialogsOpenAndOptionsAndPathesRefresh_data();
    void dialogsOpenAndOptionsAndPathesRefresh();
    void onlyMinusOneIsAValidRomSet_data();
    void onlyMinusOneIsAValidRomSet();
    void getMechShowsTheValueOfTheTypedNumber();
    void getMechWithNoNumberAsksNothing_data();
    void getMechWithNoNumberAsksNothing();
};

// "dialog" is the exact text the fake records for the call, argument included; "refreshes" tells
// whether the settings are read again after it.
void ControllerDialogsTest::dialogsOpenAndOptionsAndPathesRefresh_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<bool>("refreshes");
    QTest::newRow("Options") << "Options" << "ShowOptionsDialog(0)" << true;
    QTest::newRow("Pathes") << "Pathes" << "ShowPathsDialog(0)" << true;
    QTest::newRow("About") << "About" << "ShowAboutDialog(1)" << false;
}

void ControllerDialogsTest::dialogsOpenAndOptionsAndPathesRefresh()
{
    QFETCH(QString, button);
    QFETCH(QString, dialog);
    QFETCH(bool, refreshes);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    // What a dialog might have changed; the window must show it only after a refresh.
    fixture.fake().setValue(QStringLiteral("RomPath"), QStringLiteral("/new/roms"));
    fixture.fake().setValue(QStringLiteral("WindowX"), -12);
    // Drops what opening the window recorded, so the list below holds only what the click caused.
    fixture.fake().clearCalls();

    fixture.click(qPrintable(button));
    // Compares the whole list, so a missing, extra or reordered read fails too: Options gives its
    // dialog call and then the nine reads, About its dialog call alone.
    QCOMPARE(fixture.fake().calls(), refreshes ? QStringList(dialog) + refreshCalls : QStringList(dialog));
    QCOMPARE(fixture.control<QLineEdit>("RomDirs")->text(), refreshes ? QStringLiteral("/new/roms") : QStringLiteral("/roms"));
    QCOMPARE(fixture.control<QLineEdit>("WindowPosX")->text(), refreshes ? QStringLiteral("-12") : QStringLiteral("30"));

    // Nothing changed in the dialog: the refresh runs all the same.
    fixture.fake().clearCalls();
    fixture.click(qPrintable(button));
    QCOMPARE(fixture.fake().calls(), refreshes ? QStringList(dialog) + refreshCalls : QStringList(dialog));
}

// The rows separate -1 from looser tests: "not zero" would also accept 1, 2 and -2, and "negative"
// would accept -2 and the lowest int.
void ControllerDialogsTest::onlyMinusOneIsAValidRomSet_data()
{
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("valid");
    QTest::newRow("-1 is valid") << -1 << true;
    QTest::newRow("0") << 0 << false;
    QTest::newRow("1") << 1 << false;
    QTest::newRow("-2") << -2 << false;
    QTest::newRow("2") << 2 << false;
    QTest::newRow("lowest") << std::numeric_limits<int>::min() << false;
    QTest::newRow("highest") << std::numeric_limits<int>::max() << false;
}

void ControllerDialogsTest::onlyMinusOneIsAValidRomSet()
{
    QFETCH(int, result);
    QFETCH(bool, valid);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    fixture.fake().setValue(QStringLiteral("CheckRomSet"), result);
    fixture.fake().clearCalls();
    // Must exist before the click, since the box comes up while the click is handled.
    MessageBoxCatcher catcher;
    fixture.click("CheckRoms");
    QCOMPARE(fixture.fake().calls(), QStringList("CheckRomSet(0, 0)"));
    if (valid) {
        // A valid set is reported by silence: no box at all.
        QCOMPARE(catcher.messages.size(), 0);
        return;
    }
    QCOMPARE(catcher.messages.size(), 1);
    QCOMPARE(catcher.messages[0].title, QStringLiteral("KaleidonTest"));
    QCOMPARE(catcher.messages[0].text, QStringLiteral("ROM set is invalid"));
    QCOMPARE(catcher.messages[0].buttons, QStringList("OK"));
}

void ControllerDialogsTest::getMechShowsTheValueOfTheTypedNumber()
{
    WindowFixture fixture;
    // The fake answers MechValue(n) from the value named "Mech" followed by n, so Mech0 serves the
    // first click and Mech2 the later ones.
    fixture.fake().setValue(QStringLiteral("Mech0"), 17);
    fixture.fake().setValue(QStringLiteral("Mech2"), -5);
    QVERIFY(fixture.open());
    auto *result = fixture.control<QLabel>("MechResult");
    fixture.fake().clearCalls();

    // Fetched once and kept across the clicks, so the name it gives has to follow the label's
    // text.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(result);
    QVERIFY(node);
    fixture.click("GetMech");  // MechNo starts as "0"
    QCOMPARE(result->text(), QStringLiteral("17"));
    QCOMPARE(node->text(QAccessible::Name), u"Mech value 17");

    typeInto(fixture.control<QLineEdit>("MechNo"), QStringLiteral("2.5"));  // halves to even: 2
    fixture.click("GetMech");
    QCOMPARE(result->text(), QStringLiteral("-5"));  // replaced, nothing accumulates
    QCOMPARE(node->text(QAccessible::Name), u"Mech value -5");
    // Both clicks are in the list; rounding 2.5 up would have recorded MechValue(3) here.
    QCOMPARE(fixture.fake().calls(), QStringList({"MechValue(0)", "MechValue(2)"}));

    // A value wider than the label's place shows in full as its tooltip.
    fixture.fake().setValue(QStringLiteral("Mech2"), std::numeric_limits<qint32>::min());
    // MechNo still holds "2.5", so this asks for mech 2 again and gets the new value.
    fixture.click("GetMech");
    QCOMPARE(result->toolTip(), u"-2147483648");
}

// The last two rows lie one past each end of the 32-bit range.
void ControllerDialogsTest::getMechWithNoNumberAsksNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << "";
    QTest::newRow("letters") << "abc";
    QTest::newRow("lone minus") << "-";
    QTest::newRow("over 32 bits") << "2147483648";
    QTest::newRow("under 32 bits") << "-2147483649";
}

void ControllerDialogsTest::getMechWithNoNumberAsksNothing()
{
    QFETCH(QString, text);

    WindowFixture fixture;
    fixture.fake().setValue(QStringLiteral("Mech0"), 3);
    QVERIFY(fixture.open());
    // Puts a known 3 in the label first, so the last check can tell a kept value from one that was
    // cleared or overwritten.
    fixture.click("GetMech");
    auto *result = fixture.control<QLabel>("MechResult");
    QCOMPARE(result->text(), QStringLiteral("3"));
    typeInto(fixture.control<QLineEdit>("MechNo"), text);
    fixture.fake().clearCalls();

    MessageBoxCatcher catcher;
    fixture.click("GetMech");
    // The text is refused before the controller is asked anything.
    QCOMPARE(fixture.fake().calls(), QStringList());
    QCOMPARE(catcher.messages.size(), 1);
    QVERIFY(catcher.messages[0].text.contains(u"mechanics number"));
    QVERIFY(catcher.messages[0].text.contains(u"-2147483648 to 2147483647"));
    QCOMPARE(result->text(), QStringLiteral("3"));
}

// Makes the QApplication that the widgets need; the moc file is included because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(ControllerDialogsTest)
#include "test_controller_dialogs.moc"
