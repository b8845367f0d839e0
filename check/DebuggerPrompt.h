// SPDX-License-Identifier: MIT
// What kaleidon-check says when a controller host waits for a debugger, and how its user lets the
// host go on without one.
#pragma once

class ControllerProxy;

// Prints the process to attach to on standard error; on a terminal, Return lets the host go on.
void promptForDebugger(ControllerProxy &proxy);
