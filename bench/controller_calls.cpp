// SPDX-License-Identifier: MIT
// controller-calls: the round trip of one simple call, GetSwitch, made many times on the same
// controller plugin three ways in the same run: called directly (no bench in between), through
// the bench's supervisor in-process (its trace included), and isolated through the controller
// host. Prints one line per variant; asserts nothing.
//
//   controller-calls [calls]        (default 100000; run under an X server: the host is a GUI program)
#include "ControllerFacility.h"
#include "CountArgument.h"
#include "ControllerSupervisor.h"

#include <kaleidon/Controller.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const QString pluginFile = QStringLiteral(KALEIDON_CALLS_PLUGIN_FILE);

void timeCalls(const char *variant, kaleidon::Controller &controller, int calls)
{
    std::vector<double> microseconds;
    microseconds.reserve(std::size_t(calls));
    for (int i = 0; i < calls; ++i) {
        const Clock::time_point start = Clock::now();
        controller.GetSwitch(i & 63);
        microseconds.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::sort(microseconds.begin(), microseconds.end());
    const auto at = [&](double share) { return microseconds[std::size_t(share * double(microseconds.size() - 1))]; };
    std::printf("controller-calls variant=%s calls=%d median_us=%.2f p99_us=%.2f\n", variant, calls, at(0.5), at(0.99));
    std::fflush(stdout);
}

void timeSupervised(const char *variant, bool isolated, int calls)
{
    ControllerFacility facility;
    SupervisorOptions options;
    options.isolated = isolated;
    options.isolation.pluginFile = pluginFile;
    ControllerSupervisor supervisor(facility, options);
    supervisor.start();
    timeCalls(variant, *supervisor.controller(), calls);
}

}  // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int calls = countArgument(argc, argv, 100000);
    {
        ControllerFacility facility;
        const std::unique_ptr<kaleidon::Controller> controller = facility.createFromFile(pluginFile, u"Kaleidon.Controller"_qs);
        timeCalls("direct", *controller, calls);
    }
    timeSupervised("in-process", false, calls);
    timeSupervised("isolated", true, calls);
    return 0;
}
