// SPDX-License-Identifier: MIT
// The simulator's settings: their defaults, their file, and the dialogs that edit them.
#include "ModalDriver.h"
#include "SimulatorFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

// Finds a descendant of parent by type and object name. A missing widget ends the whole test
// program through qFatal, so callers may use the result without a null check.
template <typename Widget>
Widget *child(QWidget *parent, const char *name)
{
    auto *widget = parent->findChild<Widget *>(QLatin1String(name));
    if (!widget)
        qFatal("no %s in %s", name, qPrintable(parent->objectName()));
    return widget;
}

// Ctrl+A selects what the field holds, so the first typed key replaces it. Without that, 17 would
// be typed into the old number instead of taking its place. Text arrives as key events, so the
// field's own validation applies as it does for a user.
void typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

// Clicks a check box on its indicator: a box as wide as its dialog does not take a click at its centre.
void toggle(QWidget *dialog, const char *name)
{
    auto *box = child<QCheckBox>(dialog, name);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
}

// The button is looked up by its standard role, not by its label, so the tests do not depend on
// the wording or language of the dialogs.
void clickButton(QWidget *dialog, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(child<QDialogButtonBox>(dialog, "Buttons")->button(which), Qt::LeftButton);
}

}  // namespace

// QTest runs the private slots as tests, and a slot ending in _data supplies the rows for the test
// of the same name. A new test has to be declared among them to be run.
class SimulatorSettingsTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init and cleanup around each test function and each data row, so every row
    // starts with a newly built fixture.
    void init() { fixture_ = std::make_unique<SimulatorFixture>(); }
    void cleanup() { fixture_.reset(); }

    void firstRunHasTheDefaults();
    void settingsAreKeptAcrossInstances();
    void unreadableKeptValuesFallBackToDefaults();
    void numbersBeyondTheirRangeAreRefused_data();
    void numbersBeyondTheirRangeAreRefused();
    void twoSimulatorsOnOneFileKeepEachOthersChanges();
    void aFileThatCannotBeWrittenIsReported_data();
    void aFileThatCannotBeWrittenIsReported();
    void optionsDialogChangesFlagsAndNumbers();
    void optionsDialogCancelChangesNothing();
    void pathsDialogChangesDirectories();
    void aboutBoxShowsVersionAndGame();

private:
    // Asks the fixture at each call, because destroy() and create() change the simulator it holds.
    // A reference stored before them must not be used afterwards.
    SimulatedController &sim() { return fixture_->simulator(); }
    std::unique_ptr<SimulatorFixture> fixture_;
};

void SimulatorSettingsTest::firstRunHasTheDefaults()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QCOMPARE(sim().RomPath(), data + QStringLiteral("/kaleidon-simulator/roms"));
    QCOMPARE(sim().NvramPath(), data + QStringLiteral("/kaleidon-simulator/nvram"));
    QCOMPARE(sim().SamplePath(), data + QStringLiteral("/kaleidon-simulator/samples"));
    QCOMPARE(sim().ConfigPath(), data + QStringLiteral("/kaleidon-simulator/cfg"));
    QCOMPARE(sim().ImagePath(), data + QStringLiteral("/kaleidon-simulator/images"));
    QCOMPARE(sim().ButtonNumbering(), 1);
    QCOMPARE(sim().TitleShown(), 1);
    QCOMPARE(sim().KeyboardEnabled(), 0);
    QCOMPARE(sim().DmdOnly(), 0);
    QCOMPARE(sim().DoubleSized(), 0);
    QCOMPARE(SettingsStore::userSettingsFile(),
             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                 + QStringLiteral("/kaleidon-simulator/settings.ini"));
}

