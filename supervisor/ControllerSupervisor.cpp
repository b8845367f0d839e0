// SPDX-License-Identifier: MIT
#include "ControllerSupervisor.h"

#include "ControllerFacility.h"
#include "ControllerFailure.h"
#include "TracingController.h"

ControllerSupervisor::ControllerSupervisor(ControllerFacility &facility, SupervisorOptions options, QObject *parent)
    : QObject(parent), facility_(facility), options_(std::move(options))
{
}

ControllerSupervisor::~ControllerSupervisor()
{
    controller_.reset();
}

bool ControllerSupervisor::openTrace(QString *error)
{
    return options_.traceFile.isEmpty() || trace_.writeTo(options_.traceFile, error);
}

kaleidon::Controller *ControllerSupervisor::controller() const
{
    return controller_.get();
}

void ControllerSupervisor::start()
{
    release();
    controller_ = std::make_unique<TracingController>(create(), trace_);
    setState(State::Running);
}

void ControllerSupervisor::release()
{
    controller_.reset();
    setState(State::NoController);
}

void ControllerSupervisor::restart()
{
    release();
    start();
}

void ControllerSupervisor::endController(const QString &how)
{
    if (proxy_)
        proxy_->endHost(how);
}

std::unique_ptr<kaleidon::Controller> ControllerSupervisor::create()
{
    if (options_.isolated)
        return createIsolated();
    try {
        const IsolationOptions &which = options_.isolation;
        return which.pluginFile.isEmpty() ? facility_.create(which.programId)
                                          : facility_.createFromFile(which.pluginFile, which.programId);
    } catch (...) {
        ControllerFailure::rethrowAsControllerError(QStringLiteral("The controller's factory"));
    }
}

std::unique_ptr<kaleidon::Controller> ControllerSupervisor::createIsolated()
{
    std::unique_ptr<ControllerProxy> proxy = startIsolatedController(options_.isolation);
    proxy_ = proxy.get();
    connect(proxy.get(), &ControllerProxy::hostStopped, this,
            [this](qint32 code, const QString &description, bool duringCall) {
                setState(State::Stopped);
                if (!duringCall)
                    emit stoppedBetweenCalls(code, description);
            });
    connect(proxy.get(), &ControllerProxy::callWaiting, this, &ControllerSupervisor::callWaiting);
    connect(proxy.get(), &ControllerProxy::callSettled, this, &ControllerSupervisor::callSettled);
    if (parentWindow_ != 0)
        proxy->setParentWindow(parentWindow_);
    return proxy;
}

void ControllerSupervisor::setState(State state)
{
    if (state_ == state)
        return;
    state_ = state;
    emit stateChanged(state);
}
