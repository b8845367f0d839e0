// SPDX-License-Identifier: MIT
// The plugin a controller host started by this tool loads when it is given no file, found where
// the host looks for it, without loading any.
#pragma once

#include "ControllerFacility.h"

PluginChoice hostPluginChoice(const QString &programId);

// What the files of that choice that cannot be loaded mean for a run on it, which would check what
// runs in their place: empty when there are none.
QString uncheckedBecauseUnloadable(const PluginChoice &choice);
