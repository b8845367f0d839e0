// SPDX-License-Identifier: MIT
// While a dialog of the controller is open, where the window system cannot keep it above the
// bench (Wayland), the bench says so across its top, takes no keyboard from anyone, and clears
// the notice when the dialog closes; on X11, where the dialog stays above the bench, it says
// nothing. Registered twice: under the X server, and under a Wayland compositor with a seat.
#include "DialogNotice.h"
#include "FaultyBench.h"

#include <QGuiApplication>
#include <QTimer>

class DialogNoticeTest : public QObject
{
    Q_OBJECT

private slots:
    void aDialogOpenIsTold_data();
    void aDialogOpenIsTold();
};

void DialogNoticeTest::aDialogOpenIsTold_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("operation");
    for (const bool isolated : {true, false}) {
        const char *mode = isolated ? "isolated" : "in-process";
        QTest::addRow("Options, %s", mode) << isolated << u"Options"_qs << u"ShowOptionsDialog"_qs;
        QTest::addRow("Pathes, %s", mode) << isolated << u"Pathes"_qs << u"ShowPathsDialog"_qs;
        QTest::addRow("About, %s", mode) << isolated << u"About"_qs << u"ShowAboutDialog"_qs;
    }
}

void DialogNoticeTest::aDialogOpenIsTold()
{
    QFETCH(bool, isolated);
    QFETCH(QString, button);
    QFETCH(QString, operation);
    // A dialog that stays open for 0.6 s, running its own event loop as a modal one does.
    qputenv("KALEIDON_FAULT_MS", "600");
    FaultyBench bench(operation + u":nestedloop"_qs, isolated);
    QVERIFY(bench.open());
    QVERIFY(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == bench.window().windowHandle(); }));
    auto *notice = bench.window().findChild<DialogNotice *>();
    QVERIFY(notice && notice->isHidden());

    bool seen = false;
    QString text;
    bool focusKept = true;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (notice->isVisible()) {
            seen = true;
            text = notice->text();
        }
        focusKept = focusKept && QGuiApplication::focusWindow() == bench.window().windowHandle();
    });
    watch.start(20);
    bench.click(button.toUtf8().constData());
    watch.stop();

    const bool told = QGuiApplication::platformName() != QLatin1String("xcb");
    QCOMPARE(seen, told);
    if (told) {
        QCOMPARE(text, QStringLiteral("The controller's %1 dialog is open. The bench waits for it to close.").arg(button));
        QVERIFY2(focusKept, "the notice took the keyboard");
    }
    QVERIFY(notice->isHidden());  // the dialog has closed
    QVERIFY2(bench.calls().contains(operation), qPrintable(bench.calls().join(u' ')));
}

QTEST_MAIN(DialogNoticeTest)
#include "test_dialog_notice.moc"
