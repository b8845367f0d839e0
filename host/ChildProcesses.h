// SPDX-License-Identifier: MIT
// The processes the controller starts. The host is their subreaper: every one of them that is
// orphaned, however it detached itself (a double fork, a session of its own), is handed to the
// host, so none can outlive it unseen. The host names those still running when the controller is
// gone, and ends them with itself.
#pragma once

#include <QStringList>

namespace ChildProcesses {

// Makes this process the one that its orphaned descendants are handed to.
void adoptOrphans();
// The command line of each process still running below this one, its arguments joined by spaces.
QStringList commandLines();
// Ends every process below this one and reaps it, those handed up meanwhile included.
void endAll();

}  // namespace ChildProcesses
