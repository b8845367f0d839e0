// SPDX-License-Identifier: MIT
// check-explore: kaleidon-check --explore's campaign as the tool runs it (every sequence in a
// fresh controller host, the hosts' processes included), on the simulator at 1, 2, 4 and 8 jobs,
// against the fairest baseline: the same sequences through one host kept for all of them, which is
// what exploring without isolation would cost. Then the time to find and shrink a fault that only
// a sequence of calls reaches, on one job and on one per core, within a 60 s budget. Hosts are
// forked from a warm launcher, as kaleidon-check forks them; the last lines run the campaign again
// with every host exec'd, as without one.
//
//   check-explore [sequences]   (default 200)
#include "CountArgument.h"
#include "Exploration.h"
#include "GameListShape.h"
#include "HostLaunch.h"
#include "LoadAverage.h"
#include "WarmLauncher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int steps = 30;
constexpr quint64 seed = 20261220;

IsolationOptions simulator()
{
    IsolationOptions host;
    host.callTimeout = std::chrono::milliseconds(2000);
    return host;
}

IsolationOptions sequenceFault()
{
    IsolationOptions host = simulator();
    host.programId = QStringLiteral("Kaleidon.Fault.SwitchLostOnResume");
    host.pluginFile = QStringLiteral(KALEIDON_RULE_BREAKING_PLUGIN);
    return host;
}

ExploreOptions campaign(int sequences, int jobs, int seconds)
{
    ExploreOptions options;
    options.enabled = true;
    options.seed = seed;
    options.seedGiven = true;
    options.sequences = sequences;
    options.steps = steps;
    options.jobs = jobs;
    options.seconds = seconds;
    return options;
}

// Processor time of this program and of every process below it so far: its own, that of the
// children it has reaped (with theirs), and the launcher's and its reaped children's, read live.
double processorSeconds()
{
    rusage own{}, reaped{};
    ::getrusage(RUSAGE_SELF, &own);
    ::getrusage(RUSAGE_CHILDREN, &reaped);
    const auto seconds = [](const timeval &time) { return double(time.tv_sec) + time.tv_usec / 1e6; };
    double total = seconds(own.ru_utime) + seconds(own.ru_stime) + seconds(reaped.ru_utime) + seconds(reaped.ru_stime);
    if (const WarmLauncher *launcher = WarmLauncher::shared()) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(launcher->pid()));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            // utime, stime, cutime, cstime: fields 14 to 17 of stat, here from its third on.
            for (int field = 11; field <= 14; ++field)
                total += fields.value(field).toDouble() / double(::sysconf(_SC_CLK_TCK));
        }
    }
    return total;
}

void printLine(const char *subject, const ExploreOutcome &outcome, double processor)
{
    const double perSecond = outcome.exploreSeconds > 0 ? outcome.sequencesRun / outcome.exploreSeconds : 0;
    std::printf("check-explore subject=%s jobs=%d sequences=%d steps=%d seconds=%.2f sequences_per_s=%.1f "
                "cpu_ms_per_sequence=%.1f shrink_seconds=%.2f%s\n",
                subject, outcome.jobs, outcome.sequencesRun, steps, outcome.exploreSeconds, perSecond,
                outcome.sequencesRun > 0 ? 1000 * processor / outcome.sequencesRun : 0.0, outcome.shrinkSeconds,
                outcome.shrunk ? qPrintable(QStringLiteral(" shrunk_calls=%1").arg(outcome.shrunk->sequence.steps.size()))
                               : "");
    std::fflush(stdout);
}

// The same sequences, one after the other, through one host that is never replaced.
double oneHost(int sequences)
{
    IsolationOptions host = simulator();
    const std::unique_ptr<ControllerProxy> controller = startIsolatedController(host);
    SequenceSource source;
    source.listedGames = readGameList(controller->GameList(QString())).names;
    QElapsedTimer clock;
    clock.start();
    for (int index = 0; index < sequences; ++index)
        playSequence(drawSequence(seed, quint64(index), steps, source), *controller);
    const double seconds = clock.elapsed() / 1000.0;
    controller->shutdown();
    return seconds;
}

// Runs the simulator's campaign at each number of jobs, printing each run and its speed-up over the
// first, whose rate goes to afterFirst as soon as it is known.
void campaignsAt(std::initializer_list<int> jobCounts, int sequences, const char *subject, const char *scaling,
                 const std::function<void(double)> &afterFirst)
{
    double single = 0;
    for (const int jobs : jobCounts) {
        const double before = processorSeconds();
        const ExploreOutcome outcome = explore(campaign(sequences * jobs, jobs, 0), simulator(), QString());
        printLine(subject, outcome, processorSeconds() - before);
        const double rate = outcome.sequencesRun / outcome.exploreSeconds;
        if (jobs == *jobCounts.begin()) {
            single = rate;
            afterFirst(rate);
        } else {
            std::printf("check-explore %s jobs=%d speedup=%.2f of_linear=%.0f%%\n", scaling, jobs, rate / single,
                        100.0 * rate / single / jobs);
        }
    }
}

}  // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    const int sequences = countArgument(argc, argv, 200);
    // Other work on the machine takes cores the jobs would scale on: the load says how much.
    std::printf("check-explore: %d cores, load average %s at the start; leaves out kaleidon-check's own start and its "
                "other cases; cpu_ms_per_sequence is every process's, the tool's, the launcher's and the hosts', "
                "a shrink's runs included, a few hosts still to be reaped left out\n",
                QThread::idealThreadCount(), loadAverage().c_str());

    std::string error;
    const bool warm = WarmLauncher::startShared(defaultHostExecutable().toStdString(), &error);
    std::printf("check-explore: hosts forked from a warm launcher: %s\n", warm ? "yes" : error.c_str());
    const double baseline = oneHost(sequences);
    std::printf("check-explore baseline=one-host sequences=%d steps=%d seconds=%.2f sequences_per_s=%.1f\n", sequences,
                steps, baseline, sequences / baseline);
    campaignsAt({1, 2, 4, 8}, sequences, "simulator", "scaling", [&](double rate) {
        std::printf("check-explore ratio fresh_host_per_sequence/one_host=%.2f\n", (sequences / rate) / baseline);
    });
    for (const int jobs : {1, QThread::idealThreadCount()}) {
        const double before = processorSeconds();
        const ExploreOutcome outcome = explore(campaign(100000, jobs, 60), sequenceFault(), QString());
        printLine("sequence-fault", outcome, processorSeconds() - before);
    }
    // What the launcher saves: the same campaigns with every host exec'd.
    WarmLauncher::stopShared();
    campaignsAt({1, 8}, sequences, "simulator-exec", "scaling-exec", [](double) {});
    return 0;
}
