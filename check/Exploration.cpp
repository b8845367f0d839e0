// SPDX-License-Identifier: MIT
#include "Exploration.h"

#include "ControllerFacility.h"
#include "ControllerSupervisor.h"
#include "GameListShape.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace {

// A call of a sequence that has not returned after this long has hung: far above any call's
// time bound, yet short enough that a hang shrinks within the time budget.
constexpr std::chrono::milliseconds exploreHangLimit{2000};

// What is learnt from one controller before the campaign: that it can be created, and which games
// the sequences may draw on.
struct Preparation
{
    SequenceSource source;
    std::optional<QString> failure;         // the controller could not be created
};

// A GameList() that throws is swallowed by the inner try and leaves the list of games empty, so
// the campaign still runs. Only a ControllerError outside it sets failure, which makes explore()
// stop before any sequence.
Preparation prepare(const IsolationOptions &host)
{
    Preparation preparation;
    try {
        const std::unique_ptr<ControllerProxy> controller = startIsolatedController(host);
        try {
            preparation.source.listedGames = readGameList(controller->GameList(QString())).names;
            // QString() equals any empty string, so this drops every entry without a name.
            preparation.source.listedGames.removeAll(QString());
        } catch (const kaleidon::ControllerError &) {
        }
        controller->shutdown();
    } catch (const kaleidon::ControllerError &error) {
        preparation.failure = error.description();
    }
    return preparation;
}

// The campaign's sequences, shared by the jobs that run them.
class Campaign
{
public:
    Campaign(const ExploreOptions &options, const SequenceSource &source, const IsolationOptions &host,
             QDeadlineTimer deadline)
        : options_(options), source_(source), host_(host), deadline_(deadline),
          count_(sequencesInShard(options.sequences, options.shard, options.shards))
    {
    }

    // One job: takes the next sequence until none is left, the time is up, or a failure was found
    // in a sequence before it.
    void work()
    {
        // The next sequence's host starts while the sequence before it runs.
        SpawnedHost next = spawnForSequence(host_);
        for (;;) {
            // Each job gets a position no other job has, in rising order.
            const int nth = next_.fetch_add(1);
            // When position 7 fails, 0 to 6 have already been handed out. The jobs holding them
            // carry on, unless the deadline stops them, while a job that draws 8 or more ends
            // here. So a failure earlier in the order can still replace a later one.
            if (nth >= count_ || deadline_.hasExpired() || nth > firstFailing_.load())
                return;
            // Takes the host spawned a turn ago and spawns the one for the next turn. Each
            // sequence has a host of its own, and the last one spawned goes unused when the job
            // returns.
            SpawnedHost spawned = std::exchange(next, spawnForSequence(host_));
            // Drawn from the seed and the campaign index, not from the job or the time, so it does
            // not matter which job runs it.
            const CallSequence sequence = drawSequence(options_.seed, index(nth), options_.steps, source_);
            const std::optional<Breach> breach = runSequence(sequence, std::move(spawned));
            // Counted after the run, so this is the number of sequences finished, not handed out.
            ++run_;
            // A slowness that did not repeat is only counted, and the job goes on to its next
            // sequence.
            if (breach && slownessPassed(*breach, sequence, host_, deadline_))
                ++slowOnce_;
            else if (breach)
                found(nth, sequence, *breach);
        }
    }

    int sequencesRun() const { return run_.load(); }
    // Sequences with a call over the bound that was within it when they ran again.
    int slowOnce() const { return slowOnce_.load(); }
    int count() const { return count_; }
    // The failing sequence the campaign's order puts first, if any.
    std::optional<std::pair<CallSequence, Breach>> firstFailure() const
    {
        const std::lock_guard lock(mutex_);
        return failure_;
    }
    // Shards interleave: with 3 shards, shard 2 runs indexes 1, 4, 7 and so on. The factors are
    // widened first, so the product is not limited to the range of int.
    quint64 index(int nth) const { return quint64(nth) * quint64(options_.shards) + quint64(options_.shard - 1); }
    int firstFailingNth() const { return firstFailing_.load(); }

private:
    // Two jobs may fail at nearly the same time. The lock makes the comparison and both writes one
    // step, so firstFailing_ and failure_ name the same sequence, and the lowest position wins
    // whichever job finishes first.
    void found(int nth, const CallSequence &sequence, const Breach &breach)
    {
        const std::lock_guard lock(mutex_);
        if (nth < firstFailing_.load()) {
            firstFailing_ = nth;
            failure_ = std::make_pair(sequence, breach);
        }
    }

