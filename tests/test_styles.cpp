// SPDX-License-Identifier: MIT
// The fixed layout under every style a user may run it in: Fusion (Qt's default here), Windows,
// and Debian's Adwaita in its light and dark forms. Every 19-pixel field shows its text whole,
// descenders too, and the check boxes of the left column keep their indicators apart.
#include "StyleFit.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyle>
#include <QStyleFactory>
#include <QStyleOption>

class StylesTest : public QObject
{
    Q_OBJECT

private slots:
    void theLayoutStaysLegible_data();
    void theLayoutStaysLegible();
};

namespace {

// Where box draws its indicator, in the window's coordinates.
QRect indicatorRect(const QCheckBox &box)
{
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    return box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box).translated(box.pos());
}

}  // namespace

void StylesTest::theLayoutStaysLegible_data()
{
    QTest::addColumn<QString>("style");
    QTest::addColumn<bool>("drawnAsItIs");  // the style needs nothing of the window's own
    QTest::newRow("Fusion") << u"Fusion"_qs << true;
    QTest::newRow("Windows") << u"Windows"_qs << true;
    QTest::newRow("Adwaita") << u"Adwaita"_qs << false;
    QTest::newRow("Adwaita-Dark") << u"Adwaita-Dark"_qs << false;
}

void StylesTest::theLayoutStaysLegible()
{
    QFETCH(QString, style);
    QFETCH(bool, drawnAsItIs);
    QStyle *chosen = QStyleFactory::create(style);
    QVERIFY2(chosen, qPrintable(style + u" is not installed (Adwaita: Debian package adwaita-qt6)"_qs));
    QApplication::setStyle(chosen);
    WindowFixture bench;
    QVERIFY(bench.open());

    for (QLineEdit *field : bench.window().findChildren<QLineEdit *>()) {
        if (field->height() != 19)
            continue;
        QVERIFY2(showsTextWhole(*field), qPrintable(field->objectName() + u" cuts its text"_qs));
        QCOMPARE(field->style() == qApp->style(), drawnAsItIs);
    }
    const char *column[] = {"EnableKeyboard", "ShowTitle", "ShowDMDOnly", "DoubleSize"};
    for (size_t i = 1; i < std::size(column); ++i) {
        const QRect above = indicatorRect(*bench.control<QCheckBox>(column[i - 1]));
        const QRect below = indicatorRect(*bench.control<QCheckBox>(column[i]));
        QVERIFY2(above.bottom() < below.top() - 1,
                 qPrintable(QStringLiteral("%1's indicator touches %2's").arg(column[i - 1], column[i])));
    }
}

QTEST_MAIN(StylesTest)
#include "test_styles.moc"