// Sets values through one simulator and reads them back through the next one the fixture creates.
// The test passes no value across itself, so they have to come from the kept settings.
void SimulatorSettingsTest::settingsAreKeptAcrossInstances()
{
    sim().SetTitleShown(0);
    sim().SetKeyboardEnabled(5);  // any non-zero value is yes, and reads back as 1
    sim().SetDmdOnly(1);
    sim().SetDoubleSized(1);
    sim().SetFrameShown(0);
    sim().SetBorderX(11);
    // Negative borders and window places are legal settings: they are kept as given, neither
    // refused nor raised to zero.
    sim().SetBorderY(-3);
    sim().SetWindowX(-40);
    sim().SetWindowY(700);
    sim().SetMechanicsHandling(1);
    QCOMPARE(sim().KeyboardEnabled(), 1);

    SimulatedController &second = fixture_->create();
    QCOMPARE(second.TitleShown(), 0);
    QCOMPARE(second.KeyboardEnabled(), 1);
    QCOMPARE(second.DmdOnly(), 1);
    QCOMPARE(second.DoubleSized(), 1);
    QCOMPARE(second.BorderX(), 11);
    QCOMPARE(second.BorderY(), -3);
    QCOMPARE(second.WindowX(), -40);
    QCOMPARE(second.WindowY(), 700);
    // The frame and the mechanics handling are checked in the file itself, through a separate
    // store.
    QCOMPARE(SettingsStore(fixture_->settingsFile()).load().frameShown, false);
    QCOMPARE(SettingsStore(fixture_->settingsFile()).load().mechanicsHandling, 1);
}

void SimulatorSettingsTest::unreadableKeptValuesFallBackToDefaults()
{
    // The simulator goes first, so that the file is edited while the fixture has none running and
    // the next create() has to read the edited values.
    fixture_->destroy();
    {
        // The inner scope ends the QSettings object before create() is called: its destructor
        // writes any pending values to the file.
        QSettings file(fixture_->settingsFile(), QSettings::IniFormat);
        file.setValue(QStringLiteral("display/borderX"), QStringLiteral("wide"));
        file.setValue(QStringLiteral("display/titleShown"), QStringLiteral("perhaps"));
        // A good value beside two bad ones: the fallback works setting by setting, so 9 must
        // survive.
        file.setValue(QStringLiteral("display/borderY"), QStringLiteral("9"));
    }
    SimulatedController &sim = fixture_->create();
    QCOMPARE(sim.BorderX(), defaultSettings().borderX);
    QCOMPARE(sim.TitleShown(), 1);
    QCOMPARE(sim.BorderY(), 9);
}

void SimulatorSettingsTest::numbersBeyondTheirRangeAreRefused_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("read");  // the setting as the simulator reads it
    const int byDefault = defaultSettings().borderY;
    // Cut down to 32 bits, 99999999999 less 23 x 4294967296 leaves 1215752191, which looks like an
    // ordinary number. Getting the default instead shows the value was refused, not wrapped.
    QTest::newRow("far beyond 32 bits") << "99999999999" << byDefault;  // once read as 1215752191
    QTest::newRow("far below 32 bits") << "-99999999999" << byDefault;
    QTest::newRow("one past the largest") << "2147483648" << byDefault;
    QTest::newRow("one before the smallest") << "-2147483649" << byDefault;
    // This one does not fit a 64-bit integer either, so comparing a parsed 64-bit number with the
    // 32-bit limits is not enough: a failed conversion must also lead to the default.
    QTest::newRow("beyond 64 bits") << "99999999999999999999999" << byDefault;
    QTest::newRow("the largest") << "2147483647" << 2147483647;
    // The literal is a long long because 2147483648, before the minus is applied, does not fit an
    // int.
    QTest::newRow("the smallest") << "-2147483648" << int(-2147483648LL);
    QTest::newRow("spaces around") << " 42 " << 42;
}

void SimulatorSettingsTest::numbersBeyondTheirRangeAreRefused()
{
    QFETCH(QString, kept);
    QFETCH(int, read);
    fixture_->destroy();
    {
        QSettings file(fixture_->settingsFile(), QSettings::IniFormat);
        // Written as text, so that the digits and spaces of the row reach the file without passing
        // through a number type.
        file.setValue(QStringLiteral("display/borderY"), kept);
    }
    QCOMPARE(fixture_->create().BorderY(), read);
}

