// SPDX-License-Identifier: MIT
// The window as it is laid out: every control's kind, caption, place and initial state.
#include "WindowFixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

class WindowLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void controlsMatchTheTable_data();
    void controlsMatchTheTable();
    void everyControlHasAnAccessibleName();
    void theSelectorIsAnnouncedByWhatItSelects();
    void everyCaptionLabelsItsField();
    void aDirectoryFieldDescribesItsWholePath();
    void windowHasItsCaptionSizeAndFrame();
    void resizingMovesNoControl();
    void everyControlCanBeReachedOnASmallScreen_data();
    void everyControlCanBeReachedOnASmallScreen();
    void itsPlaceIsLeftToTheWindowManager();
    void numericFieldsAreFilledBeforeTheWindowShows();
};

namespace {

QString captionOf(const QWidget *widget)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (const auto *field = qobject_cast<const QLineEdit *>(widget))
        return field->text();
    return QString();
}

// A property of a window on the X server, as the 32-bit values it holds; empty when it has none.
QList<quint32> windowProperty(const QWidget &window, const char *name, xcb_atom_t type = XCB_ATOM_ANY)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        qFatal("the window test needs the xcb platform");
    xcb_connection_t *connection = x11->connection();
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(strlen(name)), name), nullptr), &free);
    if (!atom)
        return {};
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(connection, 0, xcb_window_t(window.winId()), atom->atom, type, 0, 32);
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&free)> reply(
        xcb_get_property_reply(connection, cookie, nullptr), &free);
    if (!reply || reply->format != 32)
        return {};
    const auto *values = static_cast<const quint32 *>(xcb_get_property_value(reply.get()));
    return QList<quint32>(values, values + xcb_get_property_value_length(reply.get()) / 4);
}

// The flags of a window's WM_NORMAL_HINTS, by which a window manager learns whether the user
// (USPosition) or the program (PPosition) chose its place.
struct NormalHints
{
    static constexpr quint32 userPosition = 1;
    static constexpr quint32 programPosition = 4;
    quint32 flags = 0;
};

NormalHints normalHints(const QWidget &window)
{
    const QList<quint32> values = windowProperty(window, "WM_NORMAL_HINTS", XCB_ATOM_WM_SIZE_HINTS);
    return {values.value(0)};
}

// What a window tells a window manager of its frame's functions and boxes (_MOTIF_WM_HINTS).
struct FrameHints
{
    static constexpr quint32 hasFunctions = 1, hasDecorations = 2;
    static constexpr quint32 resize = 2, minimise = 8, maximise = 16;                // functions
    static constexpr quint32 minimiseBox = 32, maximiseBox = 64;                    // decorations
    quint32 flags = 0, functions = 0, decorations = 0;
};

FrameHints frameHints(const QWidget &window)
{
    const QList<quint32> values = windowProperty(window, "_MOTIF_WM_HINTS");
    return {values.value(0), values.value(1), values.value(2)};
}

}  // namespace

