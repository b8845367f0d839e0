// SPDX-License-Identifier: MIT
// A controller that records every call in order, answers from a table, and fails on demand.
#pragma once

#include <kaleidon/Controller.h>

#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class FakeController : public kaleidon::Controller
{
    Q_OBJECT

public:
    FakeController();
    ~FakeController() override;

    // Every call so far, in order, as "Name(arg, arg)" with texts quoted: "SetSelectedGame(\"\")".
    QStringList calls() const;
    // Only the calls whose name is one of names.
    QStringList calls(const QStringList &names) const;
    void clearCalls();
    // The same record, kept alive after the controller is gone (to see what it heard last).
    std::shared_ptr<const QStringList> journal() const { return calls_; }
    // Called with each call's text as it is recorded (a plugin build writes them to a file).
    void setCallObserver(std::function<void(const QString &)> observer) { observer_ = std::move(observer); }

    // The value a read returns (and a write stores): "RomPath", "BorderX", "ButtonNumbering", ...
    void setValue(const QString &name, const QVariant &value);
    QVariant value(const QString &name) const;
    // What GameList returns; an invalid QVariant is "nothing".
    void setGameList(const QVariant &games) { gameList_ = games; }
    // Makes every later call of name fail with code and description, until cleared.
    void failOn(const QString &name, qint32 code, const QString &description);
    void clearFailures();

    // Raises the controller's events, from whichever thread calls these.
    void emitSolenoid(qint32 number, qint32 active) { emit OnSolenoid(number, active); }
    void emitStateChange(qint32 state) { emit OnStateChange(state); }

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

private:
    // Records the call, then throws if it was told to fail.
    void record(const QString &name, const QVariantList &args = {}) const;
    QString readText(const QString &name) const;
    qint32 readNumber(const QString &name) const;
    void write(const QString &name, const QVariant &value);

    mutable QMutex mutex_;
    std::shared_ptr<QStringList> calls_ = std::make_shared<QStringList>();
    std::function<void(const QString &)> observer_;
    QHash<QString, QVariant> values_;
    QHash<QString, kaleidon::ControllerError> failures_;
    QVariant gameList_;
};