// Two benches on one settings file: each writes only what its user changed, so neither
// undoes the other's change with the value it read at start.
void SimulatorSettingsTest::twoSimulatorsOnOneFileKeepEachOthersChanges()
{
    // Built before any change is made, so both simulators start from the same values. If a setter
    // wrote all its settings, SetDoubleSized(1) here would put the old borderX back over the 11.
    SimulatedController other(SimulatorOptions{true, 7u, fixture_->settingsFile()});
    sim().SetBorderX(11);
    other.SetDoubleSized(1);
    // The changes alternate, so each simulator writes again after the other has changed the file.
    sim().SetWindowY(321);
    other.SetTitleShown(0);

    const SimulatorSettings kept = SettingsStore(fixture_->settingsFile()).load();
    QCOMPARE(kept.borderX, 11);
    QCOMPARE(kept.doubleSized, true);
    QCOMPARE(kept.windowY, 321);
    QCOMPARE(kept.titleShown, false);
}

void SimulatorSettingsTest::aFileThatCannotBeWrittenIsReported_data()
{
    // Made unwritable by its place, not by permissions: the tests may run as root.
    QTest::addColumn<QString>("blocker");  // a regular file made where the path needs a folder
    QTest::addColumn<QString>("file");     // the settings file, below the test's folder
    QTest::newRow("its folder is a regular file") << "config" << "config/settings.ini";
    // The slash at the end tells the test to make a folder at the settings path itself; it is cut
    // off before the path is used.
    QTest::newRow("the file is a folder") << "" << "settings-folder.ini/";
}

void SimulatorSettingsTest::aFileThatCannotBeWrittenIsReported()
{
    QFETCH(QString, blocker);
    QFETCH(QString, file);
    QTemporaryDir folder;
    if (!blocker.isEmpty()) {
        QFile regular(folder.filePath(blocker));
        // Opening for writing creates the empty file, which then stands where the settings path
        // needs a folder.
        QVERIFY(regular.open(QIODevice::WriteOnly));
    }
    QString path = folder.filePath(file);
    if (path.endsWith(u'/')) {
        path.chop(1);
        QVERIFY(QDir().mkpath(path));
    }
    // Built outside the try block: an unusable path must not stop a simulator from starting, and
    // is reported only when a change has to be kept.
    SimulatedController unkept(SimulatorOptions{true, 7u, path});
    try {
        unkept.SetBorderX(11);
        QFAIL("a change the file could not keep was reported as kept");
    } catch (const kaleidon::ControllerError &error) {
        QCOMPARE(error.code(), qint32(SettingsNotKept));
        QVERIFY2(error.description().contains(path), qPrintable(error.description()));
        QVERIFY2(error.description().contains(u"cannot be written"_qs), qPrintable(error.description()));
    }
    QCOMPARE(unkept.BorderX(), 11);  // it holds for this run
}

