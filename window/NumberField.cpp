// SPDX-License-Identifier: MIT
#include "NumberField.h"

#include "Announcer.h"
#include "MessageBox.h"
#include "PlainToolTip.h"

#include <QLineEdit>
#include <QSignalBlocker>

#include <limits>

namespace {

// Explicit colours for text and background, so the mark stays readable under a dark palette.
const QString unacceptableStyle =
    QStringLiteral("QLineEdit { border: 1px solid #c00000; background: #ffd8d8; color: #000000; }");

// Marks the field with hint, what it accepts; an empty hint means its text is accepted, and the
// text is its own tooltip, for a number longer than a narrow field shows. Whether the mark changed.
bool showAcceptance(QLineEdit *field, const QString &hint)
{
    const bool acceptable = hint.isEmpty();
    // The text may be the controller's, or whatever the user typed: shown as it is.
    setPlainToolTip(field, acceptable ? field->text() : hint);
    const QVariant shown = field->property(acceptableProperty);  // unset: never marked
    if ((!shown.isValid() || shown.toBool()) == acceptable)
        return false;  // re-polishing a style sheet on every keystroke is needless work
    field->setProperty(acceptableProperty, acceptable);
    field->setStyleSheet(acceptable ? QString() : unacceptableStyle);
    field->setAccessibleDescription(hint);
    return true;
}

void updateAcceptance(QLineEdit *field, WholeNumberRange range, Announcer *announcer)
{
    const QString text = field->text();
    if (text.isEmpty() || readWholeNumber(text, range)) {
        showAcceptance(field, QString());
        return;
    }
    const QString hint = QStringLiteral("Not accepted, so not written.\n%1").arg(wholeNumberHint(range));
    if (showAcceptance(field, hint) && announcer)
        announcer->say(QStringLiteral("%1: %2").arg(field->accessibleName(), hint));
}

}  // namespace

void markUnacceptableNumbers(QLineEdit *field, WholeNumberRange range, Announcer *announcer)
{
    // Only the user's changes are judged: the layout's placeholder is replaced before the window
    // shows, and the controller's texts come through showSettingText, which raises no change.
    QObject::connect(field, &QLineEdit::textChanged, field,
                     [field, range, announcer] { updateAcceptance(field, range, announcer); });
}

void showSettingText(QLineEdit *field, const QString &text)
{
    // QLineEdit cuts a text at its maximum length, 32767 characters unless told otherwise.
    field->setMaxLength(std::numeric_limits<int>::max());
    {
        const QSignalBlocker notTheUsers(field);
        field->setText(text);
    }
    showAcceptance(field, QString());
    field->setCursorPosition(0);
}

std::optional<qint32> readNumberOrExplain(QWidget *parent, const QLineEdit *field, const QString &name,
                                          WholeNumberRange range)
{
    const std::optional<qint32> value = readWholeNumber(field->text(), range);
    if (!value)
        showMessage(parent, QStringLiteral("%1 must be a whole number.\n%2").arg(name, wholeNumberHint(range)));
    return value;
}