void WindowLayoutTest::controlsMatchTheTable_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("checked");  // -1 for controls that are not check boxes

    const auto row = [](const char *name, const char *kind, const char *caption, QRect geometry,
                        bool enabled = true, int checked = -1) {
        QTest::newRow(name) << kind << caption << geometry << enabled << checked;
    };
    row("GameNames", "QComboBox", "", {8, 8, 73, 21});
    row("StartButton", "QPushButton", "Start", {88, 8, 65, 25});
    row("StopButton", "QPushButton", "Stop", {160, 8, 65, 25});
    row("PauseButton", "QPushButton", "Pause", {232, 8, 65, 25});
    row("ResumeButton", "QPushButton", "Resume", {304, 8, 65, 25});
    row("SolenoidList", "QListView", "", {8, 40, 361, 95});
    row("EscapeButton", "QPushButton", "Escape", {47, 144, 65, 25});
    row("DownButton", "QPushButton", "Down", {119, 144, 65, 25});
    row("UpButton", "QPushButton", "Up", {191, 144, 65, 25});
    row("EnterButton", "QPushButton", "Enter", {263, 144, 65, 25});
    row("ROMLabel", "QLabel", "ROMs", {7, 176, 49, 17});
    row("RomDirs", "QLineEdit", "", {63, 176, 225, 19});
    row("Pathes", "QPushButton", "Pathes", {296, 176, 73, 25});
    row("CfgLabel", "QLabel", "Cfg", {7, 200, 49, 17});
    row("CfgDir", "QLineEdit", "", {63, 200, 225, 19});
    row("NVRamLabel", "QLabel", "NVRAM", {7, 224, 49, 17});
    row("NVRamDir", "QLineEdit", "", {63, 224, 225, 19});
    row("SampleLabel", "QLabel", "Samples", {7, 248, 49, 17});
    row("SampleDirs", "QLineEdit", "", {63, 248, 225, 19});
    row("Label5", "QLabel", "Images", {8, 272, 49, 17});
    row("ImgDir", "QLineEdit", "", {64, 272, 225, 19});
    row("EnableKeyboard", "QCheckBox", "Enable Keyboard", {8, 304, 121, 17}, true, 0);
    row("ShowTitle", "QCheckBox", "Show Title", {8, 320, 121, 17}, true, 0);
    row("ShowFrame", "QCheckBox", "Show Frame", {136, 320, 89, 17}, false, 1);
    row("ShowDMDOnly", "QCheckBox", "Show DMD Only", {8, 336, 121, 17}, true, 0);
    row("DoubleSize", "QCheckBox", "Double Size", {8, 352, 121, 17}, true, 0);
    row("MechNo", "QLineEdit", "0", {280, 304, 33, 19});
    row("MechResult", "QLabel", "", {320, 304, 41, 17});
    row("GetMech", "QPushButton", "GetMech", {280, 328, 81, 25});
    row("Label1", "QLabel", "Border Size X", {8, 376, 73, 17});
    row("BorderSizeX", "QLineEdit", "Text1", {88, 376, 65, 19});
    row("Label3", "QLabel", "Window Pos X", {200, 376, 73, 17});
    row("WindowPosX", "QLineEdit", "Text1", {280, 376, 65, 19});
    row("Label2", "QLabel", "Border Size Y", {8, 400, 73, 17});
    row("BorderSizeY", "QLineEdit", "Text1", {88, 400, 65, 19});
    row("Label4", "QLabel", "Window Pos Y", {200, 400, 73, 17});
    row("WindowPosY", "QLineEdit", "Text1", {280, 400, 65, 19});
    row("HandleMech", "QLineEdit", "0", {88, 424, 33, 19});
    row("CheckRoms", "QPushButton", "Check ROMS", {96, 448, 81, 25});
    row("Options", "QPushButton", "Options", {184, 448, 89, 25});
    row("About", "QPushButton", "About", {280, 448, 81, 25});
}

// The window as laid out, before start-up has talked to any controller.
void WindowLayoutTest::controlsMatchTheTable()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QRect, geometry);
    QFETCH(bool, enabled);
    QFETCH(int, checked);

    ControllerFacility facility;
    BenchWindow window(facility);
    auto *control = window.findChild<QWidget *>(QLatin1String(QTest::currentDataTag()));
    QVERIFY(control);
    QVERIFY2(control->inherits(kind.toLatin1()), control->metaObject()->className());
    QCOMPARE(control->parentWidget(), &window);
    QCOMPARE(captionOf(control), caption);
    QCOMPARE(control->geometry(), geometry);
    QCOMPARE(control->isEnabled(), enabled);
    if (checked >= 0)
        QCOMPARE(qobject_cast<QCheckBox *>(control)->isChecked(), checked == 1);
    // The directory fields only show what the controller says: read-only and out of the Tab
    // chain, yet enabled, so that they are drawn in the normal text colour.
    if (auto *field = qobject_cast<QLineEdit *>(control); field && field->objectName().contains(u"Dir"))
        QVERIFY(field->isReadOnly() && field->focusPolicy() == Qt::NoFocus);

    // Right to left (-reverse, or an Arabic or Hebrew locale), the place is mirrored, as Qt's
    // layouts mirror theirs; back left to right, it is where it was.
    const QRect mirrored(window.width() - geometry.x() - geometry.width(), geometry.y(), geometry.width(),
                         geometry.height());
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(Qt::RightToLeft);
    {
        BenchWindow reversed(facility);
        QCOMPARE(reversed.findChild<QWidget *>(QLatin1String(QTest::currentDataTag()))->geometry(), mirrored);
    }
    QGuiApplication::setLayoutDirection(before);
    window.setLayoutDirection(Qt::RightToLeft);
    QCOMPARE(control->geometry(), mirrored);
    window.setLayoutDirection(Qt::LeftToRight);
    QCOMPARE(control->geometry(), geometry);
}

