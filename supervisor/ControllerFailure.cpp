// SPDX-License-Identifier: MIT
#include "ControllerFailure.h"

#include "TextBounds.h"

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace ControllerFailure {

namespace {

// Puts whatever exception is being handled into words, or into a ControllerError. The functions
// that are handed no exception rethrow the current one to learn its type, so they work only inside
// a catch block.
QString demangled(const char *name)
{
    int status = 0;
    // Given no buffer, __cxa_demangle allocates its result with malloc, hence free as the deleter.
    // "i" becomes "int"; a name it can't read is shown as it is.
    const std::unique_ptr<char, void (*)(void *)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status),
                                                           std::free);
    return QString::fromUtf8(status == 0 && readable ? readable.get() : name);
}

}  // namespace

QString describeCurrentException()
{
    try {
        throw;
    } catch (const std::exception &error) {
        return QStringLiteral("%1: %2").arg(demangled(typeid(error).name()), QString::fromUtf8(error.what()));
    } catch (...) {
        // Not a std::exception, so nothing to ask it: its type is all there is to say.
        const std::type_info *type = abi::__cxa_current_exception_type();
        return type ? demangled(type->name()) : QStringLiteral("an unknown exception");
    }
}

bool isBenchFailure(const kaleidon::ControllerError &failure, Code code)
{
    return failure.code() == code && dynamic_cast<const Error *>(&failure) != nullptr;
}

void rethrowAsControllerError(const QString &operation)
{
    QString thrown;
    try {
        throw;
    } catch (const kaleidon::ControllerError &error) {
        textBounds::checkFailure(operation, error);
        // Passes on the very object caught, so an Error keeps its type and isBenchFailure still
        // knows it.
        throw;
    } catch (const std::exception &error) {
        textBounds::checkThrownText(operation, demangled(typeid(error).name()), error.what());
        // Worded here, while the exception is still the current one; after the handler there is
        // nothing left to rethrow.
        thrown = describeCurrentException();
    } catch (...) {
        thrown = describeCurrentException();
    }
    throw Error(StrayException,
                QStringLiteral("%1 threw %2, which is not a ControllerError.").arg(operation, thrown));
}

}  // namespace ControllerFailure
