// SPDX-License-Identifier: MIT
#include "IsolatedFlood.h"

#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "SolenoidLogModel.h"
#include "ProcessCpu.h"
#include "ResidentMemory.h"
#include "StallMeter.h"

#include <QComboBox>
#include <QEventLoop>
#include <QListView>
#include <QPushButton>
#include <QTest>

#include <chrono>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Picking a game in the test plugin raises three events of its own before the flood.
constexpr qint64 linesBeforeTheFlood = 3;

// The flood's lines in the controller's order: line i names solenoid i, on for odd i.
qint64 linesOutOfOrder(const SolenoidLogModel &log, qint64 events)
{
    qint64 wrong = 0;
    for (qint64 i = 0; i < events; ++i) {
        const QString expected = SolenoidLogModel::lineText(qint32(i), (i & 1) != 0);
        if (log.index(int(linesBeforeTheFlood + i), 0).data().toString() != expected)
            ++wrong;
    }
    return wrong;
}

}  // namespace

IsolatedFlood floodTheIsolatedWindow(qint64 events)
{
    // Set before the window exists, since a process gets its environment when it is started.
    qputenv("KALEIDON_FAULT", "StartEmulation:flood");
    qputenv("KALEIDON_FAULT_EVENTS", QByteArray::number(events));
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = true;
    options.isolation.pluginFile = QStringLiteral(KALEIDON_FLOOD_PLUGIN_FILE);
    BenchWindow window(facility, options);
    if (!window.load())
        qFatal("the window did not load");
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window))
        qFatal("the window did not open");
    auto *games = window.findChild<QComboBox *>(QStringLiteral("GameNames"));
    games->setCurrentIndex(games->findText(QStringLiteral("Alpha")));
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex(), so it is
    // raised by hand.
    emit games->activated(games->currentIndex());
    const auto *log = qobject_cast<const SolenoidLogModel *>(
        window.findChild<QListView *>(QStringLiteral("SolenoidList"))->model());
    const qint64 wanted = linesBeforeTheFlood + events;
    // The game's own three lines must be in before the memory baselines and the clock are read, or
    // they would count towards the flood.
    if (!QTest::qWaitFor([&] { return log->rowCount() == linesBeforeTheFlood; }))
        qFatal("picking a game raised no events");

    QEventLoop loop;
    QObject::connect(log, &QAbstractItemModel::rowsInserted, &loop, [&] {
        if (log->rowCount() >= wanted)
            loop.quit();
    });
    // Measured as every variant is: the growth of resident memory per line, here that of both
    // processes, the bench and its host.
    const std::vector<pid_t> hosts = hostProcesses(::getpid());
    // The host's memory is read from one process only, so any other number of hosts would make the
    // figures meaningless.
    if (hosts.size() != 1)
        qFatal("the bench runs %zu controller hosts", hosts.size());
    const std::string host = std::to_string(hosts.front());
    const std::size_t hostBefore = residentBytes(host);
    // Taken after the host's reading and just before the clock starts, with this process's freed
    // memory handed back first.
    const std::size_t residentBefore = residentBaseline();
    StallMeter stalls;
    stalls.start();
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("StartButton")), Qt::LeftButton);
    // The lines may all have arrived during the click. The quit() would then have come before
    // exec(), where it has no effect, and the loop would wait for a row that never comes.
    if (log->rowCount() < wanted)
        loop.exec();
    const Clock::time_point end = Clock::now();
    stalls.stop();

    IsolatedFlood result;
    result.events = events;
    result.seconds = std::chrono::duration<double>(end - start).count();
    result.worstStallMs = stalls.worstMilliseconds();
    // Subtracted as doubles because the sizes are unsigned: a host going from 50 MB to 48 MB gives
    // -2 MB instead of wrapping to a huge number.
    const double hostGrowth = double(residentBytes(host)) - double(hostBefore);
    result.hostBytesPerLine = hostGrowth / double(events);
    result.hostGrowthMb = hostGrowth / 1e6;
    result.bytesPerLine = (double(residentBytes()) - double(residentBefore) + hostGrowth) / double(events);
    result.lost = wanted - log->rowCount();
    result.outOfOrder = linesOutOfOrder(*log, events);
    // Cleared so that processes started later do not inherit the flood.
    qunsetenv("KALEIDON_FAULT");
    qunsetenv("KALEIDON_FAULT_EVENTS");
    return result;
}