void SimulatorSettingsTest::optionsDialogChangesFlagsAndNumbers()
{
    // The driver is set up before the dialog is opened, because ShowOptionsDialog returns only
    // once the dialog is closed. The steps run while that call is still in progress.
    ModalDriver driver(QStringLiteral("SimulatorOptions"), [](QWidget *dialog) {
        toggle(dialog, "TitleShown");
        toggle(dialog, "KeyboardEnabled");
        toggle(dialog, "DoubleSized");
        typeInto(child<QSpinBox>(dialog, "BorderX"), QStringLiteral("17"));
        typeInto(child<QSpinBox>(dialog, "WindowY"), QStringLiteral("-25"));
        auto *numbering = child<QComboBox>(dialog, "ButtonNumbering");
        numbering->setFocus();
        QTest::keyClick(numbering, Qt::Key_Up);  // to "Switches -2, -3, -4, -1"
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    sim().ShowOptionsDialog(0);
    // Checked first, so that a dialog that never appeared is reported as such and not as a wrong
    // setting.
    QVERIFY(driver.ran());
    QCOMPARE(sim().TitleShown(), 0);
    QCOMPARE(sim().KeyboardEnabled(), 1);
    QCOMPARE(sim().DoubleSized(), 1);
    // A flag the steps left alone must come through Ok unchanged.
    QCOMPARE(sim().DmdOnly(), 0);
    QCOMPARE(sim().BorderX(), 17);
    QCOMPARE(sim().WindowY(), -25);
    QCOMPARE(sim().ButtonNumbering(), 0);
    // And they are kept.
    QCOMPARE(fixture_->create().BorderX(), 17);
}

void SimulatorSettingsTest::optionsDialogCancelChangesNothing()
{
    // Gives Cancel a known value to preserve: 3 must still be there after 50 has been typed.
    sim().SetBorderX(3);
    ModalDriver driver(QStringLiteral("SimulatorOptions"), [](QWidget *dialog) {
        toggle(dialog, "DmdOnly");
        typeInto(child<QSpinBox>(dialog, "BorderX"), QStringLiteral("50"));
        clickButton(dialog, QDialogButtonBox::Cancel);
    });
    sim().ShowOptionsDialog(0);
    QVERIFY(driver.ran());
    QCOMPARE(sim().DmdOnly(), 0);
    QCOMPARE(sim().BorderX(), 3);
}

void SimulatorSettingsTest::pathsDialogChangesDirectories()
{
    QTemporaryDir picked;
    // The canonical form resolves symbolic links, so a temporary folder reached through one still
    // compares equal below.
    const QString pickedPath = QDir(picked.path()).canonicalPath();
    // The folder picker is a modal dialog of its own, opened from inside the paths dialog.
    ModalDriver picker(QStringLiteral("QFileDialog"), [pickedPath](QWidget *widget) {
        auto *fileDialog = qobject_cast<QFileDialog *>(widget);
        // A failed QVERIFY in here leaves only the lambda; the test function itself carries on.
        QVERIFY(fileDialog);
        fileDialog->setDirectory(pickedPath);
        fileDialog->selectFile(pickedPath);
        static_cast<QDialog *>(fileDialog)->accept();  // QDialog::accept is public; it calls the picker's own
    });
    // Declared after the picker's driver, which it captures by reference and waits for.
    ModalDriver paths(QStringLiteral("SimulatorPaths"), [&picker](QWidget *dialog) {
        typeInto(child<QLineEdit>(dialog, "NvramPath"), QStringLiteral("/srv/nvram"));
        typeInto(child<QLineEdit>(dialog, "ImagePath"), QStringLiteral("/srv/shots"));
        QTest::mouseClick(child<QPushButton>(dialog, "SamplePathBrowse"), Qt::LeftButton);
        QTRY_VERIFY(picker.ran());
        // While the picker is still the active modal widget, the paths dialog below it gets no
        // input and the click on Ok would be lost.
        QTRY_VERIFY(QApplication::activeModalWidget() == dialog);
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    // Remembered beforehand to show that a path nobody edited is left as it was.
    const QString romPath = sim().RomPath();
    sim().ShowPathsDialog(0);
    QVERIFY(paths.ran());
    QCOMPARE(sim().NvramPath(), QStringLiteral("/srv/nvram"));
    QCOMPARE(sim().ImagePath(), QStringLiteral("/srv/shots"));
    QCOMPARE(QDir(sim().SamplePath()).canonicalPath(), pickedPath);
    QCOMPARE(sim().RomPath(), romPath);
    QCOMPARE(fixture_->create().NvramPath(), QStringLiteral("/srv/nvram"));
}

void SimulatorSettingsTest::aboutBoxShowsVersionAndGame()
{
    // This game's ROM set is damaged, and the box is expected to name the file nferry_u7.bin.
    sim().SetSelectedGame(QStringLiteral("Night Ferry"));
    QString shown;
    ModalDriver driver(QStringLiteral("SimulatorAbout"), [&shown](QWidget *dialog) {
        // The text is copied while the dialog is open, since the label may be gone once
        // ShowAboutDialog returns.
        shown = child<QLabel>(dialog, "AboutText")->text();
        clickButton(dialog, QDialogButtonBox::Ok);
    });
    sim().ShowAboutDialog(1);
    QVERIFY(driver.ran());
    QVERIFY2(shown.contains(QStringLiteral("Kaleidon Simulator 0.")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("Selected game: Night Ferry")), qPrintable(shown));
    QVERIFY2(shown.contains(QStringLiteral("nferry_u7.bin")), qPrintable(shown));
}

// The test class is declared in a .cpp file, so its moc output has to be included here, after the
// declaration.
QTEST_MAIN(SimulatorSettingsTest)
#include "test_simulator_settings.moc"
