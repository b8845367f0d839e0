// SPDX-License-Identifier: MIT
// Start-up: how long the bench takes from exec to the first paint of its window, and to the moment
// that window takes input, in both modes (the controller in its host, the default, and in-process),
// against windows started and timed the same way in the same run: a bare Qt window of the same size
// and the textbook window (the controls the loaded window shows, as plain Qt widgets with the same
// texts, entries, states and fonts at the same places, and no controller). The bench is the real
// kaleidon-test on its simulator; it loads its controller before it shows its window, so both
// moments come after its game list is filled. Every program runs with a session bus, as on a
// desktop: the benchmark starts one of its own where there is none. Prints; asserts nothing.
//
//   startup [rounds]        (default 61 rounds; run under an X server with no window manager,
//                            such as xvfb-run -a)
#include "BenchWindow.h"
#include "ControllerFacility.h"
#include "CountArgument.h"
#include "FirstPaint.h"
#include "LoadAverage.h"
#include "SessionBus.h"
#include "WindowShape.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The bench's window as it is first shown, loaded, read from the window itself so that the
// textbook window stays its twin whatever the window's layout becomes.
WindowShape benchWindowShape(int argc, char **argv)
{
    QApplication app(argc, argv);
    ControllerFacility facility;
    BenchWindow window(facility);
    if (!window.load())
        qFatal("startup: the bench could not load its controller");
    return shapeOf(window);
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

struct Variant
{
    const char *name;
    std::vector<std::string> command;
    std::vector<double> firstPaint{};
    std::vector<double> answers{};

    double medianPaint() const { return median(firstPaint); }
    double medianAnswer() const { return median(answers); }
    void report() const
    {
        std::printf("startup variant=%s rounds=%zu first_paint_ms=%.1f takes_input_ms=%.1f "
                    "first_round_paint_ms=%.1f\n",
                    name, firstPaint.size(), medianPaint(), medianAnswer(), firstPaint.front());
    }
};

}  // namespace

int main(int argc, char *argv[])
{
    const int rounds = countArgument(argc, argv, 61);
    // The simulator keeps its settings in the user's folders: give it folders of its own, which
    // the programs started below inherit.
    // Every program below, the shape's window too, starts as on a desktop: with a session bus.
    const SessionBus bus;
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath(QStringLiteral("data")).toLocal8Bit());
    const WindowShape shape = benchWindowShape(argc, argv);
    const std::string textbookShape = home.filePath(QStringLiteral("textbook.shape")).toStdString();
    const std::string bareShape = home.filePath(QStringLiteral("bare.shape")).toStdString();
    if (!writeShape(shape, QString::fromStdString(textbookShape))
        || !writeShape({shape.title, shape.size, shape.font, {}}, QString::fromStdString(bareShape)))
        qFatal("startup: cannot write the textbook window's shape");

    const QString folder = QFileInfo(QString::fromLocal8Bit(argv[0])).absolutePath();
    const std::string bench = QDir(folder).filePath(QStringLiteral("kaleidon-test")).toStdString();
    const std::string textbook = QDir(folder).filePath(QStringLiteral("startup-textbook")).toStdString();
    std::array<Variant, 4> variants{{
        {"isolated", {bench}},
        {"in-process", {bench, "--in-process"}},
        {"textbook", {textbook, textbookShape}},
        {"bare", {textbook, bareShape}},
    }};

    FirstPaintWatch watch;
    for (int round = 0; round < rounds; ++round) {
        // Each round starts with the next variant, so none always pays for another's leftovers.
        for (std::size_t turn = 0; turn < variants.size(); ++turn) {
            Variant &variant = variants[(std::size_t(round) + turn) % variants.size()];
            const std::optional<StartTimes> times = watch.time(variant.command, std::chrono::seconds(10));
            if (!times)
                return 1;
            variant.firstPaint.push_back(times->firstPaintMs);
            variant.answers.push_back(times->answersMs);
        }
    }
    std::printf("startup: medians over %d rounds, each from exec; the bench loads the simulator before it shows "
                "its window; every process it starts is counted; each program runs with %s; load average %s\n",
                rounds, bus.description().c_str(), loadAverage().c_str());
    for (const Variant &variant : variants)
        variant.report();
    const Variant &textbookVariant = variants[2];
    for (std::size_t i = 0; i < 2; ++i) {
        const Variant &mode = variants[i];
        std::printf("startup ratio mode=%s controls=%zu paint_over_textbook=%.2f input_over_textbook=%.2f "
                    "paint_over_bare=%.2f (target: at most %s times textbook)\n",
                    mode.name, shape.controls.size(), mode.medianPaint() / textbookVariant.medianPaint(),
                    mode.medianAnswer() / textbookVariant.medianAnswer(), mode.medianPaint() / variants[3].medianPaint(),
                    i == 0 ? "1.20" : "1.10");
    }
    return 0;
}
