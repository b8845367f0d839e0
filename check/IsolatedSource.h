// Controllers in the supervised host: each start is a fresh host, and its end says how the host went.
#pragma once

#include "ControllerSource.h"

class IsolatedSource : public ControllerSource
{
public:
    // pluginFile empty: the plugin the bench finds for programId.
    IsolatedSource(QString programId, QString pluginFile);

    std::unique_ptr<ControllerSession> start(std::chrono::milliseconds callTimeout) override;

private:
    const QString programId_;
    const QString pluginFile_;
};
