// SPDX-License-Identifier: MIT
// A window as plain Qt widgets would show it: each control's kind, text, place, state and font.
// The start-up benchmark reads it from the bench's loaded window and hands it, in a file, to the
// textbook window, which builds the same controls as plain widgets.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QWidget;

// One control of the window.
struct ControlShape
{
    enum Kind : qint32 { Button, CheckBox, ComboBox, List, LineEdit, Label };
    Kind kind = Label;
    QString text;
    QRect geometry;
    bool enabled = true;
    std::optional<QFont> font{};  // a font of its own, where the window gave it one
    bool checked = false;         // a check box's state
    qint32 frameStyle = 0;        // a label's frame
    QStringList entries{};        // a drop-down list's entries
    qint32 currentEntry = -1;     // and the one it shows
};

struct WindowShape
{
    QString title;
    QSize size;
    QFont font;
    std::vector<ControlShape> controls;
};

// The shown controls of window (its direct children; a hidden control is not drawn). A control
// of a kind this file does not know ends the program: the textbook window would not be a twin.
WindowShape shapeOf(const QWidget &window);

// A window holding the shape's controls as plain Qt widgets, not yet shown.
void buildPlainWindow(const WindowShape &shape, QWidget &window);

bool writeShape(const WindowShape &shape, const QString &file);
std::optional<WindowShape> readShape(const QString &file);
