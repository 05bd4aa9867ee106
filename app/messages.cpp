#include "app/messages.h"

#include "app/application.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHash>
#include <QIcon>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

namespace talvinor::app {

namespace {

// The application's style, but the standard icons asked without options are looked up once:
// the desktop theme's search for a box's icon would otherwise run again for every box.
class StandardIconsOnce : public QProxyStyle {
public:
    explicit StandardIconsOnce(QStyle* base) : QProxyStyle(base) {}

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (option)
            return QProxyStyle::standardIcon(icon, option, widget);
        const auto known = m_icons.constFind(icon);
        if (known != m_icons.constEnd())
            return *known;
        return *m_icons.insert(icon, QProxyStyle::standardIcon(icon, nullptr, widget));
    }

private:
    mutable QHash<StandardPixmap, QIcon> m_icons;
};

// One for every box of the application, gone with it.
QStyle* boxStyle() {
    static QPointer<QStyle> style;
    if (!style) {
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = base ? new StandardIconsOnce(base) : nullptr;
        if (style)
            style->setParent(qApp);
    }
    return style;
}

// A box with its icon and the standard one of that kind, found once for all boxes.
std::unique_ptr<QMessageBox> makeBox(QMessageBox::Icon icon, const QString& caption,
                                     const QString& text, QMessageBox::StandardButtons buttons,
                                     QWidget* parent) {
    auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, caption, text, buttons, parent);
    if (QStyle* style = boxStyle())
        box->setStyle(style);
    box->setIcon(icon);
    return box;
}

} // namespace

QString generalErrorText(const QString& message) {
    QString text = message;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    return text + QStringLiteral("\n\nPress OK to ignore and risk data corruption.\n"
                                 "Press Abort to kill the program.");
}

std::unique_ptr<QMessageBox> QtMessages::makeInformationBox(QWidget* parent, const QString& text) {
    auto box = makeBox(QMessageBox::Information, informationCaption, text, QMessageBox::Ok, parent);
    box->setDefaultButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> QtMessages::makeErrorReportBox(QWidget* parent, const QString& text) {
    auto box = makeBox(QMessageBox::Critical, applicationTitle, text,
                       QMessageBox::Ok | QMessageBox::Abort, parent);
    box->setDefaultButton(QMessageBox::Ok);
    // Departure: Escape means OK, so it cannot end the program by accident.
    box->setEscapeButton(QMessageBox::Ok);
    return box;
}

std::unique_ptr<QMessageBox> QtMessages::makeQuestionBox(QWidget* parent, const QString& text) {
    auto box = makeBox(QMessageBox::Question, questionCaption, text,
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
