#include "app/messages.h"

#include "app/application.h"

#include <QMessageBox>

namespace talvinor::app {

QString generalErrorText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Abort to kill the program.");
}

std::unique_ptr<QMessageBox> QtMessages::makeInformationBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, informationCaption, text,
                                             QMessageBox::Ok, parent);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> QtMessages::makeErrorReportBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Critical, applicationTitle, text,
                                             QMessageBox::Ok | QMessageBox::Abort, parent);
    box->setDefaultButton(QMessageBox::Ok);
    // Departure: Escape means OK, so it cannot end the program by accident.
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

void QtMessages::information(const QString& text) {
    makeInformationBox(m_parent, text)->exec();
}

ErrorReportChoice QtMessages::errorReport(const QString& text) {
    const int answer = makeErrorReportBox(m_parent, text)->exec();
    return answer == QMessageBox::Abort ? ErrorReportChoice::Abort : ErrorReportChoice::Ok;
}

} // namespace talvinor::app
