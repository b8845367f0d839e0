// SPDX-License-Identifier: MIT
// The ABI probe: a library that exports one function for each SDK type that lives in the headers
// alone. libkaleidon-controller's own exports reach Controller but neither ControllerError nor
// ControllerFactory, whose layouts and virtual tables every plugin compiles in; through these
// functions abidw records them too, and abidiff then sees a change to them as it sees one to
// Controller.
#include <kaleidon/ControllerError.h>
#include <kaleidon/ControllerFactory.h>

Q_DECL_EXPORT qint32 kaleidonAbiProbeError(const kaleidon::ControllerError &error)
{
    return error.code();
}

Q_DECL_EXPORT std::unique_ptr<kaleidon::Controller> kaleidonAbiProbeFactory(kaleidon::ControllerFactory &factory)
{
    return factory.createController(QString());
}
