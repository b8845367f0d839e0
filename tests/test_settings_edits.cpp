// SPDX-License-Identifier: MIT
// Settings edits through real widgets: each flag and number is written as the user changes it.
#include "MessageBoxCatcher.h"
#include "NumberField.h"
#include "WindowFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <limits>

namespace {

// Selects the whole text of a field and removes it, as a user does with Ctrl+A and Backspace.
void clearAsUser(QLineEdit *field)
{
    field->setFocus();
    // The selection goes in a single edit, so the field passes from its old text straight to
    // empty. Removing one character at a time would leave shorter numbers on the way, and each of
    // those could be written.
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Backspace);
}

// Both signs must be there. A tooltip alone proves nothing, since an accepted number has one too,
// its own text. A property that was never set gives an invalid QVariant, which does not equal
// false, so such a field counts as unmarked.
bool isMarked(const QLineEdit *field)
{
    return field->property(acceptableProperty) == QVariant(false) && !field->toolTip().isEmpty();
}

}  // namespace

// Each test opens a WindowFixture of its own, acts on the widgets and then compares the calls its
// fake controller logged. Most comparisons are of the whole log in order, so an extra, missing or
// repeated write fails as surely as a wrong value.
class SettingsEditsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row built by the slot of the same name ending in _data, so
    // the two names must stay paired.
    void eachBoxWritesItsOwnSetting_data();
    void eachBoxWritesItsOwnSetting();
    void showTitleEnablesShowFrameOnlyWhileUnchecked();
    void typedDigitsAreWrittenAsTheyCome_data();
    void typedDigitsAreWrittenAsTheyCome();
    void fractionsAreWrittenRoundedHalvesToEven();
    void theLocalesDecimalSeparatorIsTaken();
    void textThatIsNoNumberIsMarkedUntilMended_data();
    void textThatIsNoNumberIsMarkedUntilMended();
    void screenReaderEditsWriteAsTypingDoes_data();
    void screenReaderEditsWriteAsTypingDoes();
    void aRefreshShowsTheControllersTextAndWritesNothingBack_data();
    void aRefreshShowsTheControllersTextAndWritesNothingBack();
};

// The first four boxes have a row for each starting state, so both an unchecking and a checking
// click get to be the first one.
void SettingsEditsTest::eachBoxWritesItsOwnSetting_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("setting");
    QTest::addColumn<int>("loaded");  // the setting's value when the window loads
    QTest::addColumn<bool>("checkedFirst");

    // A non-zero setting other than 1 still shows as checked, and the click writes 0.
    QTest::newRow("EnableKeyboard off") << "EnableKeyboard" << "KeyboardEnabled" << 0 << false;
    QTest::newRow("EnableKeyboard on") << "EnableKeyboard" << "KeyboardEnabled" << 5 << true;
    QTest::newRow("ShowDMDOnly off") << "ShowDMDOnly" << "DmdOnly" << 0 << false;
    QTest::newRow("ShowDMDOnly on") << "ShowDMDOnly" << "DmdOnly" << 1 << true;
    QTest::newRow("ShowTitle off") << "ShowTitle" << "TitleShown" << 0 << false;
    QTest::newRow("ShowTitle on") << "ShowTitle" << "TitleShown" << -1 << true;
    QTest::newRow("DoubleSize off") << "DoubleSize" << "DoubleSized" << 0 << false;
    QTest::newRow("DoubleSize on") << "DoubleSize" << "DoubleSized" << 1 << true;
    // ShowFrame is never loaded: it starts checked and is enabled by unchecking ShowTitle.
    QTest::newRow("ShowFrame") << "ShowFrame" << "FrameShown" << 0 << true;
}

void SettingsEditsTest::eachBoxWritesItsOwnSetting()
{
    QFETCH(QString, box);
    QFETCH(QString, setting);
    QFETCH(int, loaded);
    QFETCH(bool, checkedFirst);

    WindowFixture fixture;
    fixture.fake().setValue(setting, loaded);
    // ShowFrame needs TitleShown at 1, so that the click on ShowTitle below unchecks it and
    // thereby enables ShowFrame; from 0 that click would check it instead. In the ShowTitle rows
    // this sets the same value as the line before.
    fixture.fake().setValue(QStringLiteral("TitleShown"), box == u"ShowFrame" ? 1 : loaded);
    QVERIFY(fixture.open());
    if (box == u"ShowFrame")
        fixture.click("ShowTitle");
    auto *checkBox = fixture.control<QCheckBox>(qPrintable(box));
    QCOMPARE(checkBox->isChecked(), checkedFirst);
    // Drops what opening the window logged and, for ShowFrame, the SetTitleShown(0) of the
    // preparing click, so that just the two clicks under test remain.
    fixture.fake().clearCalls();

    // Only the first marker is filled here: for DmdOnly this gives "SetDmdOnly(%2)", and each
    // later arg() makes a copy with the value in place.
    const QString write = QStringLiteral("Set%1(%2)").arg(setting);
    fixture.click(qPrintable(box));
    QCOMPARE(checkBox->isChecked(), !checkedFirst);
    fixture.click(qPrintable(box));
    QCOMPARE(checkBox->isChecked(), checkedFirst);
    // The second click writes a plain 1, not the value that was loaded: KeyboardEnabled loaded as
    // 5 gives SetKeyboardEnabled(0), then SetKeyboardEnabled(1).
    QCOMPARE(fixture.fake().calls(), QStringList({write.arg(checkedFirst ? 0 : 1), write.arg(checkedFirst ? 1 : 0)}));
}

