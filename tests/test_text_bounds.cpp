// SPDX-License-Identifier: MIT
// The texts a controller gives the bench are bounded: a path, a game name, a game list and an
// error text at its bound is taken, one past it fails its call as a breach that names the call,
// the size and the bound, in both modes alike; and neither process pays more than a few times
// the text's size for it, nor anything for a text it refused, however large.
#include "BothModes.h"
#include "ControllerFacility.h"
#include "ControllerFailure.h"
#include "ControllerSupervisor.h"
#include "FaultyBench.h"
#include "HostProcesses.h"
#include "MessageBoxCatcher.h"
#include "PeakMemory.h"
#include "TextBounds.h"

#include <QTest>

#include <optional>
#include <vector>

namespace {

using namespace textBounds;

constexpr qsizetype farPast = 50'000'000;  // 100 MB of text
constexpr qint64 mebibyte = 1024 * 1024;
// What a process may grow by, besides the text: the allocator's and the channel's own slack.
constexpr qint64 slack = 8 * mebibyte;
// A sanitizer keeps freed memory aside for a while: only a plain build shows the bounds.
#if defined(KALEIDON_SANITIZED_EXIT)
constexpr bool memoryShowsTheBound = false;
#else
constexpr bool memoryShowsTheBound = true;
#endif

// One call, and the size of the text it gave back.
using Call = qsizetype (*)(kaleidon::Controller &);

struct Row
{
    const char *name;
    const char *fault;
    qsizetype characters;
    Call call;
    QString breach;  // empty: the text is taken
};

qsizetype romPath(kaleidon::Controller &controller) { return controller.RomPath().size(); }
qsizetype secondGameName(kaleidon::Controller &controller)
{
    return controller.GameList(QString()).toStringList().value(1).size();
}
// As the bound counts it: the names' characters, one more for each name.
qsizetype gameList(kaleidon::Controller &controller)
{
    qsizetype size = 0;
    for (const QString &name : controller.GameList(QString()).toStringList())
        size += 1 + name.size();
    return size;
}
// The controller fails the start: its failure's description is the text.
qsizetype start(kaleidon::Controller &controller)
{
    controller.StartEmulation(0, 99);
    return 0;
}

QString pathBreach(qsizetype size)
{
    return QStringLiteral("RomPath broke the contract: it returned a path of %1 characters, and a path may have at "
                          "most 65536.").arg(size);
}
QString nameBreach(qsizetype size)
{
    return QStringLiteral("GameList broke the contract: item 2 of its list is a game name of %1 characters, and a game "
                          "name may have at most 4096.").arg(size);
}
QString listBreach(qsizetype size)
{
    return QStringLiteral("GameList broke the contract: it returned a game list of %1 characters (its names' "
                          "characters, one more for each name), and a game list may have at most 4194304.").arg(size);
}
QString errorBreach(qsizetype size)
{
    return QStringLiteral("StartEmulation broke the contract: it failed with code -7 and a description of %1 "
                          "characters, and an error text may have at most 65536. The description begins: %2…")
        .arg(size).arg(QString(80, u'e'));
}

const std::vector<Row> &rows()
{
    static const std::vector<Row> table{
        {"a path at its bound", "RomPath:longtext", longestPath, romPath, {}},
        {"a path just past it", "RomPath:longtext", longestPath + 1, romPath, pathBreach(longestPath + 1)},
        {"a path of 100 MB", "RomPath:longtext", farPast, romPath, pathBreach(farPast)},
        {"a game name at its bound", "GameList:longtext", longestGameName, secondGameName, {}},
        {"a game name just past it", "GameList:longtext", longestGameName + 1, secondGameName,
         nameBreach(longestGameName + 1)},
        {"a game list at its bound", "GameList:longlist", longestGameList, gameList, {}},
        {"a game list just past it", "GameList:longlist", longestGameList + 1, gameList,
         listBreach(longestGameList + 1)},
        {"a game list of 100 MB", "GameList:longlist", farPast, gameList, listBreach(farPast)},
        {"an error text at its bound", "StartEmulation:longtext", longestErrorText, start, {}},
        {"an error text just past it", "StartEmulation:longtext", longestErrorText + 1, start,
         errorBreach(longestErrorText + 1)},
        {"an error text of 100 MB", "StartEmulation:longtext", farPast, start, errorBreach(farPast)},
        {"a stray exception's text of 100 MB", "StartEmulation:longwhat", farPast, start,
         QStringLiteral("StartEmulation broke the contract: it threw std::runtime_error with a text of 50000000 bytes, "
                        "and an error text may have at most 65536.")},
    };
    return table;
}

// The text's size in memory, two bytes a character, once it has been taken: what a process may
// pay a few times over.
qint64 takenBytes(const Row &row)
{
    return row.breach.isEmpty() ? 2 * qint64(row.characters) : 0;
}

}  // namespace

class TextBoundsTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup()
    {
        qunsetenv("KALEIDON_FAULT");
        qunsetenv("KALEIDON_FAULT_CHARS");
        QVERIFY2(noChildLeft(), "a controller host outlived its test");
    }

    void aTextIsTakenUpToItsBoundAndRefusedPastIt_data();
    void aTextIsTakenUpToItsBoundAndRefusedPastIt();
    void runawayPathsLeaveTheWindowResponsive_data();
    void runawayPathsLeaveTheWindowResponsive();
};

void TextBoundsTest::aTextIsTakenUpToItsBoundAndRefusedPastIt_data()
{
    QTest::addColumn<bool>("isolated");
    QTest::addColumn<int>("row");
    for (const bool isolated : {true, false}) {
        for (std::size_t i = 0; i < rows().size(); ++i)
            QTest::addRow("%s, %s", rows()[i].name, isolated ? "isolated" : "in-process") << isolated << int(i);
    }
}

void TextBoundsTest::aTextIsTakenUpToItsBoundAndRefusedPastIt()
{
    QFETCH(bool, isolated);
    QFETCH(int, row);
    const Row &test = rows().at(std::size_t(row));
    qputenv("KALEIDON_FAULT", test.fault);
    qputenv("KALEIDON_FAULT_CHARS", QByteArray::number(test.characters));

    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = isolated;
    options.isolation.pluginFile = QStringLiteral(KALEIDON_FAULTY_PLUGIN_FILE);
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    const QStringList hosts = hostProcesses();
    QCOMPARE(hosts.size(), isolated ? 1 : 0);

    // The controller's own text, made during the call, is in the memory of whichever process runs
    // it: two bytes a character, and a ControllerError keeps its description in UTF-8 too.
    const qint64 controllersOwn = 3 * qint64(test.characters);
    PeakFromNow bench(QStringLiteral("self"));
    std::optional<PeakFromNow> host;
    if (isolated)
        host.emplace(hosts.first());
    qsizetype taken = 0;
    try {
        taken = test.call(*supervisor.controller());
        QVERIFY2(test.breach.isEmpty(), "the text past its bound was taken");
    } catch (const kaleidon::ControllerError &error) {
        if (!test.breach.isEmpty()) {
            QVERIFY2(ControllerFailure::isBenchFailure(error, ControllerFailure::OversizedText),
                     qPrintable(error.description()));
            QCOMPARE(error.description(), test.breach);
        } else {
            QCOMPARE(error.code(), -7);  // the controller's own failure, whole
            taken = error.description().size();
        }
    }
    if (test.breach.isEmpty())
        QCOMPARE(taken, test.characters);
    // A breach fails the call, not the controller.
    QCOMPARE(supervisor.state(), ControllerSupervisor::State::Running);

    const qint64 benchGrowth = bench.growth();
    const qint64 hostGrowth = host ? host->growth() : 0;
    qInfo("%s: the bench grew by %.1f MiB, the host by %.1f MiB", test.name, double(benchGrowth) / mebibyte,
          double(hostGrowth) / mebibyte);
    if (memoryShowsTheBound) {
        QVERIFY2(benchGrowth <= (isolated ? 0 : controllersOwn) + 4 * takenBytes(test) + slack,
                 qPrintable(QStringLiteral("the bench grew by %1 MiB").arg(double(benchGrowth) / mebibyte)));
        QVERIFY2(hostGrowth <= controllersOwn + 4 * takenBytes(test) + slack,
                 qPrintable(QStringLiteral("the host grew by %1 MiB").arg(double(hostGrowth) / mebibyte)));
    }
}
void TextBoundsTest::runawayPathsLeaveTheWindowResponsive_data()
{
    addBothModes();
}

// After its options dialog the controller's RomPath is 100 MB: each of five reads of it is one
// message, and the window still closes at once.
void TextBoundsTest::runawayPathsLeaveTheWindowResponsive()
{
    QFETCH(bool, isolated);
    qputenv("KALEIDON_FAULT_CHARS", QByteArray::number(farPast));
    FaultyBench bench(QStringLiteral("ShowOptionsDialog:longlater"), isolated);
    QVERIFY(bench.open());
    MessageBoxCatcher boxes;
    // In-process the controller's own text is in the bench's memory, once.
    PeakFromNow memory(QStringLiteral("self"));
    for (int read = 1; read <= 5; ++read) {
        bench.click("Options");
        QTRY_COMPARE(boxes.messages.size(), read);
        QVERIFY2(boxes.messages.last().text.contains(pathBreach(farPast)), qPrintable(boxes.messages.last().text));
    }
    const qint64 growth = memory.growth();
    if (memoryShowsTheBound)
        QVERIFY2(growth <= (isolated ? 0 : 2 * farPast) + slack,
                 qPrintable(QStringLiteral("the bench grew by %1 MiB").arg(double(growth) / mebibyte)));
    bench.window().close();
    QTRY_VERIFY_WITH_TIMEOUT(!bench.window().isVisible(), 2000);
}

QTEST_MAIN(TextBoundsTest)
#include "test_text_bounds.moc"
