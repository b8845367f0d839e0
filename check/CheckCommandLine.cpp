// SPDX-License-Identifier: MIT
#include "CheckCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <limits>

namespace {

// The same status that the help text below gives for a wrong command line.
constexpr int usageStatus = 2;

// A result without options tells the caller to stop, with this status and text. Nothing is printed
// here.
ParsedCommandLine refuse(const QString &message)
{
    return {std::nullopt, usageStatus, QStringLiteral("kaleidon-check: %1\nTry 'kaleidon-check --help'.\n").arg(message)};
}

// A whole number from `lowest` up, or nothing.
std::optional<qint64> wholeNumber(const QString &text, qint64 lowest)
{
    // The conversion reports failure for empty text, for trailing letters as in "12x" and for
    // numbers beyond 64 bits, so none of these passes as 0.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok && value >= lowest ? std::optional<qint64>(value) : std::nullopt;
}

// Returns the message when the text is wrong and nothing when it is right, the reverse of
// wholeNumber(). "2/4" sets shard 2 of 4; "5/4", "0/4" and "3" are refused.
std::optional<QString> readShard(const QString &text, ExploreOptions &explore)
{
    const QStringList parts = text.split(QLatin1Char('/'));
    const auto shard = parts.size() == 2 ? wholeNumber(parts[0], 1) : std::nullopt;
    // The size is tested first because parts[1] exists only if there was a slash.
    const auto shards = parts.size() == 2 ? wholeNumber(parts[1], 1) : std::nullopt;
    // The tests for a missing number must come before the comparisons that read them. The upper
    // limit also keeps both numbers within an int for the casts below.
    if (!shard || !shards || *shard > *shards || *shards > 100000)
        return QStringLiteral("--shard takes I/N with 1 <= I <= N, got: %1").arg(text);
    // Written only after all checks, so a refused text leaves the options as they were.
    explore.shard = int(*shard);
    explore.shards = int(*shards);
    return std::nullopt;
}

}  // namespace

