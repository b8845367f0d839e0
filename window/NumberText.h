// SPDX-License-Identifier: MIT
// Reading a number the user typed, and writing one back as plain decimal text.
#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <limits>
#include <optional>

struct WholeNumberRange
{
    qint32 minimum;
    qint32 maximum;
};

inline constexpr WholeNumberRange int16Range{-32768, 32767};
inline constexpr WholeNumberRange int32Range{std::numeric_limits<qint32>::min(),
                                             std::numeric_limits<qint32>::max()};

// Reads optional blanks, an optional sign (ASCII or the locale's), digits with an optional
// decimal part (after a point or the locale's decimal separator) and optional blanks; rounds
// halves to the even neighbour (2.5 is 2, 3.5 is 4, -2.5 is -2) and checks the result against
// range. Anything else gives no value: letters, exponents, group separators, digits other than
// 0 to 9, and a number outside range however many digits it has.
std::optional<qint32> readWholeNumber(QStringView text, WholeNumberRange range,
                                      const QLocale &locale = QLocale());

// The plain decimal form: a minus sign for negative values, digits, no separators.
QString decimalText(qint32 value);

// What readWholeNumber accepts for range under locale, for a tooltip or a message.
QString wholeNumberHint(WholeNumberRange range, const QLocale &locale = QLocale());
