// SPDX-License-Identifier: MIT
// A call or a controller's destruction that was over its bound, measured again in fresh runs of
// the part of the run it was in, as the run itself made them.
#pragma once

#include "Groups.h"
#include "Retiming.h"

// Runs a part of the run, as the run itself did, reporting to sink.
using PartRunner = std::function<void(Group group, GroupSink &sink)>;

// The occurrence-th call (from 0) described as `call` in the part `group`, first measured as
// `first`, timed again in fresh runs of the part that end once the case that made the call is done.
Retimed timeCallAgain(const PartRunner &run, Group group, const QString &call, int occurrence,
                      std::chrono::microseconds first, std::chrono::microseconds bound, QDeadlineTimer deadline);
// The destruction of the part's controller, first measured as `first`, timed again in full runs of the part.
Retimed timeDestructionAgain(const PartRunner &run, Group group, std::chrono::microseconds first,
                             std::chrono::microseconds bound, QDeadlineTimer deadline);
