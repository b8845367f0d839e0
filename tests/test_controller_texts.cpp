// SPDX-License-Identifier: MIT
// The texts a controller gives the window are shown as the characters they are, wherever they
// appear: in the game selector, in a directory field, and in the tooltips that show them whole.
// Texts that look like markup stay text (rich text would load what an image names: a path such as
// <img src="/dev/zero"> would have the window read for ever when the pointer rests on it), and
// texts no font can show as they are (a lone surrogate, a NUL, a right-to-left override) reach the
// controller again unchanged.
#include "GameRun.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QToolTip>

namespace {

// What the tooltip the user sees on widget shows, as plain text: the one Qt shows when the pointer
// rests on it, read as Qt reads its tooltip's text.
QString shownToolTip(QWidget *widget)
{
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, widget->rect().center(), widget->mapToGlobal(widget->rect().center()));
    QApplication::sendEvent(widget, &help);
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (const auto *label = qobject_cast<QLabel *>(top); label && top->objectName() == u"qtooltip_label"
                                                               && top->isVisible()) {
            QTextDocument shown;
            if (Qt::mightBeRichText(label->text()))
                shown.setHtml(label->text());
            else
                shown.setPlainText(label->text());
            QToolTip::hideText();
            return shown.toPlainText();
        }
    }
    return QStringLiteral("(no tooltip shown)");
}

}  // namespace

class ControllerTextsTest : public QObject
{
    Q_OBJECT

private slots:
    void aControllersTextIsShownAsItIs_data();
    void aControllersTextIsShownAsItIs();
};

void ControllerTextsTest::aControllersTextIsShownAsItIs_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("markup") << "<b>Bold</b> Lagoon";
    QTest::newRow("an image") << "<img src=\"missing-image.png\"> Kite";
    QTest::newRow("an entity") << "Salt &lt;b&gt; &amp; Kite";
    QTest::newRow("a document type") << "<!DOCTYPE html><p>Tin</p>";
    QTest::newRow("spaces kept") << "<i>two  spaces</i>";
    QTest::newRow("plain") << "Comet Run";
    QTest::newRow("a lone surrogate") << QStringLiteral("lone ") + QChar(0xd800) + QStringLiteral(" high");
    QTest::newRow("a NUL") << QStringLiteral("nul") + QChar(0) + QStringLiteral("after");
    QTest::newRow("right to left") << QString::fromUtf8("\u202eevil\u202c \u05e9\u05dc\u05d5\u05dd");
    QTest::newRow("combining marks") << QStringLiteral("Z") + QString(40, QChar(0x0301));
}

void ControllerTextsTest::aControllersTextIsShownAsItIs()
{
    QFETCH(QString, text);
    WindowFixture bench;
    bench.fake().setGameList(QStringList{QStringLiteral("Alpha"), text});
    bench.fake().setValue(QStringLiteral("RomPath"), text);
    QVERIFY(bench.open());
    auto *romDirs = bench.control<QLineEdit>("RomDirs");
    QCOMPARE(romDirs->text(), text);
    QVERIFY(pickGame(bench.window(), text));
    QCOMPARE(bench.fake().value(QStringLiteral("SelectedGame")).toString(), text);
    // Surrogates and NULs are not what a tooltip can show; the others are shown as they are.
    if (text.contains(QChar(0xd800)) || text.contains(QChar(0)))
        return;
    QCOMPARE(shownToolTip(bench.control<QComboBox>("GameNames")), text);
    QCOMPARE(shownToolTip(romDirs), text);
}

QTEST_MAIN(ControllerTextsTest)
#include "test_controller_texts.moc"
