#include "app/about_box.h"

#include "app/application.h"
#include "app/icon_resource.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <algorithm>

namespace talvinor::app {
namespace {

QFont designedFont(const QString& family, int pixelSize, bool bold = false) {
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QFont& font,
                  int left, int top) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::black);
    label->setPalette(palette);
    label->adjustSize();
    label->move(left, top);
    return label;
}

// The emblem drawn at the label's size and the screen's pixel ratio, proportions kept.
QPixmap emblemPixmap(const QSize& box, qreal pixelRatio) {
    QSvgRenderer renderer(iconResource(QStringLiteral("emblem")));
    QSizeF size = renderer.defaultSize();
    if (size.isEmpty())
        size = QSizeF(128, 128);
    size.scale(box, Qt::KeepAspectRatio);
    QPixmap pixmap((size * pixelRatio).toSize());
    pixmap.setDevicePixelRatio(pixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), size));
    return pixmap;
}

} // namespace

Tabout::Tabout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("about"));
    setWindowTitle(QStringLiteral("О программе"));
    setModal(true);
    setFixedSize(designedWidth, designedHeight);
    setSizeGripEnabled(false);
    // The texts are black as designed, so the box keeps a light face of its own: a dark
    // theme must not put them on a dark ground.
    QPalette face = palette();
    face.setColor(QPalette::Window, QColor(0xf0, 0xf0, 0xf0));
    face.setColor(QPalette::WindowText, Qt::black);
    setPalette(face);

    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("Shape2"));
    band->setGeometry(0, 0, designedWidth, 65);
    band->setAutoFillBackground(true);
    QPalette white = band->palette();
    white.setColor(QPalette::Window, Qt::white);
    band->setPalette(white);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(20, 87, 132, 125);
    image->setAlignment(Qt::AlignCenter);
    // Drawn for the sharpest screen at hand, so it stays crisp wherever the box opens.
    image->setPixmap(emblemPixmap(image->size(), qApp->devicePixelRatio()));

    const QString segoe = QStringLiteral("Segoe UI");
    makeLabel(this, "Label1", applicationTitle, designedFont(segoe, 19, true), 188, 86);
    makeLabel(this, "Label2", QStringLiteral("Версия ") + programVersion(), designedFont(segoe, 16),
              188, 115);
    QFont defaultFace = font();
    defaultFace.setPixelSize(16);
    makeLabel(this, "Label5", buildLine(), defaultFace, 188, 137);

    auto* rule = new QFrame(this);
    rule->setObjectName(QStringLiteral("Shape1"));
    rule->setGeometry(188, 164, 195, 1);
    rule->setAutoFillBackground(true);
    QPalette dark = rule->palette();
    dark.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    rule->setPalette(dark);

    makeLabel(this, "Label4", QStringLiteral("Идея: архивисты, закрывающие описи"),
              designedFont(segoe, 16), 188, 169);
    makeLabel(this, "Label3", QStringLiteral("Разработка: команда «Тальвинора»"),
              designedFont(segoe, 16), 188, 190);

    // "ОК" in Cyrillic letters, as the designed caption has it.
    auto* ok = new QPushButton(QStringLiteral("\u041E\u041A"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setGeometry(designedWidth - 8 - 81, designedHeight - 8 - 26, 81, 26);
    ok->setDefault(true);
    ok->setFocus();
    connect(ok, &QPushButton::clicked, this, &Tabout::BitBtn1Click);
}

QString Tabout::buildLine() {
    // Departure: the build's real width instead of a fixed "32 бит".
    return QStringLiteral("%1 бит, %2").arg(buildBits()).arg(buildDate());
}

void Tabout::centreOver(const QWidget& window) {
    // Both rectangles include the frames, so the boxes' centres meet whatever the frames are;
    // the platform window is made first so that the box knows its own frame before it shows.
    winId();
    QRect target(QPoint(0, 0), frameGeometry().size());
    target.moveCenter(window.frameGeometry().center());
    move(target.topLeft());
}

void Tabout::BitBtn1Click() {
    reject();
}

} // namespace talvinor::app
