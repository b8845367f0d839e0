// SPDX-License-Identifier: MIT
#include "RecordingPlugin.h"

#include "FakeController.h"

#include <QFile>

// Picks the outcome from the program id alone, so a test reaches the throw, the null result or a
// working fake by the id it asks for; every id but those two gets the fake.
std::unique_ptr<kaleidon::Controller> RecordingPlugin::createController(const QString &programId)
{
    if (programId == u"Kaleidon.Failing")
        throw kaleidon::ControllerError(-5, QStringLiteral("The recording controller refuses to start"));
    if (programId == u"Kaleidon.Null")
        return nullptr;
    auto controller = std::make_unique<FakeController>();
    controller->setGameList(QStringList{QStringLiteral("from the plugin path")});
    const QString recording = qEnvironmentVariable("KALEIDON_RECORDING_FILE");
    if (!recording.isEmpty()) {
        // The path is captured by value because the observer runs after this function has
        // returned.
        controller->setCallObserver([recording](const QString &call) {
            QFile file(recording);
            if (file.open(QIODevice::Append | QIODevice::Text))
                file.write(call.toUtf8() + '\n');
        });
    }
    return controller;
}