void SettingsEditsTest::showTitleEnablesShowFrameOnlyWhileUnchecked()
{
    WindowFixture fixture;
    fixture.fake().setValue(QStringLiteral("TitleShown"), 1);
    QVERIFY(fixture.open());
    auto *showTitle = fixture.control<QCheckBox>("ShowTitle");
    auto *showFrame = fixture.control<QCheckBox>("ShowFrame");
    QVERIFY(showTitle->isChecked());
    // Cleared once for the whole sequence, so the comparison at the end covers every click from
    // here on.
    fixture.fake().clearCalls();

    fixture.click("ShowFrame");  // disabled: nothing happens
    QVERIFY(showFrame->isChecked());
    QCOMPARE(fixture.fake().calls(), QStringList());

    fixture.click("ShowTitle");
    // Enabling the box must not change its check mark, nor write it: no SetFrameShown stands
    // between the two title writes except that of the user's own click.
    QVERIFY(showFrame->isEnabled());
    QVERIFY(showFrame->isChecked());
    fixture.click("ShowFrame");
    QVERIFY(!showFrame->isChecked());

    fixture.click("ShowTitle");
    QVERIFY(!showFrame->isEnabled());
    QVERIFY(!showFrame->isChecked());  // keeps its own value; FrameShown is not written
    fixture.click("ShowFrame");
    QVERIFY(!showFrame->isChecked());

    // Five clicks, three writes: the first and the last fall on ShowFrame while it is disabled and
    // leave no trace.
    QCOMPARE(fixture.fake().calls(),
             QStringList({"SetTitleShown(0)", "SetFrameShown(0)", "SetTitleShown(1)"}));
}

// A field and its setter differ in name, WindowPosX writing through SetWindowX, so each row spells
// out both.
void SettingsEditsTest::typedDigitsAreWrittenAsTheyCome_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("write");
    QTest::newRow("BorderSizeX") << "BorderSizeX" << "SetBorderX";
    QTest::newRow("BorderSizeY") << "BorderSizeY" << "SetBorderY";
    QTest::newRow("WindowPosX") << "WindowPosX" << "SetWindowX";
    QTest::newRow("WindowPosY") << "WindowPosY" << "SetWindowY";
}

void SettingsEditsTest::typedDigitsAreWrittenAsTheyCome()
{
    QFETCH(QString, field);
    QFETCH(QString, write);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    auto *edit = fixture.control<QLineEdit>(qPrintable(field));
    // Cleared before the field is emptied, so that a write caused by the emptying itself would be
    // seen.
    fixture.fake().clearCalls();

    clearAsUser(edit);
    QCOMPARE(fixture.fake().calls(), QStringList());  // a cleared field writes nothing
    // Empty is a state on the way to a number, so it is neither written nor marked as wrong.
    QVERIFY(!isMarked(edit));
    // Every key is an edit of its own, hence three writes for "120", one for each number the text
    // passes through.
    QTest::keyClicks(edit, QStringLiteral("120"));
    QCOMPARE(fixture.fake().calls(), QStringList({write + "(1)", write + "(12)", write + "(120)"}));
}

// A value halfway between two integers goes to the even one: -2.5 becomes -2, where rounding
// halves away from zero would give -3. The log is not cleared after opening, so the comparison
// also requires that opening and emptying wrote no SetBorderX.
void SettingsEditsTest::fractionsAreWrittenRoundedHalvesToEven()
{
    WindowFixture fixture;
    QVERIFY(fixture.open());
    auto *edit = fixture.control<QLineEdit>("BorderSizeX");
    clearAsUser(edit);
    QTest::keyClicks(edit, QStringLiteral("-2.5"));
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, QStringLiteral("6"));
    // The lone "-" writes nothing; "-2", "-2.", "-2.5" and "-2." again are all -2; "-2.6" is -3.
    QCOMPARE(fixture.fake().calls(QStringList{"SetBorderX"}),
             QStringList({"SetBorderX(-2)", "SetBorderX(-2)", "SetBorderX(-2)", "SetBorderX(-2)", "SetBorderX(-3)"}));
}

