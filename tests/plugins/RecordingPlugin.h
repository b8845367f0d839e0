// SPDX-License-Identifier: MIT
// A controller plugin for tests: serves the bench's identifier with the recording fake.
#pragma once

#include <kaleidon/ControllerFactory.h>

#include <QObject>

class RecordingPlugin : public QObject, public kaleidon::ControllerFactory
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KaleidonControllerFactory_iid FILE "recording.json")
    Q_INTERFACES(kaleidon::ControllerFactory)

public:
    // "Kaleidon.Controller": a fake that lists one game and, when KALEIDON_RECORDING_FILE names a
    // file, appends each call it hears to it. "Kaleidon.Failing" fails; "Kaleidon.Null" makes nothing.
    std::unique_ptr<kaleidon::Controller> createController(const QString &programId) override;
};
