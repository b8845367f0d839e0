// SPDX-License-Identifier: MIT
#include "DebuggerPrompt.h"

#include "IsolatedController.h"

#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

void promptForDebugger(ControllerProxy &proxy)
{
    // Without a terminal nobody can press Return, and end of file on the input would let the host
    // go on at once.
    const bool terminal = ::isatty(STDIN_FILENO) != 0;
    std::fprintf(stderr,
                 "kaleidon-check: the controller host, process %lld, waits for a debugger before it loads the "
                 "plugin: gdb -p %lld%s\n",
                 static_cast<long long>(proxy.hostPid()), static_cast<long long>(proxy.hostPid()),
                 terminal ? " (or press Return to go on without one)" : "");
    std::fflush(stderr);
    if (!terminal)
        return;
    // Goes with the proxy: a later host's wait is answered by a later Return.
    auto *input = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, &proxy);
    QObject::connect(input, &QSocketNotifier::activated, &proxy, [input, &proxy] {
        char line[256];
        // The input has to be read: the notifier would otherwise fire again for as long as it
        // waits there.
        [[maybe_unused]] const ssize_t typed = ::read(STDIN_FILENO, line, sizeof line);  // the Return, taken
        // One Return answers one host, so this notifier leaves later input alone.
        input->setEnabled(false);
        proxy.proceed();
    });
}
