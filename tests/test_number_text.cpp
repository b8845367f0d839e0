// SPDX-License-Identifier: MIT
// Reading typed numbers: what is a number, how it rounds, and what fits a range.
#include "NumberText.h"

#include <QTest>

// Checks the reading of typed text as whole numbers, the hint that tells a user what a field
// accepts, and the writing of a number back as text. Reading is given a text, a range and a
// locale, and yields an optional: a number when the text is well formed and its rounded value
// fits, nothing otherwise. Most reading cases are table rows checked under the C locale; the
// locale's own separator and minus sign have a test of their own. The tests keep no shared
// members, but the writing test changes the application's default locale while it runs.
class NumberTextTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs a slot once for each row that the slot of the same name ending in _data adds,
    // so the two names must stay in step.
    void readsWholeNumbers_data();
    void readsWholeNumbers();
    void readsTheLocalesSeparator();
    void hintNamesTheRangeAndTheSeparators();
    void writesPlainDecimalText_data();
    void writesPlainDecimalText();
};

// The int16 column picks the range, 16-bit when true and 32-bit when false. Rows with valid false
// carry 0 only to fill the value column, which is not compared for them.
void NumberTextTest::readsWholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("int16");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("zero") << "0" << true << true << 0;
    QTest::newRow("plain") << "120" << true << true << 120;
    QTest::newRow("blanks around") << "  42\t" << true << true << 42;
    QTest::newRow("plus sign") << "+7" << true << true << 7;
    QTest::newRow("minus sign") << "-7" << true << true << -7;
    QTest::newRow("leading zeros") << "000000000000000012" << true << true << 12;
    // An exact half goes to the even neighbour, so 2.5 gives 2 while 3.5 gives 4; rounding halves
    // away from zero would give 3 for the first.
    QTest::newRow("2.5 to even 2") << "2.5" << true << true << 2;
    QTest::newRow("3.5 to even 4") << "3.5" << true << true << 4;
    QTest::newRow("-2.5 to even -2") << "-2.5" << true << true << -2;
    QTest::newRow("-3.5 to even -4") << "-3.5" << true << true << -4;
    QTest::newRow("just above half") << "2.5000001" << true << true << 3;
    QTest::newRow("just below half") << "2.4999999" << true << true << 2;
    QTest::newRow("fraction only") << ".6" << true << true << 1;
    QTest::newRow("trailing point") << "5." << true << true << 5;
    QTest::newRow("-0.4 is zero") << "-0.4" << true << true << 0;
    QTest::newRow("0.5 to even 0") << "0.5" << true << true << 0;
    QTest::newRow("-1.5 to even -2") << "-1.5" << true << true << -2;
    // This row and the next differ only in the 29th decimal, far beyond a double's precision.
    // Reading through a double would make both 4.5 and round both to 4, but the second must give
    // 5.
    QTest::newRow("long half to even") << "4.50000000000000000000000000000" << true << true << 4;
    QTest::newRow("long just above half") << "4.50000000000000000000000000001" << true << true << 5;
    QTest::newRow("signed fraction only") << "-.5" << true << true << 0;
    QTest::newRow("int16 top") << "32767" << true << true << 32767;
    QTest::newRow("int16 bottom") << "-32768" << true << true << -32768;
    QTest::newRow("int16 over") << "32768" << true << false << 0;
    // The range applies to the rounded value: 32767.5 goes to the even 32768 and is refused, while
    // -32768.5 below goes to the even -32768 and fits.
    QTest::newRow("int16 rounds over") << "32767.5" << true << false << 0;
    QTest::newRow("int16 rounds within") << "32767.4" << true << true << 32767;
    QTest::newRow("int16 bottom half to even") << "-32768.5" << true << true << -32768;
    QTest::newRow("int16 under") << "-32769" << true << false << 0;
    QTest::newRow("int16 rounds under") << "-32768.6" << true << false << 0;
    QTest::newRow("int32 top") << "2147483647" << false << true << 2147483647;
    // 2147483648 does not fit an int, so the lowest value is built from two numbers that do, which
    // keeps the type the column was declared with.
    QTest::newRow("int32 bottom") << "-2147483648" << false << true << int(-2147483647 - 1);
    QTest::newRow("int32 over") << "2147483648" << false << false << 0;
    QTest::newRow("int32 rounds over") << "2147483647.5" << false << false << 0;
    QTest::newRow("int32 under") << "-2147483649" << false << false << 0;
    QTest::newRow("int32 bottom half to even") << "-2147483648.5" << false << true << int(-2147483647 - 1);
    QTest::newRow("eleven digits") << "10000000000" << false << false << 0;
    // Thirteen characters but a value that fits, so length alone cannot decide that a number is
    // too large.
    QTest::newRow("leading zeros at the top") << "0002147483647" << false << true << 2147483647;
    // 400 nines exceed even the largest double, so this must end as a refusal and not as a wrapped
    // or infinite value.
    QTest::newRow("huge digit run") << QString(400, u'9') << false << false << 0;
    QTest::newRow("empty") << "" << true << false << 0;
    QTest::newRow("blanks only") << "   " << true << false << 0;
    QTest::newRow("lone minus") << "-" << true << false << 0;
    QTest::newRow("lone point") << "." << true << false << 0;
    QTest::newRow("lone plus") << "+" << true << false << 0;
    QTest::newRow("sign and point") << "-." << true << false << 0;
    QTest::newRow("sign after digits") << "5-" << true << false << 0;
    QTest::newRow("plus then minus") << "+-1" << true << false << 0;
    QTest::newRow("two signs") << "--1" << true << false << 0;
    QTest::newRow("blank after sign") << "- 1" << true << false << 0;
    QTest::newRow("letters") << "12a" << true << false << 0;
    QTest::newRow("exponent") << "1e3" << true << false << 0;
    QTest::newRow("signed exponent") << "1.5E-2" << true << false << 0;
    QTest::newRow("infinity") << "inf" << true << false << 0;
    QTest::newRow("not a number") << "nan" << true << false << 0;
    QTest::newRow("hex") << "0x10" << true << false << 0;
    QTest::newRow("two points") << "1.2.3" << true << false << 0;
    QTest::newRow("group separator") << "1,000" << true << false << 0;
    QTest::newRow("inner blank") << "1 000" << true << false << 0;
    QTest::newRow("blank before point") << "1 .5" << true << false << 0;
    QTest::newRow("no-break space") << QString::fromUtf8("\u00A05") << true << false << 0;
    QTest::newRow("line break") << "5\n" << true << false << 0;
    // The explicit length keeps the nul and the 0 after it; without it the string would end at the
    // nul and be a valid "5".
    QTest::newRow("nul inside") << QString::fromUtf16(u"5\u00000", 3) << true << false << 0;
    // QChar::isDigit accepts these characters too, so a reader built on it alone would let them
    // through.
    QTest::newRow("non-ASCII digits") << QString::fromUtf8("\u0661\u0662") << true << false << 0;
    QTest::newRow("full-width digits") << QString::fromUtf8("\uFF11") << true << false << 0;
    QTest::newRow("superscript digit") << QString::fromUtf8("\u00B2") << true << false << 0;
    QTest::newRow("minus sign character in C") << QString::fromUtf8("\u22125") << true << false << 0;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + "1" << true << false << 0;
}

