// The shapes a controller's GameList may take, read alone and as the window takes them at load.
#include "GameListShape.h"
#include "MessageBoxCatcher.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QTest>


namespace {

QStringList entries(const QComboBox *box)
{
    QStringList all;
    for (int i = 0; i < box->count(); ++i)
        all << box->itemText(i);
    return all;
}

}  // namespace

class GameListTest : public QObject
{
    Q_OBJECT

private slots:
    void shapes_data();
    void shapes();
    void theWindowSaysOnceWhatItCouldNotTake_data();
    void theWindowSaysOnceWhatItCouldNotTake();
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
    QTest::newRow("lone text is one game") << QVariant(u"Lonely Game"_qs) << QStringList{"Lonely Game"}
                                           << QList<QStringList>{};
    QTest::newRow("items that convert to text") << QVariant(QVariantList{42, 2.5, true, u"mars"_qs})
                                                << QStringList{"42", "2.5", "true", "mars"} << QList<QStringList>{};
    QTest::newRow("an int") << QVariant(7) << QStringList{}
                            << QList<QStringList>{{"int", "neither a list nor a text"}};
    QTest::newRow("a map") << QVariant(QVariantMap{{u"Tin Lagoon"_qs, 1}}) << QStringList{}
                           << QList<QStringList>{{"QVariantMap", "neither a list nor a text"}};
    QTest::newRow("nested list and a map among texts")
        << QVariant(QVariantList{u"Alpha"_qs, QVariant(QStringList{"Beta", "Gamma"}), u"Delta"_qs,
                                 QVariantMap{{u"Epsilon"_qs, 1}}})
        << QStringList{"Alpha", "Delta"}
        << QList<QStringList>{{"Item 2", "QStringList"}, {"Item 4", "QVariantMap"}};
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
    QCOMPARE(shape.violations.size(), violations.size());
    for (qsizetype i = 0; i < violations.size(); ++i) {
        for (const QString &word : violations.at(i))
            QVERIFY2(shape.violations.at(i).contains(word), qPrintable(shape.violations.at(i)));
    }
}

void GameListTest::theWindowSaysOnceWhatItCouldNotTake_data()
{
    QTest::addColumn<QVariant>("games");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("says");  // empty: no message at all

    QTest::newRow("lone text") << QVariant(u"Lonely Game"_qs) << QStringList{"<Default>", "Lonely Game"}
                               << QStringList{};
    QTest::newRow("an int") << QVariant(11) << QStringList{"<Default>"} << QStringList{"int"};
    QTest::newRow("lists and maps among texts")
        << QVariant(QVariantList{u"Salt Kite"_qs, QVariantList{u"x"_qs}, QVariantMap{}, u"Tin Lagoon"_qs})
        << QStringList{"<Default>", "Salt Kite", "Tin Lagoon"}
        << QStringList{"Item 2 of its list is QVariantList", "Item 3 of its list is QVariantMap"};
}

void GameListTest::theWindowSaysOnceWhatItCouldNotTake()
{
    QFETCH(QVariant, games);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, says);
    MessageBoxCatcher boxes;
    WindowFixture bench;
    bench.fake().setGameList(games);
    QVERIFY(bench.open());
    QCOMPARE(::entries(bench.control<QComboBox>("GameNames")), entries);
    QCOMPARE(bench.control<QComboBox>("GameNames")->currentText(), u"<Default>");
    if (says.isEmpty()) {
        QCOMPARE(boxes.texts(), QStringList{});
        return;
    }
    QCOMPARE(boxes.messages.size(), 1);
    const QString text = boxes.messages.first().text;
    QVERIFY2(text.contains(u"GameList(\"\")"_qs), qPrintable(text));
    for (const QString &part : says)
        QVERIFY2(text.contains(part), qPrintable(text));
    // The window goes on: the whole start-up ran, and the list is usable.
    QVERIFY(bench.fake().calls().contains(u"WindowY()"_qs));
}

QTEST_MAIN(GameListTest)
#include "test_game_list.moc"
