#include "MessageBox.h"

#include <kaleidon/ControllerError.h>

#include <QMessageBox>

void showMessage(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("KaleidonTest"), text, QMessageBox::Ok, parent);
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
