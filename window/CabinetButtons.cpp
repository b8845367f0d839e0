// The cabinet buttons: mouse presses and releases close and open the machine's switches.
#include "KaleidonTest.h"

#include "CabinetButton.h"
#include "Controller.h"

void KaleidonTest::connectCabinetButtons()
{
}
