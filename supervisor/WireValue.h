// SPDX-License-Identifier: MIT
// The values a call's arguments and results may hold on the channel, and the check that a
// payload's bytes hold one before QDataStream reads it. QDataStream trusts what it reads: a list
// nested thousands deep overflows the stack, and a list's count is reserved before its items are
// read. The check walks the bytes without allocating, so neither can happen.
#pragma once

#include <QByteArrayView>
#include <QVariant>

#include <optional>

class QDataStream;

namespace wire {

// How deeply lists and maps may nest inside one value.
inline constexpr int deepestNesting = 64;

// The value as the channel carries it: a type it does not carry becomes its text when it has one.
// Nothing when some part of it neither is carried nor converts to text, or it nests too deeply.
std::optional<QVariant> carriedForm(const QVariant &value);

// Reads one value from in, or sets in's status to ReadCorruptData, reading nothing, when the bytes
// ahead are not a value the channel carries.
void readValue(QDataStream &in, QVariant &value);
// The same for a list of values (a call's arguments), and for a list of texts.
void readValues(QDataStream &in, QVariantList &values);
void readTexts(QDataStream &in, QStringList &texts);

}  // namespace wire