void WindowLayoutTest::everyControlHasAnAccessibleName()
{
    ControllerFacility facility;
    BenchWindow window(facility);
    const QList<QWidget *> controls = window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    QVERIFY(controls.size() >= 42);
    for (const QWidget *control : controls)
        QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
    // A text box is known by the caption of the label beside it.
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("BorderSizeX"))->accessibleName(), u"Border Size X");
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("RomDirs"))->accessibleName(), u"ROMs");
    QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("HandleMech"))->accessibleName(), u"HandleMech");
}

void WindowLayoutTest::theSelectorIsAnnouncedByWhatItSelects()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    auto *selector = bench.control<QComboBox>("GameNames");
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(selector);
    QVERIFY(node);
    // On Linux Qt names the selector by its entry; what it selects is said by its label.
    QStringList labels;
    for (const auto &[label, relation] : node->relations(QAccessible::Label))
        labels << label->text(QAccessible::Name);
    if (node->text(QAccessible::Name) != u"Game")
        QCOMPARE(labels, QStringList{u"Game"_qs});
    QCOMPARE(node->text(QAccessible::Value), u"<Default>");
    // The label is for screen readers alone: the layout has no caption beside the selector.
    QVERIFY(!bench.control<QLabel>("GameNamesLabel")->isVisible());
}

void WindowLayoutTest::everyCaptionLabelsItsField()
{
    ControllerFacility facility;
    BenchWindow window(facility);
    const std::pair<const char *, const char *> captions[] = {
        {"ROMLabel", "RomDirs"}, {"CfgLabel", "CfgDir"}, {"NVRamLabel", "NVRamDir"},
        {"SampleLabel", "SampleDirs"}, {"Label5", "ImgDir"}, {"Label1", "BorderSizeX"},
        {"Label3", "WindowPosX"}, {"Label2", "BorderSizeY"}, {"Label4", "WindowPosY"},
        {"Label6", "HandleMech"}, {"GameNamesLabel", "GameNames"}, {"MechResult", "GetMech"},
    };
    for (const auto &[labelName, fieldName] : captions) {
        auto *label = window.findChild<QLabel *>(QLatin1String(labelName));
        auto *field = window.findChild<QWidget *>(QLatin1String(fieldName));
        QCOMPARE(label->buddy(), field);
        // A screen reader learns it from the field's relations: the label is read with it.
        QStringList labels;
        for (const auto &[node, relation] : QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label))
            labels << node->text(QAccessible::Name);
        QCOMPARE(labels, QStringList{QAccessible::queryAccessibleInterface(label)->text(QAccessible::Name)});
    }
    // No label is left to be read on its own.
    for (const QLabel *label : window.findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
        QVERIFY2(label->buddy(), qPrintable(label->objectName()));
}

