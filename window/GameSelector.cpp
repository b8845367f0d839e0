// SPDX-License-Identifier: MIT
#include "GameSelector.h"

#include <QAbstractItemView>
#include <QFontMetrics>

#include <algorithm>

void GameSelector::showPopup()
{
    // Measured as the list opens, not as entries are added: asking for the open list's view
    // builds it, which is a good part of the window's start-up, and most runs never open it.
    QAbstractItemView *list = view();
    const QFontMetrics metrics = list->fontMetrics();
    int widest = 0;
    for (int entry = 0; entry < count(); ++entry)
        widest = std::max(widest, metrics.horizontalAdvance(itemText(entry)));
    list->setMinimumWidth(widest + 2 * list->frameWidth() + 24);
    QComboBox::showPopup();
}