void NumberTextTest::readsWholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(bool, int16);
    QFETCH(bool, valid);
    QFETCH(int, value);

    // Passing the C locale keeps the results independent of the machine's settings.
    const std::optional<qint32> read = readWholeNumber(text, int16 ? int16Range : int32Range, QLocale::c());
    QCOMPARE(read.has_value(), valid);
    // A refused text leaves the optional empty, and it must not be dereferenced then.
    if (valid)
        QCOMPARE(*read, value);
}

void NumberTextTest::readsTheLocalesSeparator()
{
    const QLocale german(QLocale::German, QLocale::Germany);
    QCOMPARE(readWholeNumber(u"2,5", int16Range, german), std::optional<qint32>(2));
    QCOMPARE(readWholeNumber(u"3,5", int16Range, german), std::optional<qint32>(4));
    QCOMPARE(readWholeNumber(u"3.5", int16Range, german), std::optional<qint32>(4));  // the point always works
    // Skipping the point as a group separator would read 1000.5 here and give 1000.
    QCOMPARE(readWholeNumber(u"1.000,5", int16Range, german), std::nullopt);          // no group separators
    QCOMPARE(readWholeNumber(u"2,5", int16Range, QLocale::c()), std::nullopt);

    // A locale whose minus is the minus sign character, as its users type it.
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    // Confirms that Qt's locale data has this sign, since the next check relies on it.
    QCOMPARE(swedish.negativeSign(), QString::fromUtf8("\u2212"));
    QCOMPARE(readWholeNumber(QString::fromUtf8("\u22123,5"), int16Range, swedish), std::optional<qint32>(-4));
    QCOMPARE(readWholeNumber(u"-3,5", int16Range, swedish), std::optional<qint32>(-4));
}

// Looks for fragments only, so the hint's wording can change as long as the limits and the quoted
// separators stay in it.
void NumberTextTest::hintNamesTheRangeAndTheSeparators()
{
    const QString c = wholeNumberHint(int16Range, QLocale::c());
    QVERIFY(c.contains(u"-32768 to 32767"));
    QVERIFY(c.contains(u"\".\""));
    QVERIFY(!c.contains(u"\",\""));
    QVERIFY(wholeNumberHint(int32Range, QLocale(QLocale::German, QLocale::Germany)).contains(u"\".\" or \",\""));
}

void NumberTextTest::writesPlainDecimalText_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0 << "0";
    QTest::newRow("negative") << -3 << "-3";
    QTest::newRow("no group separator") << 1234567 << "1234567";
    QTest::newRow("lowest") << int(-2147483647 - 1) << "-2147483648";
}

void NumberTextTest::writesPlainDecimalText()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    // German groups digits with points, so text that followed the default locale would come out as
    // "1.234.567" and fail the row for 1234567.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QCOMPARE(decimalText(value), text);
    QLocale::setDefault(QLocale::c());
}

QTEST_GUILESS_MAIN(NumberTextTest)
#include "test_number_text.moc"
