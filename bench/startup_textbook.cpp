// SPDX-License-Identifier: MIT
// startup-textbook: the textbook window that the start-up benchmark times from exec, as it times
// the bench: a Qt application that builds the window's controls as plain widgets, from the shape
// file the benchmark wrote, shows it and runs its event loop until it is ended. Not run by hand.
//
//   startup-textbook SHAPE_FILE
#include "WindowShape.h"

#include <QApplication>
#include <QWidget>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const std::optional<WindowShape> shape = argc == 2 ? readShape(QString::fromLocal8Bit(argv[1])) : std::nullopt;
    if (!shape) {
        std::fprintf(stderr, "usage: startup-textbook SHAPE_FILE (a shape written by the startup benchmark)\n");
        return 2;
    }
    QWidget window;
    buildPlainWindow(*shape, window);
    window.show();
    return QApplication::exec();
}