    // These copies are const, so the jobs read them without a lock.
    const ExploreOptions options_;
    const SequenceSource source_;
    const IsolationOptions host_;
    const QDeadlineTimer deadline_;
    const int count_;
    std::atomic<int> next_{0};
    std::atomic<int> run_{0};
    std::atomic<int> slowOnce_{0};
    // Starts at the largest int, so no position lies beyond a failure until one is found. Atomic
    // because work() reads it without the mutex.
    std::atomic<int> firstFailing_{std::numeric_limits<int>::max()};
    mutable std::mutex mutex_;
    std::optional<std::pair<CallSequence, Breach>> failure_;  // guarded by mutex_
};

void runJobs(Campaign &campaign, int jobs)
{
    std::vector<std::unique_ptr<QThread>> threads;
    for (int job = 0; job < jobs; ++job) {
        threads.emplace_back(QThread::create([&campaign] { campaign.work(); }));
        threads.back()->start();
    }
    // The jobs use the campaign by reference and its results are read next, so every thread must
    // have ended before this returns.
    for (const std::unique_ptr<QThread> &thread : threads)
        thread->wait();
}

// Runs the sequence once more through the bench's own trace writer, so that --replay runs it.
bool writeTrace(const CallSequence &sequence, const IsolationOptions &host, const QString &file, QString *error)
{
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = true;
    // Declared before the supervisor and so destroyed after it: the folders stay for as long as
    // the supervisor may use them.
    const QTemporaryDir scratch;
    options.isolation = inScratchFolders(host, scratch);
    options.traceFile = file;
    ControllerSupervisor supervisor(facility, options);
    // A trace that cannot be opened ends this before any controller is started.
    if (!supervisor.openTrace(error))
        return false;
    try {
        supervisor.start();
    } catch (const kaleidon::ControllerError &failure) {
        *error = failure.description();
        return false;
    }
    // What the calls lead to is not looked at: true means the sequence was played and released,
    // not that it failed again.
    playSequence(sequence, *supervisor.controller());
    supervisor.release();
    return true;
}

QString campaignText(const ExploreOptions &options, int run, int jobs, double seconds)
{
    QString text = QStringLiteral("%1 sequences of %2 calls in %3 s, seed %4, %5 job(s)").arg(run).arg(options.steps)
                       .arg(seconds, 0, 'f', 1).arg(options.seed).arg(jobs);
    if (options.shards > 1)
        text += QStringLiteral(", shard %1/%2").arg(options.shard).arg(options.shards);
    return text;
}

void reportFailure(ExploreOutcome &outcome, const Shrunk &shrunk, const QString &traceFile, const QString &traceError)
{
    CaseResult &result = outcome.result;
    const QStringList lines = shrunk.sequence.lines();
    result.fail(shrunk.breach.property, shrunk.breach.finding);
    result.got << QStringLiteral("the shortest failing sequence, %1 call(s)%2:")
                      .arg(lines.size()).arg(shrunk.complete ? QString() : QStringLiteral(" so far (the time ran out)"));
    for (const QString &line : lines)
        result.got << QStringLiteral("  ") + line;
    // A step past the last call means the breach came when the controller was released.
    if (shrunk.breach.step >= lines.size())
        result.got << QStringLiteral("  then the controller is released");
    result.reason = QStringLiteral("%1 (%2); the shortest failing sequence: %3")
                        .arg(shrunk.breach.property, shrunk.breach.finding,
                             lines.isEmpty() ? QStringLiteral("creating the controller") : lines.join(QStringLiteral("; ")));
    if (!traceFile.isEmpty())
        result.notes << (traceError.isEmpty() ? QStringLiteral("written as a trace to %1; run it again with kaleidon-check --replay %1").arg(traceFile)
                                              : QStringLiteral("the trace could not be written to %1: %2").arg(traceFile, traceError));
    result.notes << QStringLiteral("shrunk in %1 run(s) and %2 s").arg(shrunk.attempts).arg(outcome.shrinkSeconds, 0, 'f', 1);
}

}  // namespace

int sequencesInShard(int sequences, int shard, int shards)
{
    // The remainder goes to the first shards, one each: 200 sequences in 3 shards give 67, 67 and
    // 66. shards must be at least 1, and shard counts from 1.
    return sequences / shards + (shard - 1 < sequences % shards ? 1 : 0);
}

