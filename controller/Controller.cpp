#include "Controller.h"

// Defined here so that the vtable and meta-object live in one library that every plugin links.
Controller::~Controller() = default;