void WindowLayoutTest::aDirectoryFieldDescribesItsWholePath()
{
    WindowFixture bench;
    const QString path = QStringLiteral("/home/someone/kaleidon/roms/of/a/long/folder/name");
    bench.fake().setValue(QStringLiteral("RomPath"), path);
    QVERIFY(bench.open());
    auto *field = bench.control<QLineEdit>("RomDirs");
    QCOMPARE(field->toolTip(), path);
    QAccessibleInterface *node = QAccessible::queryAccessibleInterface(field);
    QCOMPARE(node->text(QAccessible::Description), path);
    QCOMPARE(node->text(QAccessible::Value), path);
    QVERIFY(node->state().readOnly);
    QVERIFY(!node->state().disabled);
    // Drawn in the text colour of an enabled field.
    QCOMPARE(field->palette().currentColorGroup(), QPalette::Active);
}

void WindowLayoutTest::windowHasItsCaptionSizeAndFrame()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    BenchWindow &window = bench.window();
    QCOMPARE(window.objectName(), u"KaleidonTest");
    QCOMPARE(window.windowTitle(), u"Kaleidon Test");
    QCOMPARE(window.size(), QSize(376, 476));
    QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(window.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(window.minimumSize() != window.maximumSize());  // the frame stays sizable
    // What the window manager is told: it may resize and minimise the window, not maximise it,
    // and draws a minimise box but no maximise box.
    const FrameHints frame = frameHints(window);
    QCOMPARE(frame.flags & (FrameHints::hasFunctions | FrameHints::hasDecorations),
             FrameHints::hasFunctions | FrameHints::hasDecorations);
    QCOMPARE(frame.functions & (FrameHints::resize | FrameHints::minimise | FrameHints::maximise),
             FrameHints::resize | FrameHints::minimise);
    QCOMPARE(frame.decorations & (FrameHints::minimiseBox | FrameHints::maximiseBox), FrameHints::minimiseBox);
    QVERIFY(bench.control<QPushButton>("ResumeButton")->isDefault());
    QVERIFY(!bench.control<QComboBox>("GameNames")->isEditable());
    // The label beside HandleMech sizes itself to its caption.
    auto *label6 = bench.control<QLabel>("Label6");
    QCOMPARE(label6->text(), u"HandleMech");
    QCOMPARE(label6->pos(), QPoint(8, 424));
    QCOMPARE(label6->size(), label6->sizeHint());
}

void WindowLayoutTest::resizingMovesNoControl()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    bench.window().resize(600, 700);
    QTRY_COMPARE(bench.window().size(), QSize(600, 700));
    QCOMPARE(bench.control<QWidget>("About")->geometry(), QRect(280, 448, 81, 25));
    QCOMPARE(bench.control<QWidget>("SolenoidList")->geometry(), QRect(8, 40, 361, 95));
    // Right to left, the controls keep to the window's right edge, as a layout's do.
    bench.window().setLayoutDirection(Qt::RightToLeft);
    QCOMPARE(bench.control<QWidget>("About")->geometry(), QRect(600 - 280 - 81, 448, 81, 25));
    QVERIFY(!bench.window().findChild<QScrollBar *>(u"WindowScrollBar"_qs));
}

void WindowLayoutTest::everyControlCanBeReachedOnASmallScreen_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("rightToLeft");
    for (const char *how : {"wheel", "scroll bar", "Tab"}) {
        QTest::addRow("%s", how) << QString::fromLatin1(how) << false;
        QTest::addRow("%s, right to left", how) << QString::fromLatin1(how) << true;
    }
}

