// SPDX-License-Identifier: MIT
// The rule by which a duration over its bound counts: measured again until most measurements
// agree, the first (over) included, and the first measurement standing when nothing decides.
#include "Retiming.h"

#include <QTest>

class TestRetiming : public QObject
{
    Q_OBJECT

private slots:
    void mostMeasurementsDecide_data()
    {
        // Each measurement made again: 'o' over the bound, 'w' within, '-' could not be made.
        QTest::addColumn<QString>("again");
        QTest::addColumn<int>("made");  // how many were asked for
        QTest::addColumn<bool>("slow");
        QTest::newRow("slow twice more") << "oo" << 2 << true;
        QTest::newRow("within three times") << "www" << 3 << false;
        QTest::newRow("three over of five") << "wowo" << 4 << true;
        QTest::newRow("three within of five") << "owww" << 4 << false;
        QTest::newRow("none could be made: the first stands") << "----" << 4 << true;
        QTest::newRow("a tie of what could be made: the first stands") << "w---" << 4 << true;
        QTest::newRow("most of what could be made within") << "ww--" << 4 << false;
    }

    void mostMeasurementsDecide()
    {
        QFETCH(QString, again);
        QFETCH(int, made);
        QFETCH(bool, slow);
        int asked = 0;
        const bool repeated = repeatsInMost(
            [&]() -> std::optional<bool> {
                const QChar measured = again.at(asked++);
                return measured == u'-' ? std::nullopt : std::optional<bool>(measured == u'o');
            },
            QDeadlineTimer::Forever);
        QCOMPARE(repeated, slow);
        QCOMPARE(asked, made);
    }

    // Past the deadline nothing is measured again, and the slow first measurement stands.
    void theDeadlineEndsTheMeasuring()
    {
        int asked = 0;
        QVERIFY(repeatsInMost(
            [&] {
                ++asked;
                return std::optional<bool>(false);
            },
            QDeadlineTimer(0)));
        QCOMPARE(asked, 0);
    }
};

QTEST_GUILESS_MAIN(TestRetiming)
#include "test_retiming.moc"
