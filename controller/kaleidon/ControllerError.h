// SPDX-License-Identifier: MIT
// The one failure type a controller throws across the contract.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <exception>
#include <utility>

namespace kaleidon {

// Thrown from a plugin and caught in the bench or its host: its type information must be one
// and the same on both sides, so it keeps default visibility also in a plugin built with hidden
// visibility (as kaleidon_add_controller_plugin() builds them).
class Q_DECL_EXPORT ControllerError : public std::exception
{
public:
    // A failure with the controller's numeric code and its human-readable description.
    ControllerError(qint32 code, QString description)
        : code_(code), description_(std::move(description)), what_(description_.toUtf8()) {}

    // The controller's numeric failure code.
    qint32 code() const noexcept { return code_; }
    // The controller's description of the failure; may be empty.
    QString description() const { return description_; }
    // The description as UTF-8, for code that only knows std::exception.
    const char *what() const noexcept override { return what_.constData(); }

private:
    qint32 code_;
    QString description_;
    QByteArray what_;
};

}  // namespace kaleidon