// On a screen smaller than the window (a small display, or a large QT_SCALE_FACTOR: its test runs
// at 3, which gives the 1280x1024 screen 426x341 pixels), the window fits the screen and scrolls.
void WindowLayoutTest::everyControlCanBeReachedOnASmallScreen()
{
    QFETCH(QString, how);
    QFETCH(bool, rightToLeft);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    if (available.height() >= 476)
        QSKIP("the screen holds the whole window; run with QT_SCALE_FACTOR=3 (test_window_layout_small_screen)");
    const Qt::LayoutDirection before = QGuiApplication::layoutDirection();
    QGuiApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const auto restoreDirection = qScopeGuard([before] { QGuiApplication::setLayoutDirection(before); });
    WindowFixture bench;
    QVERIFY(bench.open());
    BenchWindow &window = bench.window();
    QVERIFY2(available.contains(window.frameGeometry()), qPrintable(u"%1,%2 %3x%4"_qs.arg(window.x()).arg(window.y())
                                                                      .arg(window.width()).arg(window.height())));
    auto *bar = window.findChild<QScrollBar *>(u"WindowScrollBar"_qs);
    QVERIFY(bar && bar->isVisible());
    QCOMPARE(bar->x() == 0, rightToLeft);  // on the window's trailing edge
    // The lowest control is out of view until the window is scrolled down.
    auto *about = bench.control<QPushButton>("About");
    const QRect view = window.rect().adjusted(rightToLeft ? bar->width() : 0, 0, rightToLeft ? 0 : -bar->width(), 0);
    const auto inView = [&] { return view.contains(QRect(about->mapTo(&window, QPoint(0, 0)), about->size())); };
    QVERIFY(!inView());
    if (how == u"wheel") {
        // Over a caption, which takes no wheel, so Qt hands it to the window (it does so only with
        // the window system's own events: the test hands it on itself).
        QWidget *caption = bench.control<QLabel>("CfgLabel");
        QVERIFY(window.childAt(caption->geometry().center()) == caption);
        for (int turn = 0; turn < 20 && !inView(); ++turn) {
            const QPointF at = caption->geometry().center();
            QWheelEvent wheel(at, window.mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(&window, &wheel);
        }
    } else if (how == u"scroll bar") {
        for (int click = 0; click < 20 && !inView(); ++click)
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() / 2, bar->height() - bar->width() - 4));
    } else {
        bench.control<QWidget>("GameNames")->setFocus(Qt::TabFocusReason);  // About comes next
        for (int press = 0; press < 10 && !about->hasFocus(); ++press)
            QTest::keyClick(&window, Qt::Key_Tab);
        QVERIFY(about->hasFocus());
    }
    QVERIFY(inView());
    QTest::mouseClick(about, Qt::LeftButton);
    QTRY_VERIFY(bench.fake().calls().contains(u"ShowAboutDialog(1)"_qs));
}

void WindowLayoutTest::itsPlaceIsLeftToTheWindowManager()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    const NormalHints hints = normalHints(bench.window());
    QVERIFY2(!(hints.flags & NormalHints::userPosition), "the place must not claim to be the user's");
    QVERIFY2(!(hints.flags & NormalHints::programPosition), "the place must not be the program's");
    // Not centred on the screen either: the window is where it was made, for the manager to move.
    const QRect screen = bench.window().screen()->geometry();
    QVERIFY(bench.window().frameGeometry().center() != screen.center());
}

void WindowLayoutTest::numericFieldsAreFilledBeforeTheWindowShows()
{
    WindowFixture bench;
    bench.fake().setValue(QStringLiteral("BorderX"), -7);
    bench.fake().setValue(QStringLiteral("WindowY"), 1234567);
    QVERIFY(bench.open());
    QCOMPARE(bench.control<QLineEdit>("BorderSizeX")->text(), u"-7");
    QCOMPARE(bench.control<QLineEdit>("BorderSizeY")->text(), u"2");
    QCOMPARE(bench.control<QLineEdit>("WindowPosX")->text(), u"30");
    QCOMPARE(bench.control<QLineEdit>("WindowPosY")->text(), u"1234567");
    QCOMPARE(bench.control<QLineEdit>("RomDirs")->text(), u"/roms");
    QCOMPARE(bench.control<QLineEdit>("CfgDir")->text(), u"/cfg");
    QCOMPARE(bench.control<QLineEdit>("NVRamDir")->text(), u"/nvram");
    QCOMPARE(bench.control<QLineEdit>("SampleDirs")->text(), u"/samples");
    QCOMPARE(bench.control<QLineEdit>("ImgDir")->text(), u"/images");
}

QTEST_MAIN(WindowLayoutTest)
#include "test_window_layout.moc"
