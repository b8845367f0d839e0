// SPDX-License-Identifier: MIT
#include "CheckCommandLine.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

constexpr int usageStatus = 2;

ParsedCommandLine refuse(const QString &message)
{
    return {std::nullopt, usageStatus, QStringLiteral("kaleidon-check: %1\nTry 'kaleidon-check --help'.\n").arg(message)};
}

}  // namespace

ParsedCommandLine parseCheckCommandLine(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Checks that a controller plugin keeps the Kaleidon Test Bench's contract, with no window "
                       "system needed.\nExit status: 0 every case passed (or was skipped), 1 a case failed, "
                       "2 the plugin could not be loaded at all or the command line is wrong."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption programId(QStringLiteral("program-id"),
                                       QStringLiteral("The program identifier to create (default: Kaleidon.Controller)."),
                                       QStringLiteral("ID"), QStringLiteral("Kaleidon.Controller"));
    const QCommandLineOption games(QStringLiteral("games"), QStringLiteral("Run only the first N listed games."),
                                   QStringLiteral("N"));
    const QCommandLineOption slow(QStringLiteral("slow-ms"),
                                  QStringLiteral("The time bound of every call but the dialogs (default: 100)."),
                                  QStringLiteral("MS"), QStringLiteral("100"));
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
    parser.addOptions({programId, games, slow, dialogs, junit, json, script, golden, rebaseline, rebaselineMissing});
    parser.addPositionalArgument(QStringLiteral("PLUGIN_FILE"),
                                 QStringLiteral("The plugin file to check; without it, the plugin the bench would "
                                                "find for the program identifier."),
                                 QStringLiteral("[PLUGIN_FILE]"));

    if (!parser.parse(arguments))
        return refuse(parser.errorText());
    if (parser.isSet(help))
        return {std::nullopt, 0, parser.helpText()};
    if (parser.isSet(version))
        return {std::nullopt, 0, QStringLiteral("kaleidon-check %1\n").arg(QCoreApplication::applicationVersion())};
    if (parser.positionalArguments().size() > 1)
        return refuse(QStringLiteral("one plugin file at most, got: %1").arg(parser.positionalArguments().join(u' ')));

    CheckOptions options;
    options.programId = parser.value(programId);
    options.pluginFile = parser.positionalArguments().value(0);
    options.dialogs = parser.isSet(dialogs);
    options.junitFile = parser.value(junit);
    options.jsonFile = parser.value(json);
    options.programIdGiven = parser.isSet(programId);
    options.scripts = parser.values(script);
    options.golden = parser.value(golden);
    options.rebaseline = parser.isSet(rebaseline);
    options.rebaselineMissing = parser.isSet(rebaselineMissing);
    if (options.scripts.isEmpty() && (parser.isSet(golden) || options.rebaseline || options.rebaselineMissing))
        return refuse(QStringLiteral("--golden, --rebaseline and --rebaseline-missing go with --script"));
    if (parser.isSet(golden) && options.scripts.size() > 1)
        return refuse(QStringLiteral("--golden names the golden file of one script; with several, each is beside its script"));
    if (options.rebaseline && options.rebaselineMissing)
        return refuse(QStringLiteral("--rebaseline and --rebaseline-missing exclude each other"));
    bool ok = true;
    if (parser.isSet(games)) {
        options.games = parser.value(games).toInt(&ok);
        if (!ok || options.games < 1)
            return refuse(QStringLiteral("--games takes a whole number from 1 up, got: %1").arg(parser.value(games)));
    }
    const int slowMs = parser.value(slow).toInt(&ok);
    if (!ok || slowMs < 1)
        return refuse(QStringLiteral("--slow-ms takes a whole number of milliseconds from 1 up, got: %1")
                          .arg(parser.value(slow)));
    options.slowBound = std::chrono::milliseconds(slowMs);
    return {options, 0, {}};
}
