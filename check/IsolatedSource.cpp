/*
 * Runs each controller behind a proxy to a host and presents it as a session. The source copies
 * its identifier, plugin file and call timeout into the options that start the host, and the
 * session owns the proxy that comes back. Calls go through that proxy, ending the session shuts
 * the host down and passes on how it went, and failures are sorted by their code.
 */
#include "IsolatedSource.h"

#include "ControllerFailure.h"
#include "IsolatedController.h"

namespace {

class IsolatedSession : public ControllerSession
{
public:
    explicit IsolatedSession(std::unique_ptr<ControllerProxy> proxy) : proxy_(std::move(proxy)) {}

    kaleidon::Controller &controller() override { return *proxy_; }

    SessionEnd end() override
    {
        const HostShutdown shutdown = proxy_->shutdown();
        return {shutdown.destroyTook, shutdown.eventsAfterDestruction, shutdown.exitedCleanly, shutdown.how};
    }

    std::optional<QString> loss(const kaleidon::ControllerError &failure) const override
    {
        // These codes mean the controller is gone; for others the empty result tells the caller it
        // is not lost.
        switch (failure.code()) {
        case ControllerFailure::HostCrashed:
        case ControllerFailure::HostHung:
        case ControllerFailure::NoController:
            return failure.description();
        default:
            return std::nullopt;
        }
    }

    bool isStray(const kaleidon::ControllerError &failure) const override
    {
        return failure.code() == ControllerFailure::StrayException;
    }

private:
    std::unique_ptr<ControllerProxy> proxy_;
};

}  // namespace

IsolatedSource::IsolatedSource(QString programId, QString pluginFile)
    : programId_(std::move(programId)), pluginFile_(std::move(pluginFile))
{
}

std::unique_ptr<ControllerSession> IsolatedSource::start(std::chrono::milliseconds callTimeout)
{
    IsolationOptions options;
    options.programId = programId_;
    options.pluginFile = pluginFile_;
    options.callTimeout = callTimeout;
    return std::make_unique<IsolatedSession>(startIsolatedController(options));
}
