// SPDX-License-Identifier: MIT
// Which switch a key drives in the display window, when the keyboard is enabled.
#pragma once

#include <QtGlobal>

#include <optional>

// Escape, Down, Up and Enter are the cabinet buttons (5 to 8, or -2, -3, -4 and -1 when
// buttonNumbering is zero, as the bench numbers them); the digit keys 1 to 9 close the
// playfield switches 11 to 19. Any other key drives nothing.
std::optional<qint32> switchForKey(int key, qint32 buttonNumbering);
