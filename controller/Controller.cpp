// SPDX-License-Identifier: MIT
#include <kaleidon/Controller.h>

// Defined here so that the vtable and meta-object live in one library that every plugin links.
namespace kaleidon {
Controller::~Controller() = default;
}  // namespace kaleidon
