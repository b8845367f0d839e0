// SPDX-License-Identifier: MIT
// Every caption inside its fixed place, with the font the window picks, at the scale the test
// runs at (registered at 1x and, with QT_SCALE_FACTOR=2, at 2x).
#include "CaptionFit.h"
#include "GameRun.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QStyleFactory>
#include <QTest>

namespace {

// Checks that captions fit the space their controls give them, by comparing captionSize for the
// control's font with captionRoom. captionOf supplies the text and accepts only buttons, labels
// and combo boxes; fitsItsPlace decides, and fitReport words the failure. The tests apply this to
// the real window's captions and to loose controls handed to fitCaption. The last two cover names
// too long for the game selector, which must be readable in its tooltip and in its open list.
QString captionOf(const QWidget &control)
{
    if (const auto *button = qobject_cast<const QAbstractButton *>(&control))
        return button->text();
    if (const auto *label = qobject_cast<const QLabel *>(&control))
        return label->text();
    return qobject_cast<const QComboBox *>(&control)->currentText();
}

// Takes the same measurements as fitsItsPlace, so the figures in a failure are the ones that were
// compared. The family comes from QFontInfo, which names the font really in use and not the one
// asked for.
QByteArray fitReport(const QWidget &control, const QString &caption)
{
    return QStringLiteral("%1 \"%2\" needs %3x%4 in %5 pt %6, has %7x%8")
        .arg(control.objectName(), caption)
        .arg(captionSize(caption, control.font()).width())
        .arg(captionSize(caption, control.font()).height())
        .arg(control.font().pointSizeF())
        .arg(QFontInfo(control.font()).family())
        .arg(captionRoom(control).width())
        .arg(captionRoom(control).height())
        .toUtf8();
}

// Width and height must both fit, and an exact match counts: a caption 49 wide fits a room 49
// wide. Only the size of the room matters, not its position.
bool fitsItsPlace(const QWidget &control, const QString &caption)
{
    const QSize needed = captionSize(caption, control.font());
    const QRect room = captionRoom(control);
    return needed.width() <= room.width() && needed.height() <= room.height();
}

}  // namespace

class CaptionFitTest : public QObject
{
    Q_OBJECT

private slots:
    void runsAtTheScaleItWasRegisteredFor();
    void everyCaptionFitsItsPlace_data();
    void everyCaptionFitsItsPlace();
    void onlyACaptionThatWouldNotFitIsShrunk_data();
    void onlyACaptionThatWouldNotFitIsShrunk();
    void theSelectorsEntryIsItsTooltip();
    void theOpenListShowsTheLongestNameInFull_data();
    void theOpenListShowsTheLongestNameInFull();
};

void CaptionFitTest::runsAtTheScaleItWasRegisteredFor()
{
    WindowFixture bench;
    QVERIFY(bench.open());
    // Without the variable the expected ratio is 1. A value that is not a number converts to 0 and
    // fails the comparison.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0;
    QCOMPARE(bench.window().devicePixelRatio(), scale);
}

void CaptionFitTest::everyCaptionFitsItsPlace_data()
{
    QTest::addColumn<QString>("caption");
    // Each name serves twice, as the row's tag and as the object name by which the test finds the
    // control. The empty caption tells the test to use the text the control shows.
    for (const char *name : {"StartButton", "StopButton", "PauseButton", "ResumeButton", "EscapeButton",
                             "DownButton", "UpButton", "EnterButton", "ROMLabel", "Pathes", "CfgLabel",
                             "NVRamLabel", "SampleLabel", "Label5", "EnableKeyboard", "ShowTitle", "ShowFrame",
                             "ShowDMDOnly", "DoubleSize", "GetMech", "Label1", "Label3", "Label2", "Label4",
                             "Label6", "CheckRoms", "Options", "About"})
        QTest::newRow(name) << QString();
    QTest::newRow("GameNames") << "<Default>";
}

void CaptionFitTest::everyCaptionFitsItsPlace()
{
    QFETCH(QString, caption);

    WindowFixture bench;
    QVERIFY(bench.open());
    const QWidget &control = *bench.control<QWidget>(QTest::currentDataTag());
    if (caption.isEmpty())
        caption = captionOf(control);
    // Says something only for GameNames, where it proves that "<Default>" is the current entry;
    // for the other rows the caption was just read from the same control.
    QCOMPARE(captionOf(control), caption);

    // The package depends on the font that fits, so no caption needs shrinking at all.
    QCOMPARE(QFontInfo(control.font()).family(), u"Liberation Sans");
    // 8 points is the size before any shrinking, so a smaller value means that a caption had to be
    // reduced.
    QCOMPARE(control.font().pointSizeF(), 8.0);
    QVERIFY2(fitsItsPlace(control, caption), fitReport(control, caption).constData());
}

void CaptionFitTest::onlyACaptionThatWouldNotFitIsShrunk_data()
{
    // Controls of the window's sizes, in the desktop's default font, which is wider.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("shrunk");

    QTest::newRow("a label too narrow") << "label" << "Window Pos X" << QSize(73, 17) << true;
    QTest::newRow("a label wide enough") << "label" << "Cfg" << QSize(49, 17) << false;
    QTest::newRow("a selector too narrow") << "selector" << "<Default>" << QSize(73, 21) << true;
    QTest::newRow("a check box wide enough") << "check box" << "Enable Keyboard" << QSize(121, 17) << false;
    QTest::newRow("a button too narrow") << "button" << "Check ROMS" << QSize(65, 25) << true;
    QTest::newRow("a button wide enough") << "button" << "Resume" << QSize(65, 25) << false;
    // Past the smallest size read with ease, a caption is left clipped rather than made unreadable.
    QTest::newRow("a caption no size fits") << "label" << "Window Position X" << QSize(49, 17) << true;
}

