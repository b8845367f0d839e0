// SPDX-License-Identifier: MIT
// Runs one call sequence in a fresh supervised host and holds every answer against a model of the
// contract: only ControllerError escapes, every call returns within the bound, a switch and a
// setting read back as written, no event after StopEmulation returned or after destruction, every
// event arrives once and in order, and the host survives.
#pragma once

#include "CallSequence.h"
#include "IsolatedController.h"

#include <QTemporaryDir>

#include <optional>

struct Breach
{
    int step = -1;     // the step that broke it, from 0; the sequence's length for its release
    QString property;  // which property, in words: the same one must break while it shrinks
    QString finding;   // what happened
};

// The host's settings folders (XDG_CONFIG_HOME and its kin) are fresh ones of the run's own,
// unless the author gave them with --env.
std::optional<Breach> runSequence(const CallSequence &sequence, const IsolationOptions &host);

// host, with the settings folders the author did not give put in scratch.
IsolationOptions inScratchFolders(const IsolationOptions &host, const QTemporaryDir &scratch);

// The same calls on any controller, without judging them: to replay a sequence into a trace.
void playSequence(const CallSequence &sequence, kaleidon::Controller &controller);
