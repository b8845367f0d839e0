// SPDX-License-Identifier: MIT
// What the plugins of other SDK versions share: the bench must refuse them from their metadata
// alone, so loading one is a fault, and the library ends the process the moment it is loaded.
#pragma once

#include <QObject>

#include <cstdlib>

namespace {
struct AbortWhenLoaded
{
    AbortWhenLoaded() { std::abort(); }
};
const AbortWhenLoaded abortWhenLoaded;
}  // namespace