void CaptionFitTest::onlyACaptionThatWouldNotFitIsShrunk()
{
    QFETCH(QString, kind);
    QFETCH(QString, caption);
    QFETCH(QSize, size);
    QFETCH(bool, shrunk);

    QWidget window;
    QFont wide(QStringLiteral("DejaVu Sans"));
    wide.setPointSizeF(8.0);
    // If this font were not installed, another would silently take its place and the expected
    // results would rest on the wrong widths.
    QCOMPARE(QFontInfo(wide).family(), u"DejaVu Sans");
    // Set on the parent before the controls are made, so that they inherit it.
    window.setFont(wide);
    // The control also has the window as its parent. Declared after the window, it is destroyed
    // first and takes itself off the parent's list of children, so it is not deleted twice.
    std::unique_ptr<QWidget> control;
    if (kind == u"label")
        control = std::make_unique<QLabel>(caption, &window);
    else if (kind == u"check box")
        control = std::make_unique<QCheckBox>(caption, &window);
    else if (kind == u"button")
        control = std::make_unique<QPushButton>(caption, &window);
    else
        control = std::make_unique<QComboBox>(&window);
    // A selector shows its current entry, and the first entry added to an empty one becomes
    // current.
    if (auto *selector = qobject_cast<QComboBox *>(control.get()))
        selector->addItem(caption);
    // The size has to be set before fitCaption runs, as it decides whether the caption needs
    // shrinking.
    control->resize(size);

    fitCaption(*control, caption);
    QCOMPARE(control->font().pointSizeF() < 8.0, shrunk);
    QCOMPARE(QFontInfo(control->font()).family(), u"DejaVu Sans");
    if (!fitsItsPlace(*control, caption)) {
        // A caption that still does not fit must have been taken down to the 6-point limit. The
        // check below does not apply to it, so the test ends here.
        QCOMPARE(control->font().pointSizeF(), 6.0);
        return;
    }
    if (shrunk) {
        // By as little as it takes: half a point larger would not fit.
        QFont larger = control->font();
        // A caption left at 7 points is tried again at 7.5 and must then be too large; otherwise
        // it was shrunk further than needed.
        larger.setPointSizeF(larger.pointSizeF() + 0.5);
        control->setFont(larger);
        QVERIFY(!fitsItsPlace(*control, caption));
    }
}

void CaptionFitTest::theSelectorsEntryIsItsTooltip()
{
    const QString longName = QStringLiteral("A game whose name is much wider than the selector");
    WindowFixture bench;
    bench.fake().setGameList(QStringList{QStringLiteral("Alpha"), longName});
    QVERIFY(bench.open());
    auto *selector = bench.control<QComboBox>("GameNames");
    // The selector starts on "<Default>" although the list has games, and the tooltip is there
    // before anything has been picked.
    QCOMPARE(selector->toolTip(), u"<Default>");
    QVERIFY(pickGame(bench.window(), longName));
    QCOMPARE(selector->toolTip(), longName);
    // Going back to a short name shows that the tooltip follows each pick and does not keep the
    // last long name.
    QVERIFY(pickGame(bench.window(), QStringLiteral("Alpha")));
    QCOMPARE(selector->toolTip(), u"Alpha");
}

void CaptionFitTest::theOpenListShowsTheLongestNameInFull_data()
{
    // Fusion opens a list as wide as its entries by itself; the Windows style opens it as wide
    // as the selector, and there only the window's own sizing shows a long name.
    QTest::addColumn<QString>("style");
    QTest::newRow("the desktop's style") << QString();
    QTest::newRow("a style that opens the list at the selector's width") << u"Windows"_qs;
}

void CaptionFitTest::theOpenListShowsTheLongestNameInFull()
{
    QFETCH(QString, style);
    const QString longName = QStringLiteral("A game whose name is much wider than the selector");
    WindowFixture bench;
    bench.fake().setGameList(QStringList{QStringLiteral("Alpha"), longName, QStringLiteral("Beta")});
    QVERIFY(bench.open());
    auto *selector = bench.control<QComboBox>("GameNames");
    // Stays null for the desktop's style. setStyle does not take ownership, so this pointer has to
    // keep the style alive while the selector uses it.
    std::unique_ptr<QStyle> ownStyle(style.isEmpty() ? nullptr : QStyleFactory::create(style));
    if (ownStyle)
        selector->setStyle(ownStyle.get());
    QTest::mouseClick(selector, Qt::LeftButton);
    QTRY_VERIFY(QApplication::activePopupWidget());
    const QAbstractItemView *list = selector->view();
    QVERIFY(list->isVisible());
    // visualRect covers the whole entry, even the part outside the view. Cutting it to the
    // viewport leaves what a user can see, which is then compared with the width of the full name.
    const QRect entry = list->visualRect(selector->model()->index(selector->findText(longName), 0))
                            .intersected(list->viewport()->rect());
    QVERIFY2(entry.width() >= list->fontMetrics().horizontalAdvance(longName),
             qPrintable(QStringLiteral("%1 px of the entry show").arg(entry.width())));
    // Escape closes the list without picking, so the selector must still show "<Default>"
    // afterwards.
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QTRY_VERIFY(!QApplication::activePopupWidget());
    QCOMPARE(selector->currentText(), u"<Default>");
    // The style is destroyed before the window, being declared later, so the selector must let go
    // of it first.
    selector->setStyle(nullptr);
}

QTEST_MAIN(CaptionFitTest)
#include "test_caption_fit.moc"
