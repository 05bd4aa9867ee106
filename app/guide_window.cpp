#include "app/guide_window.h"

#include "app/application.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace talvinor::app {
namespace {

// Wide enough for the guide's tables without a scroll bar on a common screen.
constexpr int preferredWidth = 760;
constexpr int preferredHeight = 640;

} // namespace

GuideWindow::GuideWindow(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("guide"));
    setWindowTitle(QStringLiteral("Руководство — ") + applicationTitle);
    setModal(false);
    setSizeGripEnabled(true);

    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("guideText"));
    m_browser->setOpenLinks(false);
    m_browser->setMarkdown(QString::fromUtf8(text()));
    m_browser->document()->setDocumentMargin(12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    resize(preferredWidth, preferredHeight);
}

QByteArray GuideWindow::text() {
    QFile guide(QStringLiteral(":/guide/guide-ru.md"));
    if (!guide.open(QIODevice::ReadOnly))
        return {};
    return guide.readAll();
}

void GuideWindow::showOver(const QWidget& window) {
    if (!isVisible()) {
        // At most the screen's free area, frame included, centred on the main window and
        // never out of reach. The platform window is made first so that the frame is known.
        winId();
        const QSize frame = frameGeometry().size() - size();
        const QScreen* screen =
            window.screen() ? window.screen() : QGuiApplication::primaryScreen();
        if (screen) {
            const QRect free = screen->availableGeometry();
            QRect place(QPoint(0, 0), (size() + frame).boundedTo(free.size()));
            place.moveCenter(window.frameGeometry().center());
            place.moveLeft(std::clamp(place.left(), free.left(), free.right() - place.width() + 1));
            place.moveTop(std::clamp(place.top(), free.top(), free.bottom() - place.height() + 1));
            resize(place.size() - frame);
            move(place.topLeft());
        }
    }
    show();
    raise();
    activateWindow();
}

} // namespace talvinor::app
