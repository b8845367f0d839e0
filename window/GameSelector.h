// SPDX-License-Identifier: MIT
// The game selector: a narrow drop-down list whose open list is as wide as its longest entry.
#pragma once

#include <QComboBox>

class GameSelector : public QComboBox
{
    Q_OBJECT

public:
    using QComboBox::QComboBox;

    void showPopup() override;
};
