// SPDX-License-Identifier: MIT
// Says across the top of the bench's window that a dialog of the controller is open and the bench
// waits for it, where the window system cannot keep that dialog above the bench: on Wayland a
// window of another process cannot be the child of the bench's, so the dialog may open anywhere,
// and a user who comes back to the bench finds it taking no input. Drawn inside the window, it
// maps no window of its own and so takes the keyboard from nobody.
#pragma once

#include <QFrame>

class QLabel;
class Announcer;

class DialogNotice : public QFrame
{
    Q_OBJECT

public:
    DialogNotice(QWidget *window, Announcer &announcer);

    // What the notice says while it is shown.
    QString text() const;

    // Whether the window system keeps a controller's dialog above the bench's window itself: on X11
    // the controller's host makes its dialogs transient for the bench.
    static bool dialogsStayAboveTheBench();

    // The notice while a handler opens the controller's dialog named dialog (its button's caption).
    class Showing
    {
    public:
        Showing(DialogNotice &notice, const QString &dialog);
        ~Showing();
        Showing(const Showing &) = delete;
        Showing &operator=(const Showing &) = delete;

    private:
        DialogNotice &notice_;
    };

private:
    QLabel *text_;
    Announcer &announcer_;
};
