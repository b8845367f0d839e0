// SPDX-License-Identifier: MIT
// A controller whose every member hands its operation and arguments to one function, so that
// a decorator or a proxy implements that one function instead of the whole contract.
#pragma once

#include "ControllerEvent.h"
#include "Operation.h"

#include <kaleidon/Controller.h>

class ForwardingController : public kaleidon::Controller
{
    Q_OBJECT

public:
    using kaleidon::Controller::Controller;

    void StartEmulation(qint32 first, qint32 second) override;
    void StopEmulation() override;
    void ShowOptionsDialog(qint32 argument) override;
    void ShowAboutDialog(qint32 argument) override;
    qint32 GetSwitch(qint32 number) override;
    void SetSwitch(qint32 number, qint32 state) override;
    QString RomPath() const override;
    QString NvramPath() const override;
    QString SamplePath() const override;
    QString ConfigPath() const override;
    qint32 ButtonNumbering() const override;
    void SetSelectedGame(const QString &name) override;
    qint32 KeyboardEnabled() const override;
    void SetKeyboardEnabled(qint32 enabled) override;
    qint32 TitleShown() const override;
    void SetTitleShown(qint32 shown) override;
    void SetPaused(qint32 paused) override;
    QVariant GameList(const QString &filter) override;
    qint32 CheckRomSet(qint32 first, qint32 second) override;
    void SetMechanicsHandling(qint32 mode) override;
    qint32 DmdOnly() const override;
    void SetDmdOnly(qint32 only) override;
    void SetInfoLine(const QString &text) override;
    qint32 MechValue(qint32 number) override;
    void SetFrameShown(qint32 shown) override;
    qint32 BorderX() const override;
    void SetBorderX(qint32 pixels) override;
    qint32 BorderY() const override;
    void SetBorderY(qint32 pixels) override;
    qint32 WindowX() const override;
    void SetWindowX(qint32 x) override;
    qint32 WindowY() const override;
    void SetWindowY(qint32 y) override;
    qint32 DoubleSized() const override;
    void SetDoubleSized(qint32 doubled) override;
    void ShowPathsDialog(qint32 argument) override;
    QString ImagePath() const override;

    // Where the controller's events come in batches (from the controller host, which sends at most
    // one a frame), hands them to sink a batch at a time on this controller's thread, in place of
    // one signal per event, and says true; false where they do not, and the signals go on.
    virtual bool deliverBatchesTo(ControllerEventSink sink);

protected:
    // Carries out one operation: the result as invokeOperation gives it. May throw ControllerError.
    // Reads are const members of the contract but may cost a call all the same, so this is not.
    virtual QVariant forward(Operation operation, const QVariantList &arguments) = 0;

private:
    QVariant read(Operation operation) const;
};
