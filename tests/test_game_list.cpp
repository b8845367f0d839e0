// SPDX-License-Identifier: MIT
// The shapes a controller's GameList may take, and what is taken from each.
#include "GameListShape.h"

#include <QTest>

// Feeds one QVariant per table row to readGameList and checks the names and violations that come
// back. shapes_data fills the table, and Qt Test then runs shapes once for each row. Names must
// match exactly and in order, while a violation need only contain the listed words, so its wording
// may change around them.
class GameListTest : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
};

void GameListTest::shapes_data()
{
    QTest::addColumn<QVariant>("games");
    QTest::addColumn<QStringList>("names");
    // Words each violation must contain, one list per violation, in order.
    QTest::addColumn<QList<QStringList>>("violations");

    QTest::newRow("nothing") << QVariant() << QStringList{} << QList<QStringList>{};
    QTest::newRow("empty list") << QVariant(QStringList{}) << QStringList{} << QList<QStringList>{};
    QTest::newRow("list of texts") << QVariant(QStringList{"Tin Lagoon", "Salt Kite"})
                                   << QStringList{"Tin Lagoon", "Salt Kite"} << QList<QStringList>{};
    // A text on its own is one name, not split into characters or words.
    QTest::newRow("lone text is one game") << QVariant(u"Lonely Game"_qs) << QStringList{"Lonely Game"}
                                           << QList<QStringList>{};
    QTest::newRow("items that convert to text") << QVariant(QVariantList{42, 2.5, true, u"mars"_qs})
                                                << QStringList{"42", "2.5", "true", "mars"} << QList<QStringList>{};
    // The 42 inside a list above becomes a name, yet a number standing alone is a violation:
    // conversion to text applies to items only.
    QTest::newRow("an int") << QVariant(7) << QStringList{}
                            << QList<QStringList>{{"int", "neither a list nor a text"}};
    QTest::newRow("a map") << QVariant(QVariantMap{{u"Tin Lagoon"_qs, 1}}) << QStringList{}
                           << QList<QStringList>{{"QVariantMap", "neither a list nor a text"}};
    // Items are numbered from 1. Items 2 and 4 are reported and skipped, the nested list is not
    // flattened, and Delta after it is still read.
    QTest::newRow("nested list and a map among texts")
        << QVariant(QVariantList{u"Alpha"_qs, QVariant(QStringList{"Beta", "Gamma"}), u"Delta"_qs,
                                 QVariantMap{{u"Epsilon"_qs, 1}}})
        << QStringList{"Alpha", "Delta"}
        << QList<QStringList>{{"Item 2", "QStringList"}, {"Item 4", "QVariantMap"}};
    // An invalid QVariant is no violation as the whole value, but is one as an item.
    QTest::newRow("an invalid item") << QVariant(QVariantList{QVariant(), u"Zeta"_qs}) << QStringList{"Zeta"}
                                     << QList<QStringList>{{"Item 1", "nothing"}};
}

void GameListTest::shapes()
{
    QFETCH(QVariant, games);
    QFETCH(QStringList, names);
    QFETCH(QList<QStringList>, violations);
    const GameListShape shape = readGameList(games);
    QCOMPARE(shape.names, names);
    // QCOMPARE leaves the function on a mismatch, so the index below stays within both lists.
    QCOMPARE(shape.violations.size(), violations.size());
    for (qsizetype i = 0; i < violations.size(); ++i) {
        for (const QString &word : violations.at(i))
            QVERIFY2(shape.violations.at(i).contains(word), qPrintable(shape.violations.at(i)));
    }
}

QTEST_APPLESS_MAIN(GameListTest)
#include "test_game_list.moc"
