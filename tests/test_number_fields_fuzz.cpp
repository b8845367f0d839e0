// SPDX-License-Identifier: MIT
// Random texts typed into the six number fields: the window never fails, and never writes a
// value outside the field's range or writes text that it marks as not accepted.
#include "MessageBoxCatcher.h"
#include "NumberField.h"
#include "WindowFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTest>

#include <limits>

namespace {

constexpr int textCount = 100'000;
// The four settings fields take the texts in turn, each typed text being written or marked.
// The two fields that are read only on a click take one text in this many, with the click:
// most random texts are not numbers, and a message box answers most of those clicks.
constexpr int clickEvery = 200;

// Builds texts a user might type, or paste by mistake, into a number field: numbers of every
// shape and size, numbers with one stray character, and runs of random pieces.
class RandomNumberText
{
public:
    QString next()
    {
        const quint32 kind = random_.bounded(10);
        if (kind < 4)
            return number();
        if (kind < 6) {
            QString text = number();
            const auto at = qsizetype(random_.bounded(int(text.size()) + 1));
            return text.insert(at, piece());
        }
        QString text;
        const int pieces = int(random_.bounded(7));
        for (int i = 0; i < pieces; ++i)
            text += piece();
        return text;
    }

private:
    QString pick(const QStringList &choices) { return choices[qsizetype(random_.bounded(int(choices.size())))]; }

    QString number()
    {
        static const QStringList blanks = {QString(), QString(), QStringLiteral(" "), QStringLiteral("\t ")};
        static const QStringList signs = {QString(), QString(), QStringLiteral("+"), QStringLiteral("-"),
                                          QString::fromUtf8("\u2212")};
        static const QStringList separators = {QStringLiteral("."), QStringLiteral(",")};
        QString text = pick(blanks);
        if (random_.bounded(3) == 0) {
            text += plausibleNumber();
        } else {
            text += pick(signs);
            const bool longRun = random_.bounded(20) == 0;
            text += digits(longRun ? 10 + int(random_.bounded(400)) : 1 + int(random_.bounded(6)));
        }
        if (random_.bounded(2)) {
            text += pick(separators);
            text += digits(int(random_.bounded(random_.bounded(20) == 0 ? 400 : 4)));
        }
        text += pick(blanks);
        return text;
    }

    QString piece()
    {
        static const QStringList others = {
            QStringLiteral("+"), QStringLiteral("-"), QString::fromUtf8("\u2212"), QStringLiteral("."),
            QStringLiteral(","), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("e"),
            QStringLiteral("E-"), QStringLiteral("x"), QStringLiteral("inf"), QStringLiteral("0x"),
            QString::fromUtf8("\u0663"),        // an Arabic-Indic digit
            QString::fromUtf8("\uFF15"),        // a full-width digit
            QString::fromUtf8("\u066B"),        // the Arabic decimal separator
            QString::fromUtf8("\u00A0"),        // a no-break space
            QString::fromUtf8("\u00B2"),        // a superscript digit
            QString::fromUtf8("\u0301"),        // a combining accent
            QString::fromUtf8("\U0001F600"),    // a character beyond the basic plane
            QString(QChar(0xDC00)),             // half of a surrogate pair
            QStringLiteral("\n"),
        };
        switch (random_.bounded(4)) {
        case 0: return digits(1 + int(random_.bounded(3)));
        case 1: return plausibleNumber();
        default: return pick(others);
        }
    }

    QString digits(int count)
    {
        QString run(count, u'0');
        for (QChar &c : run)
            c = QChar(u'0' + random_.bounded(10));
        return run;
    }

    // Numbers near the edges of both ranges, where rounding decides whether they fit.
    QString plausibleNumber()
    {
        static const qint64 edges[] = {0, 32767, 32768, -32768, -32769, 2147483647, 2147483648LL,
                                       -2147483648LL, -2147483649LL};
        const qint64 edge = edges[random_.bounded(int(std::size(edges)))];
        QString text = QString::number(edge + qint64(random_.bounded(5)) - 2);
        if (random_.bounded(2))
            text += QStringLiteral(".5");
        return text;
    }

    QRandomGenerator random_{20261220};
};

// Replaces the field's whole text as one edit, as a paste over a selection does: the field
// reports it as the user's edit, exactly as it does for a key press.
void typeOver(QLineEdit *field, const QString &text)
{
    field->selectAll();
    field->insert(text);
}

bool isMarked(const QLineEdit *field)
{
    return field->property(acceptableProperty) == QVariant(false);
}

// The argument of a recorded call such as "SetBorderX(-12)".
qint64 argumentOf(const QString &call)
{
    bool ok = false;
    const qint64 value = call.section(u'(', 1).chopped(1).toLongLong(&ok);
    if (!ok)
        qFatal("unexpected call %s", qPrintable(call));
    return value;
}

}  // namespace

class NumberFieldsFuzzTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void randomTextsNeverCrashOrWriteOutOfRange();

private:
    void typeIntoSettingField(QLineEdit *field, const QString &text);
    void typeAndRead(QLineEdit *field, const QString &text, const QString &readCall);
    void clickToRead(QLineEdit *field);

    WindowFixture fixture_;
    std::unique_ptr<MessageBoxCatcher> catcher_;
    QLocale localeBefore_;
};

void NumberFieldsFuzzTest::initTestCase()
{
    // Both "." and "," then start a decimal part.
    localeBefore_ = QLocale();
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QVERIFY(fixture_.open());
    // A game is picked, so that Start reads HandleMech.
    auto *games = fixture_.control<QComboBox>("GameNames");
    games->setFocus();
    QTest::keyClick(games, Qt::Key_Down);
    QCOMPARE(games->currentText(), QStringLiteral("Alpha"));
    catcher_ = std::make_unique<MessageBoxCatcher>();
}

void NumberFieldsFuzzTest::cleanupTestCase()
{
    QLocale::setDefault(localeBefore_);
}

void NumberFieldsFuzzTest::randomTextsNeverCrashOrWriteOutOfRange()
{
    QLineEdit *const settingFields[] = {
        fixture_.control<QLineEdit>("BorderSizeX"), fixture_.control<QLineEdit>("BorderSizeY"),
        fixture_.control<QLineEdit>("WindowPosX"), fixture_.control<QLineEdit>("WindowPosY"),
    };
    auto *mechNo = fixture_.control<QLineEdit>("MechNo");
    auto *handleMech = fixture_.control<QLineEdit>("HandleMech");

    RandomNumberText texts;
    for (int i = 0; i < textCount; ++i) {
        const QString text = texts.next();
        typeIntoSettingField(settingFields[i % std::size(settingFields)], text);
        if (i % clickEvery == 0) {
            typeAndRead(mechNo, text, QStringLiteral("MechValue"));
            typeAndRead(handleMech, text, QStringLiteral("SetMechanicsHandling"));
        }
        if (QTest::currentTestFailed())
            QFAIL(qPrintable(QStringLiteral("text %1: \"%2\"").arg(i).arg(text)));
        if (i % 1000 == 0)
            QCoreApplication::processEvents();  // lets the window paint as it would while typing
    }
}

// A text that is written is written once and fits; one that is not is marked, unless empty.
void NumberFieldsFuzzTest::typeIntoSettingField(QLineEdit *field, const QString &text)
{
    fixture_.fake().clearCalls();
    typeOver(field, field->text() == text ? text + u'0' : text);  // every edit is a change
    const QStringList calls = fixture_.fake().calls();
    if (field->text().isEmpty() || isMarked(field)) {
        QVERIFY2(calls.isEmpty(), qPrintable(calls.join(u' ')));
        QVERIFY(field->text().isEmpty() != isMarked(field));
        return;
    }
    QCOMPARE(calls.size(), 1);
    const qint64 written = argumentOf(calls[0]);
    QVERIFY2(written >= -32768 && written <= 32767, qPrintable(calls[0]));
}

// Either the number is read and passed on, or a message says the text is not accepted: never both.
void NumberFieldsFuzzTest::typeAndRead(QLineEdit *field, const QString &text, const QString &readCall)
{
    fixture_.fake().clearCalls();
    typeOver(field, text);
    QCOMPARE(fixture_.fake().calls(), QStringList());  // typing alone asks the controller nothing
    const qsizetype messagesBefore = catcher_->messages.size();
    clickToRead(field);
    const QStringList reads = fixture_.fake().calls(QStringList{readCall});
    QCOMPARE(reads.size() + (catcher_->messages.size() - messagesBefore), qsizetype(1));
    for (const QString &read : reads) {
        const qint64 value = argumentOf(read);
        QVERIFY2(value >= std::numeric_limits<qint32>::min() && value <= std::numeric_limits<qint32>::max(), qPrintable(read));
    }
}

void NumberFieldsFuzzTest::clickToRead(QLineEdit *field)
{
    if (field->objectName() == u"MechNo") {
        fixture_.click("GetMech");
        return;
    }
    fixture_.click("StartButton");
    if (fixture_.control<QPushButton>("StopButton")->isEnabled())
        fixture_.click("StopButton");
}

QTEST_MAIN(NumberFieldsFuzzTest)
#include "test_number_fields_fuzz.moc"
