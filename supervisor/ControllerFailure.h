// SPDX-License-Identifier: MIT
// The failure codes the bench gives calls that failed for a reason other than the controller's own
// ControllerError, and the one place that turns anything a controller threw into a ControllerError.
#pragma once

#include <kaleidon/ControllerError.h>

#include <QString>
#include <QtGlobal>

#include <utility>

namespace ControllerFailure {

// Far from the facility's small codes and from the few a controller is likely to pick.
enum Code : qint32 {
    StrayException = 0x4B540001,  // the controller threw something that is not a ControllerError
    HostCrashed = 0x4B540002,     // the controller's process ended during the call
    HostHung = 0x4B540003,        // the call did not return in time and the controller's process was ended
    NoController = 0x4B540004,    // no controller is running: it stopped earlier, or was never started
    HostFailed = 0x4B540005,      // the controller's process could not be started or spoke another protocol
    UncarriedValue = 0x4B540006,  // the controller returned a value that cannot cross to the bench's process
    OversizedText = 0x4B540007,   // the controller gave a text past its bound (TextBounds.h)
    SanitizerReport = 0x4B540008, // the sanitizer the host runs with reported during the call (or since the one before)
};

// A failure the bench gives a call itself, told apart from the controller's own ControllerError by
// its type: a controller may pick any code for its failures, these values among them.
class Error : public kaleidon::ControllerError
{
public:
    Error(Code code, QString description) : ControllerError(code, std::move(description)) {}
    // A crash told with what a debugger needs: the description is the headline, then, on lines
    // of their own, the details (the host's id, its core, its backtrace).
    Error(Code code, const QString &headline, const QString &crashDetails)
        : ControllerError(code, headline + u'\n' + crashDetails), headline_(headline), crashDetails_(crashDetails)
    {
    }

    // The description without the crash's details; the whole description when there are none.
    QString headline() const { return crashDetails_.isEmpty() ? description() : headline_; }
    const QString &crashDetails() const { return crashDetails_; }

private:
    QString headline_;
    QString crashDetails_;
};

// Whether failure is one of the bench's own, with this code.
bool isBenchFailure(const kaleidon::ControllerError &failure, Code code);

// Called inside a catch block: a ControllerError is passed on unchanged, anything else becomes a
// StrayException Error that names operation and what was thrown; either becomes an OversizedText
// Error when its text is past the bound of an error text.
[[noreturn]] void rethrowAsControllerError(const QString &operation);

// What a caught non-ControllerError was, e.g. "int" or "std::runtime_error: bad value"; in a catch block.
QString describeCurrentException();

}  // namespace ControllerFailure