void SettingsEditsTest::theLocalesDecimalSeparatorIsTaken()
{
    // A default-constructed QLocale is a copy of the current default, kept here to be put back
    // later.
    const QLocale before;
    // Set before the window is built, so that anything taking the default locale at construction
    // gets the German one, with its decimal comma.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    WindowFixture fixture;
    QVERIFY(fixture.open());
    auto *edit = fixture.control<QLineEdit>("WindowPosX");
    clearAsUser(edit);
    QTest::keyClicks(edit, QStringLiteral("3,5"));
    // The results are collected first and checked after the locale is restored. The default is
    // process-wide, and a failing QVERIFY or QCOMPARE returns at once, which would leave German in
    // force for the tests that follow.
    const bool marked = isMarked(edit);
    const QStringList calls = fixture.fake().calls(QStringList{"SetWindowX"});
    QLocale::setDefault(before);
    QVERIFY(!marked);
    // "3" and "3," both give 3; "3,5" is halfway between 3 and 4 and goes to the even 4.
    QCOMPARE(calls, QStringList({"SetWindowX(3)", "SetWindowX(3)", "SetWindowX(4)"}));
}

void SettingsEditsTest::textThatIsNoNumberIsMarkedUntilMended_data()
{
    QTest::addColumn<QString>("typed");       // typed into the cleared field
    QTest::addColumn<QStringList>("written");  // what that wrote
    QTest::addColumn<int>("backspaces");       // then removed from its end
    QTest::addColumn<QString>("mending");      // then typed
    QTest::addColumn<QString>("mended");       // the write of the mended text

    QTest::newRow("letter") << "1x" << QStringList{"SetWindowY(1)"} << 1 << "5" << "SetWindowY(15)";
    QTest::newRow("lone minus") << "-" << QStringList{} << 0 << "4" << "SetWindowY(-4)";
    // The first four digits stay within 32767 and are written; the fifth makes 40000, which is
    // not. Two backspaces leave "400", and the "1" makes 4001.
    QTest::newRow("over the top") << "40000"
                                  << QStringList{"SetWindowY(4)", "SetWindowY(40)", "SetWindowY(400)", "SetWindowY(4000)"}
                                  << 2 << "1" << "SetWindowY(4001)";
    // The "-" alone writes nothing, and -32769 is one below the range. Replacing the 9 by an 8
    // gives -32768, the lowest number still accepted.
    QTest::newRow("below the bottom") << "-32769" << QStringList{"SetWindowY(-3)", "SetWindowY(-32)", "SetWindowY(-327)", "SetWindowY(-3276)"}
                                      << 1 << "8" << "SetWindowY(-32768)";
    QTest::newRow("exponent") << "1e" << QStringList{"SetWindowY(1)"} << 1 << "0" << "SetWindowY(10)";
}

void SettingsEditsTest::textThatIsNoNumberIsMarkedUntilMended()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, written);
    QFETCH(int, backspaces);
    QFETCH(QString, mending);
    QFETCH(QString, mended);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    auto *edit = fixture.control<QLineEdit>("WindowPosY");
    MessageBoxCatcher catcher;  // there must be none: the mark is the only sign
    clearAsUser(edit);
    fixture.fake().clearCalls();

    QTest::keyClicks(edit, typed);
    // The text that ends up marked adds no write: the controller keeps the last number that was
    // acceptable.
    QCOMPARE(fixture.fake().calls(), written);
    QVERIFY(isMarked(edit));
    QVERIFY(edit->toolTip().contains(u"-32768 to 32767"));
    QVERIFY(!edit->styleSheet().isEmpty());

    fixture.fake().clearCalls();
    for (int i = 0; i < backspaces; ++i)
        QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, mending);
    QVERIFY(!isMarked(edit));
    // Once mended, the tooltip goes back from the explanation of the range to the field's own
    // text.
    QCOMPARE(edit->toolTip(), edit->text());
    QVERIFY(edit->styleSheet().isEmpty());
    // Only the last call is compared, because the backspaces write as well: mending "40000" passes
    // through 4000 and 400 before it reaches 4001.
    QCOMPARE(fixture.fake().calls().last(), mended);
    QCOMPARE(catcher.messages.size(), 0);
}

