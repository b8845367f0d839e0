// SPDX-License-Identifier: MIT
#include "KeyboardSwitches.h"

#include <Qt>

// Maps a Qt key code to a switch number: named keys first, then digits by range, which ignore
// buttonNumbering.
std::optional<qint32> switchForKey(int key, qint32 buttonNumbering)
{
    const bool positive = buttonNumbering != 0;
    switch (key) {
    case Qt::Key_Escape:
        return positive ? 5 : -2;
    case Qt::Key_Down:
        return positive ? 6 : -3;
    case Qt::Key_Up:
        return positive ? 7 : -4;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return positive ? 8 : -1;
    default:
        break;
    }
    // The digit key codes are consecutive, so Key_4 gives 11 + 3 = 14; Key_0 falls outside.
    if (key >= Qt::Key_1 && key <= Qt::Key_9)
        return 11 + (key - Qt::Key_1);
    return std::nullopt;
}
