// SPDX-License-Identifier: MIT
// The simulated controller's display window, found as a user's tool finds it: by its name among
// the top-level windows. Null while the simulator shows none.
#pragma once

#include <QApplication>
#include <QWidget>

inline QWidget *simulatorDisplay()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == QLatin1String("SimulatorDisplay"))
            return widget;
    }
    return nullptr;
}
