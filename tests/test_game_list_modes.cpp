// SPDX-License-Identifier: MIT
// Every shape of GameList's value loads the real window the same way in both modes: the same
// games in the selector, the same breach of the contract told in the same words, and never a
// hang for a value that cannot cross from the controller host.
#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "GameListShapes.h"
#include "HostProcesses.h"
#include "MessageBoxCatcher.h"

#include <QComboBox>
#include <QTest>

namespace {

// Loads a real window for each GameList shape, once in process and once isolated, and requires
// both modes to agree. loadWith passes the shape name through an environment variable, loads the
// window and copies what it showed into a Loaded, which outlives the window. The test holds the
// in-process result to the table and the isolated result to the in-process one. After each row,
// cleanup checks that no child process is left.
struct Loaded
{
    bool loaded = false;
    QStringList games;     // the selector's entries, in order
    QStringList messages;  // every message box the load showed
};

// The variable is process-wide, so it is set before the facility and window exist and removed once
// the window is gone. That keeps one load's shape from reaching the next.
Loaded loadWith(const QString &shape, bool isolated)
{
    qputenv("KALEIDON_GAME_LIST", shape.toUtf8());
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = isolated;
    options.isolation.pluginFile = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);
    Loaded result;
    {
        // Declared before the window, so it is destroyed after it and is in place for the whole
        // load. The texts are copied while it is still alive.
        MessageBoxCatcher boxes;
        BenchWindow window(facility, options);
        result.loaded = window.load();
        const auto *selector = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
        for (int i = 0; i < selector->count(); ++i)
            result.games << selector->itemText(i);
        result.messages = boxes.texts();
    }
    qunsetenv("KALEIDON_GAME_LIST");
    return result;
}

}  // namespace

class GameListModesTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this after every row, by which time both windows of that row have been
    // destroyed.
    void cleanup() { QVERIFY2(noChildLeft(), "a controller host outlived the window"); }
    void everyShapeLoadsAlikeInBothModes_data();
    void everyShapeLoadsAlikeInBothModes();
};

void GameListModesTest::everyShapeLoadsAlikeInBothModes_data()
{
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("games");
    QTest::addColumn<QStringList>("breachNames");  // what the one breach message names, if any
    const QStringList none;
    // Puts "<Default>" in front of the expected games. It fits rows where that entry sorts first;
    // a row where it does not must spell out its whole list.
    const auto with = [](QStringList games) { return QStringList{u"<Default>"_qs} + games; };
    QTest::newRow("nothing") << "nothing" << with({}) << none;
    QTest::newRow("texts") << "texts" << with({u"Alpha"_qs, u"beta"_qs}) << none;
    QTest::newRow("one text") << "one text" << with({u"Alpha"_qs}) << none;
    // Sorted with case ignored; names that compare equal keep the controller's order.
    QTest::newRow("names equal but for case") << "names equal but for case"
                                              << with({u"apple"_qs, u"Delta"_qs, u"delta"_qs, u"DELTA"_qs}) << none;
    // "<Default>" is sorted along with the games: digits come before '<' and letters after it, so
    // 2.5 and 42 stand ahead of it and Alpha behind.
    QTest::newRow("numbers and texts") << "numbers and texts"
                                       << QStringList{u"2.5"_qs, u"42"_qs, u"<Default>"_qs, u"Alpha"_qs} << none;
    QTest::newRow("an int") << "an int" << with({}) << QStringList{u"GameList"_qs, u"int"_qs};
    QTest::newRow("a model index") << "a model index" << with({}) << QStringList{u"GameList"_qs, u"QModelIndex"_qs};
    QTest::newRow("a standard string") << "a standard string" << with({}) << QStringList{u"GameList"_qs, u"std::"_qs};
    // Only the item in breach is dropped. Item 2, counted from 1, is named in the message, and the
    // texts on either side still reach the selector.
    QTest::newRow("a model index among texts") << "a model index among texts" << with({u"Alpha"_qs, u"beta"_qs})
                                               << QStringList{u"GameList"_qs, u"Item 2"_qs, u"QModelIndex"_qs};
    QTest::newRow("a standard string among texts") << "a standard string among texts" << with({u"Alpha"_qs})
                                                   << QStringList{u"GameList"_qs, u"Item 2"_qs, u"std::"_qs};
    // The message names the nested list's own type, QVariantList, rather than the model index
    // inside it.
    QTest::newRow("a list holding a model index") << "a list holding a model index" << with({u"Alpha"_qs})
                                                  << QStringList{u"GameList"_qs, u"Item 2"_qs, u"QVariantList"_qs};
    QTest::newRow("a map holding a model index") << "a map holding a model index" << with({})
                                                 << QStringList{u"GameList"_qs, u"QVariantMap"_qs};
    // An item that converts to text counts as a game and breaks nothing, whereas the plugin type
    // alone in the next row is a breach and leaves just "<Default>".
    QTest::newRow("a plugin type that converts to text") << "a plugin type that converts to text"
                                                         << with({u"Alpha"_qs, u"Delta"_qs}) << none;
    QTest::newRow("a plugin type alone") << "a plugin type alone" << with({})
                                         << QStringList{u"GameList"_qs, u"PluginGame"_qs};
}

void GameListModesTest::everyShapeLoadsAlikeInBothModes()
{
    QFETCH(QString, shape);
    QFETCH(QStringList, games);
    QFETCH(QStringList, breachNames);
    // The in-process load serves as the reference for the isolated one.
    const Loaded inProcess = loadWith(shape, false);
    const Loaded isolated = loadWith(shape, true);
    QVERIFY(inProcess.loaded);
    QVERIFY(isolated.loaded);
    QCOMPARE(inProcess.games, games);
    QCOMPARE(isolated.games, inProcess.games);
    // Whole messages are compared between the modes, so a difference in a single word fails. The
    // table is consulted only for the words a message must contain.
    QCOMPARE(isolated.messages, inProcess.messages);
    // One message at most, however many names the row lists: those names are all sought in that
    // same message.
    QCOMPARE(inProcess.messages.size(), breachNames.isEmpty() ? 0 : 1);
    // With no names the loop body never runs, so first() is not reached on an empty list. With
    // names, the size check above has ensured there is one message.
    for (const QString &name : breachNames)
        QVERIFY2(inProcess.messages.first().contains(name), qPrintable(inProcess.messages.first()));
}

QTEST_MAIN(GameListModesTest)
#include "test_game_list_modes.moc"
