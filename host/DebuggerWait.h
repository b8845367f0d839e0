// SPDX-License-Identifier: MIT
// The host's stop before it loads its plugin, for a debugger to attach in time for a crash
// during the plugin's loading or the controller's creation.
#pragma once

// Says on standard error which process to attach to, then waits: until a debugger is attached, or
// was attached and has detached again (the process was stopped and resumed), or the bench says to
// go on (anything readable on channelFd, the bench's channel, which is left unread for later).
void waitForDebugger(int channelFd);
