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

QString CallFailure::text() const
{
    if (stray)
        return QStringLiteral("threw %1").arg(description);
    if (description.isEmpty())
        return QStringLiteral("failed with code %1 and no description").arg(code);
    return QStringLiteral("failed with code %1: %2").arg(code).arg(description);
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
        if (const std::optional<QString> loss = session_.loss(error)) {
            sink_.callEnds(call, kind, std::chrono::microseconds(clock.nsecsElapsed() / 1000));
            throw ControllerLost{*loss};
        }
        failure = CallFailure{session_.isStray(error), error.code(), error.description()};
    } catch (...) {
        failure = CallFailure{true, 0, describeCurrentException()};
    }
    sink_.callEnds(call, kind, std::chrono::microseconds(clock.nsecsElapsed() / 1000));
    return failure;
}
