// SPDX-License-Identifier: MIT
#include "NumberText.h"

namespace {

// Turns typed text into a range-checked whole number, and numbers back into plain decimal text.
// readWholeNumber trims blanks, then moves one view forward past the sign, the whole digits and
// the fraction; anything left over makes the text invalid. The views point into the caller's text,
// which must stay alive during the call. wholeNumberHint puts the same rules into words, so a
// change to the accepted form belongs in both.
bool isBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }
bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

QStringView trimBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

// Consumes a leading sign; returns true for a minus.
bool takeSign(QStringView &text, const QLocale &locale)
{
    const auto takePrefix = [&text](QStringView prefix) {
        // Every text starts with an empty prefix, so without this test a locale with an empty
        // minus sign would make each number negative.
        if (prefix.isEmpty() || !text.startsWith(prefix))
            return false;
        text = text.sliced(prefix.size());
        return true;
    };
    // At most one sign is taken: "--5" leaves "-5", where countDigits finds nothing and the reader
    // refuses the rest.
    if (takePrefix(u"-") || takePrefix(locale.negativeSign()))
        return true;
    if (!takePrefix(u"+"))
        takePrefix(locale.positiveSign());
    return false;
}

qsizetype countDigits(QStringView text)
{
    qsizetype n = 0;
    while (n < text.size() && isDigit(text[n]))
        ++n;
    return n;
}

// Whether the fraction's digits round the whole part up, halves going to the even neighbour.
bool roundsUp(QStringView fraction, bool wholeIsOdd)
{
    if (fraction.isEmpty() || fraction[0] < QLatin1Char('5'))
        return false;
    if (fraction[0] > QLatin1Char('5'))
        return true;
    // A leading 5 is a tie only if zeros alone follow: 2.50 stays 2, while 2.5001 becomes 3.
    // Comparing characters keeps this exact for a fraction of any length.
    for (QChar c : fraction.sliced(1)) {
        if (c != QLatin1Char('0'))
            return true;
    }
    return wholeIsOdd;
}

}  // namespace

std::optional<qint32> readWholeNumber(QStringView text, WholeNumberRange range, const QLocale &locale)
{
    QStringView rest = trimBlanks(text);
    const bool negative = takeSign(rest, locale);

    QStringView whole = rest.first(countDigits(rest));
    rest = rest.sliced(whole.size());
    QStringView fraction;
    const QString separator = locale.decimalPoint();
    if (rest.startsWith(u".") || (!separator.isEmpty() && rest.startsWith(separator))) {
        rest = rest.sliced(rest.startsWith(u".") ? 1 : separator.size());
        fraction = rest.first(countDigits(rest));
        rest = rest.sliced(fraction.size());
    }
    // Digits on one side of the separator are enough: "5." and ".5" pass, "." and "-" do not.
    if (!rest.isEmpty() || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;

    // Leading zeros must not count towards the length limit below: "00000000012" is 12. One digit
    // is kept, so "000" becomes "0".
    while (whole.size() > 1 && whole[0] == QLatin1Char('0'))
        whole = whole.sliced(1);
    if (whole.size() > 10)  // more than any 32-bit value has
        return std::nullopt;
    qint64 magnitude = 0;
    for (QChar c : whole)
        magnitude = magnitude * 10 + (c.unicode() - '0');
    // Rounding works on the magnitude, before the sign is applied, so both signs round alike: 3.5
    // gives 4 and -3.5 gives -4.
    if (roundsUp(fraction, magnitude % 2 == 1))
        ++magnitude;

    const qint64 value = negative ? -magnitude : magnitude;
    // Checked after rounding: with int16Range, 32767.5 becomes 32768 and is refused, while
    // -32768.5 becomes -32768 and passes.
    if (value < range.minimum || value > range.maximum)
        return std::nullopt;
    return static_cast<qint32>(value);
}

QString decimalText(qint32 value)
{
    return QString::number(value);
}

QString wholeNumberHint(WholeNumberRange range, const QLocale &locale)
{
    const QString separator = locale.decimalPoint();
    const QString separators = separator.isEmpty() || separator == u"."
                                   ? QStringLiteral("\".\"")
                                   : QStringLiteral("\".\" or \"%1\"").arg(separator);
    return QStringLiteral("A whole number from %1 to %2; a decimal part after %3 is rounded, halves to even.")
        .arg(decimalText(range.minimum), decimalText(range.maximum), separators);
}
