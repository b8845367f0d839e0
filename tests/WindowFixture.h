// SPDX-License-Identifier: MIT
// The window on a recording fake controller, shown and active under a real X server.
#pragma once

#include "ControllerFacility.h"
#include "FakeController.h"
#include "BenchWindow.h"

#include <QTest>

#include <memory>

class WindowFixture
{
public:
    WindowFixture();
    ~WindowFixture();

    // The controller the window will create (configure it before open()), and then holds.
    FakeController &fake() { return *fake_; }

    // Creates and loads the window; when load succeeds, shows it and waits until it is active.
    bool open();
    BenchWindow &window() { return *window_; }

    // A control of the window by its name, as a user or a tool finds it.
    template <typename Widget>
    Widget *control(const char *name) const
    {
        auto *widget = window_->findChild<Widget *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    // Clicks a control with the left mouse button at its centre.
    void click(const char *name);

    ControllerFacility facility;

private:
    std::unique_ptr<FakeController> pending_;
    FakeController *fake_ = nullptr;
    std::unique_ptr<BenchWindow> window_;
};
