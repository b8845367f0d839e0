// SPDX-License-Identifier: MIT
// A controller's words in the window's message boxes: shown as written, and a long text in a box
// that fits the screen, whole and copyable.
#include "GameRun.h"
#include "WindowFixture.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QMessageBox>
#include <QScreen>
#include <QTextEdit>
#include <QTimer>

namespace {

// What a box showed, read while it was open.
struct SeenBox
{
    bool seen = false;
    QString title, text, detailedText, copied;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QStringList answers;  // the captions of the buttons that close the box
    bool fitsScreen = false, okOnScreen = false, fitsScreenWithDetails = false;
};

bool onScreen(const QWidget *widget)
{
    const QRect available = widget->screen()->availableGeometry();
    return available.contains(QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()));
}

// Reads the next message box once it is shown, as a user would look at it, then answers OK.
class BoxReader : public QObject
{
public:
    BoxReader()
    {
        // A timer keeps firing inside the box's own event loop; a box that never comes hangs nothing.
        connect(&poll_, &QTimer::timeout, this, &BoxReader::read);
        poll_.start(5);
    }

    SeenBox box;

private:
    void read()
    {
        auto *open = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!open || !open->isVisible() || box.seen)
            return;
        box.seen = true;
        box.title = open->windowTitle();
        box.text = open->text();
        box.detailedText = open->detailedText();
        const auto *label = open->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        box.labelFormat = label ? label->textFormat() : Qt::AutoText;
        QAbstractButton *details = nullptr;
        for (QAbstractButton *button : open->buttons()) {
            if (open->buttonRole(button) == QMessageBox::ActionRole)
                details = button;
            else
                box.answers << button->text().remove(u'&');
        }
        box.fitsScreen = onScreen(open);
        box.okOnScreen = onScreen(open->button(QMessageBox::Ok));
        if (details) {
            QTest::mouseClick(details, Qt::LeftButton);
            QTest::qWait(50);
            box.fitsScreenWithDetails = onScreen(open) && onScreen(open->button(QMessageBox::Ok));
            // Copied as a user copies it: select all of the details, then copy.
            if (auto *whole = open->findChild<QTextEdit *>(); whole && whole->isVisible()) {
                QApplication::clipboard()->clear();
                QTest::keyClick(whole, Qt::Key_A, Qt::ControlModifier);
                QTest::keyClick(whole, Qt::Key_C, Qt::ControlModifier);
                box.copied = QApplication::clipboard()->text();
            }
        }
        open->done(QMessageBox::Ok);
    }

    QTimer poll_;
};

QString linesOfText(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("Line %1 of the controller's account of what went wrong.").arg(i);
    return lines.join(u'\n');
}

// Makes StartEmulation fail with description, or CheckRomSet when that is the control clicked.
void failAndClick(WindowFixture &bench, const QString &control, const QString &description)
{
    const QString call = control == u"StartButton" ? u"StartEmulation"_qs : u"CheckRomSet"_qs;
    bench.fake().failOn(call, 7, description);
    if (control == u"StartButton")
        QVERIFY(pickGame(bench.window(), u"Alpha"_qs));
    bench.click(control.toLatin1());
}

}  // namespace

class MessageBoxTest : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        bench_ = std::make_unique<WindowFixture>();
        bench_->fake().setGameList(QStringList{u"Alpha"_qs});
        QVERIFY(bench_->open());
    }
    void cleanup() { bench_.reset(); }

    void markupIsShownAsWritten_data();
    void markupIsShownAsWritten();
    void aLongDescriptionFitsTheScreenWhole_data();
    void aLongDescriptionFitsTheScreenWhole();

private:
    std::unique_ptr<WindowFixture> bench_;
};

void MessageBoxTest::markupIsShownAsWritten_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("shown");

    const QString markup = u"<b>Bold</b> words<br>and a <i>tag</i> &amp; more"_qs;
    QTest::newRow("a failed start shows the words alone") << "StartButton" << markup;
    QTest::newRow("another failure shows them with the code")
        << "CheckRoms" << markup + u"\n\nError code: 7 (0x00000007)"_qs;
}

void MessageBoxTest::markupIsShownAsWritten()
{
    QFETCH(QString, control);
    QFETCH(QString, shown);
    BoxReader reader;
    failAndClick(*bench_, control, u"<b>Bold</b> words<br>and a <i>tag</i> &amp; more"_qs);
    QTRY_VERIFY(reader.box.seen);
    QCOMPARE(reader.box.title, u"KaleidonTest"_qs);
    QCOMPARE(reader.box.answers, QStringList{u"OK"_qs});
    QCOMPARE(reader.box.labelFormat, Qt::PlainText);
    QCOMPARE(reader.box.text, shown);
    QCOMPARE(reader.box.detailedText, QString());
}

void MessageBoxTest::aLongDescriptionFitsTheScreenWhole_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("description");

    QTest::newRow("300 lines at start") << "StartButton" << linesOfText(300);
    QTest::newRow("300 lines elsewhere") << "CheckRoms" << linesOfText(300);
    QTest::newRow("one line of 20000 characters") << "StartButton" << QString(20000, u'x');
}

void MessageBoxTest::aLongDescriptionFitsTheScreenWhole()
{
    QFETCH(QString, control);
    QFETCH(QString, description);
    BoxReader reader;
    failAndClick(*bench_, control, description);
    QTRY_VERIFY(reader.box.seen);
    QCOMPARE(reader.box.answers, QStringList{u"OK"_qs});
    QVERIFY(reader.box.fitsScreen);
    QVERIFY(reader.box.okOnScreen);
    QVERIFY(reader.box.fitsScreenWithDetails);
    QCOMPARE(reader.box.labelFormat, Qt::PlainText);
    // The whole text is in the details, where it scrolls, and copies whole from there.
    QVERIFY(reader.box.detailedText.startsWith(description));
    QVERIFY2(reader.box.copied.startsWith(description), qPrintable(reader.box.copied.left(300)));
    if (control == u"CheckRoms")  // the failure's code stays in sight
        QVERIFY2(reader.box.text.endsWith(u"Error code: 7 (0x00000007)"_qs), qPrintable(reader.box.text));
}

QTEST_MAIN(MessageBoxTest)
#include "test_message_box.moc"
