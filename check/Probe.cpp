#include "Probe.h"

#include <QElapsedTimer>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

QString demangled(const char *name)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                               &std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

}  // namespace

QString describeCurrentException()
{
    try {
        throw;
    } catch (const std::exception &e) {
        return demangled(typeid(e).name()) + QStringLiteral(": ") + QString::fromUtf8(e.what());
    } catch (...) {
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? demangled(type->name()) : QStringLiteral("an exception of unknown type");
    }
}

QString operationOf(const QString &call)
{
    return call.section(QLatin1Char('('), 0, 0);
}

QString CallFailure::finding() const
{
    if (stray)
        return description;
    if (description.isEmpty())
        return QStringLiteral("%1 failed with code %2 and no description").arg(call).arg(code);
    return QStringLiteral("%1 failed with code %2: %3").arg(call).arg(code).arg(description);
}

std::optional<CallFailure> Probe::guard(const QString &call, CallKind kind, const std::function<void()> &body)
{
    std::optional<CallFailure> failure;
    sink_.callBegins(call, kind);
    QElapsedTimer clock;
    clock.start();
    try {
        body();
    } catch (const kaleidon::ControllerError &error) {
        // The call never returned: it has no duration, and the controller is gone.
        if (const std::optional<QString> loss = session_.loss(error))
            throw ControllerLost{*loss};
        failure = CallFailure{call, session_.isStray(error), error.code(), error.description()};
    } catch (...) {
        // Worded as the supervised host words it, so that both ways of running read alike.
        failure = CallFailure{call, true, 0, QStringLiteral("%1 threw %2, which is not a ControllerError.")
                                                  .arg(operationOf(call), describeCurrentException())};
    }
    sink_.callEnds(call, kind, std::chrono::microseconds(clock.nsecsElapsed() / 1000));
    return failure;
}
