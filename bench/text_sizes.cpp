// SPDX-License-Identifier: MIT
// text-sizes: what one large text a controller returns costs each process, isolated (the
// default) then in-process: a path and a game list at their bounds, and a path and a game list of
// 100 MB far past them. For each, the peak growth of the bench's process and of the controller
// host's, against the fairest baseline: the text's own size in memory (two bytes a character),
// which the controller itself has to make. Prints one line per case; asserts nothing.
//
// Left out, and said so in the output: the window (the directory's field, the game selector),
// which shows the text after the call; the controller's own copy is the host's in isolation and
// the bench's in-process, and counts where it lives.
//
//   text-sizes        (run under an X server: the host is a GUI program)
#include "ControllerFacility.h"
#include "ControllerSupervisor.h"
#include "HostProcesses.h"
#include "PeakMemory.h"
#include "TextBounds.h"

#include <kaleidon/Controller.h>
#include <kaleidon/ControllerError.h>

#include <QApplication>

#include <cstdio>

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;

struct Case
{
    const char *name;
    const char *fault;
    qsizetype characters;
    bool gameList;  // else RomPath
};

void measure(const Case &text, bool isolated)
{
    qputenv("KALEIDON_FAULT", text.fault);
    qputenv("KALEIDON_FAULT_CHARS", QByteArray::number(text.characters));
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = isolated;
    options.isolation.pluginFile = QStringLiteral(KALEIDON_TEXTS_PLUGIN_FILE);
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    const QStringList hosts = hostProcesses();
    const PeakFromNow bench(QStringLiteral("self"));
    const PeakFromNow host(isolated && !hosts.isEmpty() ? hosts.first() : QStringLiteral("0"));
    QString outcome = QStringLiteral("taken");
    try {
        if (text.gameList)
            supervisor.controller()->GameList(QString());
        else
            supervisor.controller()->RomPath();
    } catch (const kaleidon::ControllerError &) {
        outcome = QStringLiteral("refused");
    }
    const double textBytes = 2.0 * double(text.characters);
    const double benchGrowth = double(bench.growth());
    const double hostGrowth = isolated ? double(host.growth()) : 0.0;
    std::printf("text-sizes variant=%s text=%s chars=%lld %s text_mib=%.1f bench_peak_mib=%.1f host_peak_mib=%.1f "
                "bench_over_text=%.2f host_over_text=%.2f\n",
                isolated ? "isolated" : "in-process", text.name, static_cast<long long>(text.characters),
                qPrintable(outcome), textBytes / mebibyte, benchGrowth / mebibyte, hostGrowth / mebibyte,
                benchGrowth / textBytes, hostGrowth / textBytes);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const Case cases[] = {
        {"path-at-bound", "RomPath:longtext", textBounds::longestPath, false},
        {"game-list-at-bound", "GameList:longlist", textBounds::longestGameList, true},
        {"path-of-100MB", "RomPath:longtext", 50'000'000, false},
        {"game-list-of-100MB", "GameList:longlist", 50'000'000, true},
    };
    for (const bool isolated : {true, false})
        for (const Case &text : cases)
            measure(text, isolated);
    std::printf("text-sizes leaves out: the window showing the text; a path made at the controller's creation is "
                "before the measure, a game list made in the call is in it\n");
    return 0;
}
