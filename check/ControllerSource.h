// The one seam between the checks and wherever the controller runs: start a controller, and say
// how it ended. In this process (InProcessSource) or in a supervised host (IsolatedSource).
#pragma once

#include <kaleidon/Controller.h>

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

// What became of a controller when its session let it go.
struct SessionEnd
{
    std::chrono::milliseconds destroyTook{0};
    int eventsAfterDestruction = 0;
    // Known where the controller has a process of its own; otherwise whoever watches the
    // process the controller ran in fills it in.
    std::optional<bool> exitedCleanly;
    QString how;  // "exited with status 0", "signal 11 (Segmentation fault)", ...
};

class ControllerSession
{
public:
    virtual ~ControllerSession() = default;
    virtual kaleidon::Controller &controller() = 0;
    // Destroys the controller and says how that went. Called at most once.
    virtual SessionEnd end() = 0;
    // When a failure means the controller is gone (it crashed, hung or was ended): what happened.
    virtual std::optional<QString> loss(const kaleidon::ControllerError &) const { return std::nullopt; }
    // Whether a failure stands for something the controller threw that is not a ControllerError.
    virtual bool isStray(const kaleidon::ControllerError &) const { return false; }
};

class ControllerSource
{
public:
    virtual ~ControllerSource() = default;
    // Starts a fresh controller. callTimeout 0: a call may take as long as it likes; otherwise a
    // call still running after it is a hang, where the source can tell. Throws
    // kaleidon::ControllerError when no controller can be started at all.
    virtual std::unique_ptr<ControllerSession> start(std::chrono::milliseconds callTimeout) = 0;
};
