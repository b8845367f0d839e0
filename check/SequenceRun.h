// SPDX-License-Identifier: MIT
// Runs one call sequence in a fresh supervised host and holds every answer against a model of the
// contract: only ControllerError escapes, every call returns within the bound, a switch and a
// setting read back as written, no event after StopEmulation returned or after destruction, every
// event arrives once and in order, and the host survives.
#pragma once

#include "CallSequence.h"
#include "IsolatedController.h"

#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <memory>
#include <optional>

struct Breach
{
    int step = -1;     // the step that broke it, from 0; the sequence's length for its release
    QString property;  // which property, in words: the same one must break while it shrinks
    QString finding;   // what happened
    bool overTime = false;  // a call did not return within the bound: it counts only when that repeats
};

// Whether the breach is one of time that does not repeat when the sequence runs again (as a busy
// machine's may not): then it is no breach.
bool slownessPassed(const Breach &breach, const CallSequence &sequence, const IsolationOptions &host,
                    QDeadlineTimer deadline);

// A host started for a sequence yet to be drawn, with settings folders of its own (XDG_CONFIG_HOME
// and its kin, unless the author gave them with --env): it loads its plugin while the sequence
// before it runs.
struct SpawnedHost
{
    std::unique_ptr<QTemporaryDir> scratch;
    std::unique_ptr<ControllerProxy> controller;
    std::optional<QString> failure;  // it could not be started
};
SpawnedHost spawnForSequence(const IsolationOptions &host);

std::optional<Breach> runSequence(const CallSequence &sequence, SpawnedHost spawned);
std::optional<Breach> runSequence(const CallSequence &sequence, const IsolationOptions &host);

// host, with the settings folders the author did not give put in scratch.
IsolationOptions inScratchFolders(const IsolationOptions &host, const QTemporaryDir &scratch);

// The same calls on any controller, without judging them: to replay a sequence into a trace.
void playSequence(const CallSequence &sequence, kaleidon::Controller &controller);
