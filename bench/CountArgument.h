// SPDX-License-Identifier: MIT
// The one optional number a benchmark takes on its command line: how many events, seconds or
// rounds to run. A benchmark fed a nonsense number would print a line that looks like a result.
#pragma once

#include <QByteArray>
#include <QtGlobal>

template <typename Number>
Number countArgument(int argc, char **argv, Number fallback)
{
    if (argc <= 1)
        return fallback;
    bool ok = false;
    const double value = QByteArray(argv[1]).toDouble(&ok);
    if (!ok || !(value > 0.0))
        qFatal("%s: the argument must be a number above zero, not \"%s\"", argv[0], argv[1]);
    return Number(value);
}
