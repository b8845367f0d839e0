// A cabinet button: a push button whose mouse presses and releases are the machine's switch.
#pragma once

#include <QPushButton>

class CabinetButton : public QPushButton
{
    Q_OBJECT

public:
    using QPushButton::QPushButton;
};