// Declares the options, parses, answers help and version, then checks the values and stops at the
// first wrong one. Results, help and errors all go back as a value, so the caller does the
// printing and exiting.
ParsedCommandLine parseCheckCommandLine(const QStringList &arguments, const QStringList &knownCases)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks that a controller plugin keeps the Kaleidon Test Bench's contract, with no window "
                       "system needed.\nExit status: 0 every case passed (or was skipped and not required), 1 a "
                       "case failed or the time limit cut the run short, 2 the plugin file is missing, cannot be "
                       "read or loaded, serves no such program identifier, or is not named while a file the "
                       "bench finds cannot be loaded, or the command line is wrong."));
    // Registers itself with the parser, as the version option does, so neither is in the
    // addOptions() list below.
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    // With a default, value() is never empty just because the option was left out; isSet() still
    // tells whether it was given.
    const QCommandLineOption programId(QStringLiteral("program-id"),
                                       QStringLiteral("The program identifier to create (default: Kaleidon.Controller)."),
                                       QStringLiteral("ID"), QStringLiteral("Kaleidon.Controller"));
    // Has no default, and the loop over the whole numbers relies on that to leave options.games
    // alone when the option is not given.
    const QCommandLineOption games(QStringLiteral("games"), QStringLiteral("Run only the first N listed games."),
                                   QStringLiteral("N"));
    const QCommandLineOption slow(QStringLiteral("slow-ms"),
                                  QStringLiteral("The time bound of every call but the dialogs (default: 100)."),
                                  QStringLiteral("MS"), QStringLiteral("100"));
    const QCommandLineOption timeout(QStringLiteral("timeout"),
                                     QStringLiteral("The whole run's time limit (default: 300), --explore included; the "
                                                    "cases not run by then are reported as not run."),
                                     QStringLiteral("S"), QStringLiteral("300"));
    const QCommandLineOption dialogs(QStringLiteral("dialogs"),
                                     QStringLiteral("Also open the controller's dialogs, which wait for a person."));
    const QCommandLineOption junit(QStringLiteral("junit"), QStringLiteral("Write the results as JUnit XML to FILE."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Write the results as JSON to FILE."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Run the script FILE (JSON lines) instead of the checks, and compare "
                                                   "what each step caused with its golden file. Repeat for several scripts."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption golden(QStringLiteral("golden"),
                                    QStringLiteral("The golden file of the one script (default: the script's name with "
                                                   ".golden.jsonl in place of .jsonl)."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption rebaseline(QStringLiteral("rebaseline"),
                                        QStringLiteral("Write each script's golden file from this run."));
    const QCommandLineOption rebaselineMissing(QStringLiteral("rebaseline-missing"),
                                               QStringLiteral("Write only the golden files that do not exist yet."));
    const QCommandLineOption backtrace(QStringLiteral("backtrace"),
                                       QStringLiteral("Report every thread's backtrace of a crashing controller "
                                                      "host, taken with gdb as it dies, and let it dump a core."));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Run the calls of the trace TRACE (as kaleidon-test --trace writes it) "
                                                   "again, in a fresh host, against the trace's plugin or PLUGIN_FILE, and "
                                                   "report the first call that differs from the recording, or that its "
                                                   "crash, hang or stray throw was reproduced. Repeat for several traces."),
                                    QStringLiteral("TRACE"));
    const QCommandLineOption allowNoStart(
        QStringLiteral("allow-no-start"),
        QStringLiteral("Accept a controller that cannot start a game here (say, with no ROMs on a CI machine); the "
                       "report says what was not checked."));
    const QCommandLineOption require(QStringLiteral("require"),
                                     QStringLiteral("Fail the run when any of these cases is skipped (comma-separated, "
                                                    "or all)."),
                                     QStringLiteral("CASE,..."));
    const QCommandLineOption env(QStringLiteral("env"),
                                 QStringLiteral("Set NAME to VALUE in the controller's environment only (repeatable): "
                                                "its setup, such as where its ROMs are."),
                                 QStringLiteral("NAME=VALUE"));
    const QCommandLineOption explore(QStringLiteral("explore"),
                                     QStringLiteral("Also run random call sequences against a model of the contract, "
                                                    "each in a fresh host, and shrink a failing one to the shortest."));
    const QCommandLineOption seed(QStringLiteral("seed"), QStringLiteral("The exploration's seed (default: random; "
                                                                         "printed)."),
                                  QStringLiteral("N"));
    const QCommandLineOption sequences(QStringLiteral("sequences"),
                                       QStringLiteral("How many sequences to explore (default: 200)."),
                                       QStringLiteral("N"), QStringLiteral("200"));
    const QCommandLineOption steps(QStringLiteral("steps"), QStringLiteral("Calls per sequence (default: 30)."),
                                   QStringLiteral("N"), QStringLiteral("30"));
    const QCommandLineOption exploreSeconds(QStringLiteral("explore-seconds"),
                                            QStringLiteral("End the exploration after N seconds, shrinking included "
                                                           "(default: no limit)."),
                                            QStringLiteral("N"));
    const QCommandLineOption jobs(QStringLiteral("jobs"),
                                  QStringLiteral("Sequences run in N hosts at once (default: one per core)."),
                                  QStringLiteral("N"));
    const QCommandLineOption shard(QStringLiteral("shard"),
                                   QStringLiteral("Run only the I-th of N slices of the exploration, so that N "
                                                  "machines share one campaign (same seed on each)."),
                                   QStringLiteral("I/N"));
    const QCommandLineOption exploreTrace(QStringLiteral("explore-trace"),
                                          QStringLiteral("Write the shortest failing sequence there, as a trace "
                                                         "(default: kaleidon-explore-SEED.jsonl in this folder)."),
                                          QStringLiteral("FILE"));
    const QCommandLineOption sanitizer(QStringLiteral("sanitizer"),
                                       QStringLiteral("Run each controller host with the thread or address "
                                                      "sanitizer's runtime, for a plugin built with -fsanitize=thread "
                                                      "or address; a report fails the case it came in."),
                                       QStringLiteral("thread|address"));
    const QCommandLineOption waitForDebugger(
        QStringLiteral("wait-for-debugger"),
        QStringLiteral("Each controller host stops before it loads the plugin until a debugger attaches (gdb -p PID, "
                       "printed), or Return is pressed; calls then have no time limit. Best with --case."));
    const QCommandLineOption onlyCase(QStringLiteral("case"),
                                      QStringLiteral("Run the case NAME alone (with the part that picks its game, "
                                                     "for stress and lifetime) and report only it."),
                                      QStringLiteral("NAME"));
    // An option declared above but left out of this list would be refused as unknown.
    parser.addOptions({programId, games, slow, timeout, dialogs, allowNoStart, require, env, explore, seed, sequences,
                       steps, exploreSeconds, jobs, shard, exploreTrace, junit, json, script, golden, rebaseline,
                       rebaselineMissing, replay, backtrace, sanitizer, waitForDebugger, onlyCase});
    // This only describes the argument for the help text; the limit of one file is enforced after
    // parsing.
    parser.addPositionalArgument(QStringLiteral("PLUGIN_FILE"),
                                 QStringLiteral("The plugin file to check; without it, the plugin the bench would "
                                                "find for the program identifier."),
                                 QStringLiteral("[PLUGIN_FILE]"));

    // parse() only reports failure, where process() would print and end the program itself. The
    // first argument is taken as the program's name and skipped.
    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    // Comes before the checks on values, so --help together with a bad --seed still shows the help
    // with status 0. An unknown option has already been refused by then.
    if (parser.isSet(help))
        return {std::nullopt, 0, parser.helpText()};
    // The version is read from the application object, so it has to be set there before this call.
    if (parser.isSet(version))
        return {std::nullopt, 0, QStringLiteral("kaleidon-check %1\n").arg(QCoreApplication::applicationVersion())};
    if (parser.positionalArguments().size() > 1)
        return refuse(QStringLiteral("one plugin file at most, got: %1").arg(parser.positionalArguments().join(u' ')));

    CheckOptions options;
    options.programId = parser.value(programId);
    // Empty when no file was named, as value(0) of an empty list gives an empty string.
    options.pluginFile = parser.positionalArguments().value(0);
    options.dialogs = parser.isSet(dialogs);
    options.junitFile = parser.value(junit);
    options.jsonFile = parser.value(json);
    // Kept apart from the identifier because naming the default explicitly and leaving the option
    // out give the same programId.
    options.programIdGiven = parser.isSet(programId);
    // values() keeps each occurrence, in order, for the options that may be repeated; value()
    // would give only the last.
    options.scripts = parser.values(script);
    options.replays = parser.values(replay);
    options.backtrace = parser.isSet(backtrace);
    // Without the option, options.sanitizer keeps its initial value; an unknown name ends the
    // parsing.
    if (parser.isSet(sanitizer)) {
        const std::optional<Sanitizer> named = sanitizerNamed(parser.value(sanitizer));
        if (!named)
            return refuse(QStringLiteral("--sanitizer takes thread or address, got: %1").arg(parser.value(sanitizer)));
        options.sanitizer = *named;
    }
    options.waitForDebugger = parser.isSet(waitForDebugger);
    options.onlyCase = parser.value(onlyCase);
    // Tests isSet() and not the text, so that a missing --case passes while one with an empty name
    // is looked up and refused like any unknown name.
    if (parser.isSet(onlyCase) && !knownCases.contains(options.onlyCase))
        return refuse(QStringLiteral("--case takes one of %1, got: %2")
                          .arg(knownCases.join(QStringLiteral(", ")), options.onlyCase));
    if (!options.scripts.isEmpty() && !options.replays.isEmpty())
        return refuse(QStringLiteral("--script and --replay are runs of their own: give one of them"));
    options.golden = parser.value(golden);
    options.rebaseline = parser.isSet(rebaseline);
    options.rebaselineMissing = parser.isSet(rebaselineMissing);
    // These three only say where golden files are or when to write them, so without a script they
    // would silently do nothing.
    if (options.scripts.isEmpty() && (parser.isSet(golden) || options.rebaseline || options.rebaselineMissing))
        return refuse(QStringLiteral("--golden, --rebaseline and --rebaseline-missing go with --script"));
    // One file cannot hold the expectations of several scripts, so the name is accepted only with
    // a single --script.
    if (parser.isSet(golden) && options.scripts.size() > 1)
        return refuse(QStringLiteral("--golden names the golden file of one script; with several, each is beside its script"));
    // One writes each golden file, the other only those that do not exist, so both together would
    // have no clear meaning.
    if (options.rebaseline && options.rebaselineMissing)
        return refuse(QStringLiteral("--rebaseline and --rebaseline-missing exclude each other"));
    options.allowNoStart = parser.isSet(allowNoStart);
    for (const QString &setting : parser.values(env)) {
        // The name is what stands before the first equals sign. "ROMS=/a=b" passes, with the
        // second sign part of the value, and so does "ROMS=" with an empty value; "=x" has no
        // name. The second test is needed because section() returns the whole text when there is
        // no sign, so "ROMS" alone would look like a name.
        if (setting.section(QLatin1Char('='), 0, 0).isEmpty() || !setting.contains(QLatin1Char('=')))
            return refuse(QStringLiteral("--env takes NAME=VALUE, got: %1").arg(setting));
        options.environment << setting;
    }
    for (const QString &values : parser.values(require)) {
        // Names may come in one list or in repeated options, and empty parts are dropped, so a
        // trailing comma does no harm.
        for (const QString &name : values.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (name == u"all")
                options.required << knownCases;
            else if (knownCases.contains(name))
                options.required << name;
            else
                return refuse(QStringLiteral("--require takes case names (%1) or all, got: %2")
                                  .arg(knownCases.join(QStringLiteral(", ")), name));
        }
    }
    // "settings,all" adds settings twice, once by name and once with the whole list.
    options.required.removeDuplicates();
    // A reference, so what is set through it lands in the options returned at the end.
    ExploreOptions &exploring = options.explore;
    exploring.enabled = parser.isSet(explore);
    exploring.traceFile = parser.value(exploreTrace);
    if (parser.isSet(seed)) {
        bool valid = false;
        // Read apart from the other numbers because a seed may use the full unsigned 64-bit range,
        // which wholeNumber() cannot hold.
        exploring.seed = parser.value(seed).toULongLong(&valid);
        if (!valid)
            return refuse(QStringLiteral("--seed takes a whole number from 0 up, got: %1").arg(parser.value(seed)));
        // Lets a given seed of 0 be told from no seed at all.
        exploring.seedGiven = true;
    }
    if (parser.isSet(shard)) {
        // A value here is the message of what was wrong; on success readShard() has already stored
        // both numbers.
        if (const std::optional<QString> wrong = readShard(parser.value(shard), exploring))
            return refuse(*wrong);
    }
    // The whole numbers, each within its range; one not given keeps its default.
    struct Bounded
    {
        // Refers to the option objects above, so the table is usable only inside this function.
        const QCommandLineOption &option;
        qint64 lowest, highest;
        // The loop writes through this straight into the options or the two locals below.
        int &into;
    };
    // Also serves as the mark for "no limit of its own": the message then says "up" instead of
    // naming the largest int.
    constexpr qint64 anyInt = std::numeric_limits<int>::max();
    // These two hold plain ints because the table writes ints; they become durations after the
    // loop. Their zeros do not survive, since both options have defaults that go through the loop.
    int slowMs = 0;
    int timeoutSeconds = 0;
    // Each upper limit fits an int, which the cast in the loop depends on. A new entry must keep
    // to that. The exploration's numbers are checked even when --explore is not given.
    const Bounded numbers[] = {
        {sequences, 1, 100000000, exploring.sequences}, {steps, 1, 10000, exploring.steps},
        {exploreSeconds, 1, 1000000, exploring.seconds}, {jobs, 1, 1024, exploring.jobs},
        {games, 1, anyInt, options.games},           {slow, 1, anyInt, slowMs},
        {timeout, 1, 1000000, timeoutSeconds},
    };
    for (const Bounded &number : numbers) {
        // Skips only an option that was neither given nor has a default, such as --jobs, whose
        // target keeps the value it started with. One with a default, such as --timeout with 300,
        // is read and stored like a given one.
        if (!parser.isSet(number.option) && number.option.defaultValues().isEmpty())
            continue;
        const std::optional<qint64> value = wholeNumber(parser.value(number.option), number.lowest);
        // The test for a missing value comes first, as the comparison reads it. "--steps 10001" is
        // refused with "from 1 to 10000", and "--games 0" with "from 1 up".
        if (!value || *value > number.highest)
            return refuse(QStringLiteral("--%1 takes a whole number from %2 %3, got: %4")
                              .arg(number.option.names().first()).arg(number.lowest)
                              .arg(number.highest == anyInt ? QStringLiteral("up") : QStringLiteral("to %1").arg(number.highest))
                              .arg(parser.value(number.option)));
        // Cannot overflow: the value lies between the entry's two limits, and both fit an int.
        number.into = int(*value);
    }
    options.slowBound = std::chrono::milliseconds(slowMs);
    options.timeout = std::chrono::seconds(timeoutSeconds);
    // The only return that carries options; status 0 alone does not mean a run, since help and
    // version give it too.
    return {options, 0, {}};
}
