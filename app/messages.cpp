#include "app/messages.h"

#include "app/application.h"

#include <QAbstractButton>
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

std::unique_ptr<QMessageBox> QtMessages::makeQuestionBox(QWidget* parent, const QString& text) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::Question, questionCaption, text,
                                             QMessageBox::Yes | QMessageBox::No, parent);
    // Named here: the platform's translation may be missing, and the answer must read as asked.
    box->button(QMessageBox::Yes)->setText(QStringLiteral("&Да"));
    box->button(QMessageBox::No)->setText(QStringLiteral("&Нет"));
    // A question guards inputs: Enter or Escape without reading keeps them.
    box->setDefaultButton(QMessageBox::No);
    box->setEscapeButton(QMessageBox::No);
    return box;
}

void QtMessages::information(const QString& text) {
    makeInformationBox(m_parent, text)->exec();
}

bool QtMessages::question(const QString& text) {
    return makeQuestionBox(m_parent, text)->exec() == QMessageBox::Yes;
}

ErrorReportChoice QtMessages::errorReport(const QString& text) {
    const int answer = makeErrorReportBox(m_parent, text)->exec();
    return answer == QMessageBox::Abort ? ErrorReportChoice::Abort : ErrorReportChoice::Ok;
}

} // namespace talvinor::app
