// Controllers created in this process: the plugin the bench would find for a program
// identifier, or exactly one plugin file.
#pragma once

#include "ControllerFacility.h"
#include "ControllerSource.h"

class InProcessSource : public ControllerSource
{
public:
    // pluginFile empty: the plugin the facility finds for programId.
    InProcessSource(QString programId, QString pluginFile);

    std::unique_ptr<ControllerSession> start(std::chrono::milliseconds callTimeout) override;

private:
    std::unique_ptr<kaleidon::Controller> createFromFile() const;

    const QString programId_;
    const QString pluginFile_;
    ControllerFacility facility_;
};
