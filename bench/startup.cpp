// Start-up: how long the bench's window takes, from construction to being exposed on screen
// with the simulated controller loaded, against a bare Qt window of the same size shown the
// same way, in the same run. Prints; asserts nothing.
//
//   startup [rounds]        (default 15 rounds; run under an X server)
#include "ControllerFacility.h"
#include "BenchWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Runs the event loop until the widget's window is exposed; the elapsed milliseconds since timer.
double waitUntilExposed(QWidget &widget, const QElapsedTimer &timer)
{
    while (!widget.windowHandle() || !widget.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return double(timer.nsecsElapsed()) / 1e6;
}

double showBareWindow()
{
    QElapsedTimer timer;
    timer.start();
    QWidget window;
    window.resize(376, 476);
    window.show();
    return waitUntilExposed(window, timer);
}

double showBench()
{
    QElapsedTimer timer;
    timer.start();
    ControllerFacility facility;
    BenchWindow window(facility);
    if (!window.load()) {
        std::fprintf(stderr, "startup: the bench could not load its controller\n");
        std::exit(1);
    }
    window.show();
    return waitUntilExposed(window, timer);
}

// Lets the window system finish with the last window before the next round starts.
void settle()
{
    QElapsedTimer idle;
    idle.start();
    while (idle.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void report(const char *variant, const std::vector<double> &samples)
{
    std::printf("startup variant=%s rounds=%zu first_ms=%.2f median_ms=%.2f\n", variant, samples.size(),
                samples.front(), median(samples));
}

}  // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    std::vector<double> bare;
    std::vector<double> bench;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so neither always pays for the other's leftovers.
        const bool bareFirst = round % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            if ((turn == 0) == bareFirst)
                bare.push_back(showBareWindow());
            else
                bench.push_back(showBench());
            settle();
        }
    }
    report("bare", bare);
    report("bench", bench);
    std::printf("startup ratio_median=%.2f (goal: at most 1.30)\n", median(bench) / median(bare));
    return 0;
}
