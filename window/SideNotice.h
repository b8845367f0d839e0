// SPDX-License-Identifier: MIT
// A notice beside the bench's window: a few lines to read and copy, and a Close button. Only a
// notice, as the hang notice is: nothing waits for it, it takes no focus from the window as it
// appears, and the window's layout stays as it is.
#pragma once

#include <QDialog>

class QLabel;

class SideNotice : public QDialog
{
    Q_OBJECT

public:
    // objectName finds it among the window's children; accessibleName is what a screen reader says.
    SideNotice(QWidget *window, const QString &objectName, const QString &accessibleName);

    // Shows text, and the notice above the windows beside it.
    void tell(const QString &text);
    QString text() const;

protected:
    // Changes what the notice says, shown or not.
    void setText(const QString &text);

private:
    QLabel *text_;
};
