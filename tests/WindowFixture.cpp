// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include <QWidget>

// Hands the window a fake built in advance, so a test can configure it before opening. The factory
// moves ownership out, leaving fake_ as a plain pointer; a second call would return null.
WindowFixture::WindowFixture()
    : pending_(std::make_unique<FakeController>()), fake_(pending_.get())
{
    facility.registerFactory(controllerProgramId, [this]() -> std::unique_ptr<kaleidon::Controller> {
        return std::move(pending_);
    });
}

WindowFixture::~WindowFixture() = default;

bool WindowFixture::open()
{
    window_ = std::make_unique<BenchWindow>(facility);
    if (!window_->load())
        return false;
    window_->show();
    window_->activateWindow();
    return QTest::qWaitForWindowActive(window_.get());
}

void WindowFixture::click(const char *name)
{
    QTest::mouseClick(control<QWidget>(name), Qt::LeftButton);
}
