// SPDX-License-Identifier: MIT
#include "DisplayLayout.h"

#include <algorithm>

DisplayLayout displayLayout(const SimulatorSettings &settings)
{
    DisplayLayout layout;
    layout.dotPitch = settings.doubleSized ? 6 : 3;
    // Without a title bar the window manager draws no frame either: the window draws its own.
    layout.frameWidth = !settings.titleShown && settings.frameShown ? 2 : 0;
    const int borderX = std::clamp(settings.borderX, 0, maxBorder);
    const int borderY = std::clamp(settings.borderY, 0, maxBorder);
    const int inset = layout.frameWidth;

    layout.dots = QRect(inset + borderX, inset + borderY, dmdColumns * layout.dotPitch, dmdRows * layout.dotPitch);
    int bottom = layout.dots.bottom() + 1;
    if (!settings.dmdOnly) {
        // Two rows of lamps, one lamp per four dots across, with a dot's gap above each row.
        const int lampCell = layout.dots.width() / stripLamps;
        layout.strip = QRect(layout.dots.left(), bottom + layout.dotPitch * 2, layout.dots.width(), lampCell * 2);
        bottom = layout.strip.bottom() + 1;
    }
    layout.size = QSize(layout.dots.right() + 1 + borderX + inset, bottom + borderY + inset);
    return layout;
}
