// SPDX-License-Identifier: MIT
#include "MessageBox.h"

#include <kaleidon/ControllerError.h>

#include <QMessageBox>
#include <QStringList>

#include <algorithm>

namespace {

// A box with more than this many lines, or a line longer than this, would outgrow a small screen
// (a long line wraps into several): it shows the start and the end, and the whole in its details.
constexpr qsizetype mostLinesShown = 12;
constexpr qsizetype headLines = 8;
constexpr qsizetype longestLineShown = 200;

QString elided(const QString &line)
{
    return line.size() <= longestLineShown ? line : line.left(longestLineShown) + QStringLiteral("…");
}

// The text as the box shows it: whole when it fits, else its first lines and its last one (where
// a failure's code is), each cut short.
QString shortened(const QString &text)
{
    const QStringList lines = text.split(u'\n');
    const bool fits = lines.size() <= mostLinesShown
                      && std::all_of(lines.cbegin(), lines.cend(),
                                     [](const QString &line) { return line.size() <= longestLineShown; });
    if (fits)
        return text;
    QStringList shown;
    for (const QString &line : lines.mid(0, std::min(headLines, lines.size() - 1)))
        shown << elided(line);
    shown << QStringLiteral("[… the whole text, %1 lines, is in the details …]").arg(lines.size())
          << elided(lines.last());
    return shown.join(u'\n');
}

}  // namespace

void setMessageText(QMessageBox &box, const QString &text)
{
    // Plain text: a controller's words are shown as written, markup and line breaks included.
    box.setTextFormat(Qt::PlainText);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QString shown = shortened(text);
    box.setText(shown);
    if (shown != text)
        box.setDetailedText(text);
}

void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("KaleidonTest"), QString(), QMessageBox::Ok, parent);
    setMessageText(box, text);
    box.exec();
}

bool hasDescription(const kaleidon::ControllerError &error)
{
    return !error.description().trimmed().isEmpty();
}

QString failureText(const kaleidon::ControllerError &error)
{
    const QString description = hasDescription(error)
                                    ? error.description()
                                    : QStringLiteral("The controller reported a failure without a description.");
    const auto code = static_cast<quint32>(error.code());
    return QStringLiteral("%1\n\nError code: %2 (0x%3)")
        .arg(description, QString::number(error.code()), QString::number(code, 16).toUpper().rightJustified(8, u'0'));
}

void showFailure(QWidget *parent, const std::exception &error)
{
    if (const auto *controllerError = dynamic_cast<const kaleidon::ControllerError *>(&error)) {
        showMessage(parent, failureText(*controllerError));
        return;
    }
    showMessage(parent, QStringLiteral("The controller failed unexpectedly: %1")
                            .arg(QString::fromUtf8(error.what())));
}