// Prepares, runs the campaign on its jobs, then shrinks the earliest failure on this thread and
// writes it as a trace. A controller that cannot be created is itself the failure, and nothing
// else is run.
ExploreOutcome explore(const ExploreOptions &options, const IsolationOptions &hostOptions, const QString &traceFile,
                       QDeadlineTimer runDeadline)
{
    ExploreOutcome outcome;
    outcome.result.name = QStringLiteral("explore");
    QElapsedTimer clock;
    // Started before the preparation, whose time therefore counts as exploring.
    clock.start();
    const QDeadlineTimer budget = options.seconds > 0 ? QDeadlineTimer(std::chrono::seconds(options.seconds))
                                                      : QDeadlineTimer(QDeadlineTimer::Forever);
    // The earlier of the two limits; Forever is later than any real deadline, so without a budget
    // the run's limit holds.
    const QDeadlineTimer deadline = std::min(budget, runDeadline);
    IsolationOptions host = hostOptions;
    // Set in the copy that the preparation, the campaign, the shrinking and the trace all use.
    host.callTimeout = exploreHangLimit;
    const Preparation preparation = prepare(host);
    if (preparation.failure) {
        outcome.result.fail(QStringLiteral("the controller is created"), *preparation.failure);
        return outcome;
    }
    Campaign campaign(options, preparation.source, host, deadline);
    // No more jobs than sequences: 8 cores and 3 sequences give 3 jobs. An empty shard still gets
    // one, which returns at once.
    outcome.jobs = std::max(1, std::min(options.jobs > 0 ? options.jobs : QThread::idealThreadCount(), campaign.count()));
    runJobs(campaign, outcome.jobs);
    outcome.sequencesRun = campaign.sequencesRun();
    outcome.exploreSeconds = clock.elapsed() / 1000.0;
    outcome.result.notes << campaignText(options, outcome.sequencesRun, outcome.jobs, outcome.exploreSeconds);
    if (campaign.slowOnce() > 0)
        outcome.result.notes << QStringLiteral("%1 sequence(s) had a call over the bound once, and none when run again")
                                    .arg(campaign.slowOnce());
    if (const auto failure = campaign.firstFailure()) {
        outcome.result.notes << QStringLiteral("sequence %1 of the campaign failed").arg(campaign.index(campaign.firstFailingNth()));
        // The first listed game, or the failing sequence's own first game when the list is empty.
        const QString simplestGame = preparation.source.listedGames.value(0, failure->first.games.value(0));
        outcome.shrunk = shrinkSequence(failure->first, failure->second,
                                        [&](const CallSequence &candidate) { return runSequence(candidate, host); },
                                        simplestGame, deadline);
        // A slowness that did not repeat may have led the shrinking astray: the sequence found stands then.
        if (slownessPassed(outcome.shrunk->breach, outcome.shrunk->sequence, host, deadline)) {
            outcome.result.notes << QStringLiteral("the shrunk sequence's call over the bound did not repeat: the "
                                                   "sequence found is reported");
            // Keeps the number of attempts for the report; true marks it complete, so the report
            // does not say that the time ran out.
            outcome.shrunk = Shrunk{failure->first, failure->second, outcome.shrunk->attempts, true};
        }
        outcome.shrinkSeconds = clock.elapsed() / 1000.0 - outcome.exploreSeconds;
        QString traceError;
        // reportFailure() takes an empty error as a trace written, so a failure without a text
        // must be given one.
        if (!traceFile.isEmpty() && !writeTrace(outcome.shrunk->sequence, host, traceFile, &traceError) && traceError.isEmpty())
            traceError = QStringLiteral("unknown");
        reportFailure(outcome, *outcome.shrunk, traceFile, traceError);
    } else if (outcome.sequencesRun < campaign.count()) {
        // With no failure, fewer sequences run than planned means the time ended, and the earlier
        // limit is the one named.
        outcome.cutByRunDeadline = runDeadline < budget;
        outcome.result.notes << QStringLiteral("%1 ended the campaign after %2 of %3 sequences")
                                    .arg(outcome.cutByRunDeadline ? QStringLiteral("the run's time limit (--timeout)")
                                                                  : QStringLiteral("the time budget"))
                                    .arg(outcome.sequencesRun).arg(campaign.count());
    }
    return outcome;
}