void SettingsEditsTest::screenReaderEditsWriteAsTypingDoes_data()
{
    QTest::addColumn<QString>("edit");  // through the field's accessible text interfaces
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("written");
    QTest::addColumn<bool>("marked");

    // BorderSizeX holds "1" before each edit.
    QTest::newRow("set text") << "set 120" << "120" << QStringList{"SetBorderX(120)"} << false;
    // Position 1 is the end of the "1" already there, so inserting "5" gives "15".
    QTest::newRow("insert text") << "insert 1 5" << "15" << QStringList{"SetBorderX(15)"} << false;
    QTest::newRow("replace text") << "replace 0 1 -9" << "-9" << QStringList{"SetBorderX(-9)"} << false;
    QTest::newRow("delete text") << "delete 0 1" << "" << QStringList{} << false;
    QTest::newRow("set no number") << "set x" << "x" << QStringList{} << true;
}

void SettingsEditsTest::screenReaderEditsWriteAsTypingDoes()
{
    QFETCH(QString, edit);
    QFETCH(QString, text);
    QFETCH(QStringList, written);
    QFETCH(bool, marked);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    auto *field = fixture.control<QLineEdit>("BorderSizeX");
    // The interface belongs to Qt's accessibility cache, so the test does not delete it.
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(field);
    QVERIFY(node && node->editableTextInterface());
    QAccessibleEditableTextInterface *editable = node->editableTextInterface();
    fixture.fake().clearCalls();

    // The row's command is cut at spaces into a verb and its arguments, so the text to enter
    // cannot hold a space itself.
    const QStringList words = edit.split(u' ');
    if (words[0] == u"set")
        node->setText(QAccessible::Value, words[1]);
    else if (words[0] == u"insert")
        editable->insertText(words[1].toInt(), words[2]);
    else if (words[0] == u"replace")
        editable->replaceText(words[1].toInt(), words[2].toInt(), words[3]);
    else
        editable->deleteText(words[1].toInt(), words[2].toInt());

    QCOMPARE(field->text(), text);
    // An accessible edit arrives whole and gives at most one write: setting "120" writes just 120,
    // where typing it also writes 1 and 12. Replacing "1" by "-9" likewise shows no step in
    // between.
    QCOMPARE(fixture.fake().calls(), written);
    QCOMPARE(isMarked(field), marked);
}

void SettingsEditsTest::aRefreshShowsTheControllersTextAndWritesNothingBack_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("setting");  // the controller's value the field shows
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("shown");

    QTest::newRow("a number") << "BorderSizeY" << "BorderY" << QVariant(9) << "9";
    // Not the user's numbers, so not marked, though no user may type them.
    QTest::newRow("above 16 bits") << "WindowPosX" << "WindowX" << QVariant(40000) << "40000";
    QTest::newRow("the lowest") << "WindowPosY" << "WindowY" << QVariant(std::numeric_limits<qint32>::min())
                                << "-2147483648";
    // 40006 characters, beyond the 32767 at which a QLineEdit cuts its text by default.
    const QString longPath = QStringLiteral("/roms/") + QString(40000, u'r');
    QTest::newRow("a path past QLineEdit's 32767") << "RomDirs" << "RomPath" << QVariant(longPath) << longPath;
    QTest::newRow("a path wider than its field") << "ImgDir" << "ImagePath"
                                                 << QVariant(u"/home/someone/images/for/the/display"_qs)
                                                 << "/home/someone/images/for/the/display";
}

void SettingsEditsTest::aRefreshShowsTheControllersTextAndWritesNothingBack()
{
    QFETCH(QString, field);
    QFETCH(QString, setting);
    QFETCH(QVariant, value);
    QFETCH(QString, shown);

    WindowFixture fixture;
    QVERIFY(fixture.open());
    auto *edit = fixture.control<QLineEdit>(qPrintable(field));
    // A field the user can edit is first put into the marked state, so the refresh has a mark to
    // remove. Read-only fields take no typing and skip this.
    if (!edit->isReadOnly()) {
        QTest::keyClicks(edit, QStringLiteral("z"));
        QVERIFY(isMarked(edit));
    }

    // The value changes in the controller alone; the click on Options is what makes the window
    // read it again.
    fixture.fake().setValue(setting, value);
    fixture.fake().clearCalls();
    fixture.click("Options");
    QCOMPARE(edit->text(), shown);
    QVERIFY(!isMarked(edit));
    QVERIFY(edit->styleSheet().isEmpty());
    // Its start in view, where the sign of a number and the root of a path are; all of it in
    // the tooltip.
    QCOMPARE(edit->cursorPosition(), 0);
    QCOMPARE(edit->toolTip(), shown);
    // Reading calls are expected here. A setter would mean that showing a value was taken for a
    // user's edit and sent back.
    for (const QString &call : fixture.fake().calls())
        QVERIFY2(!call.startsWith(u"Set"), qPrintable(call));
}

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(SettingsEditsTest)
#include "test_settings_edits.moc"
