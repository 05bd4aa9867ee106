// Draws icons/talvinor.svg at the usual icon sizes and packs the pictures into a Windows
// .ico (PNG-compressed entries, read by Windows Vista and later). The result is committed as
// talvinor.ico; run this again after changing the picture:
//   build/tests/app/talvinor_make_icon resources/icons/talvinor.svg resources/talvinor.ico
// With a .png output and a width it draws one picture of that width instead:
//   build/tests/app/talvinor_make_icon resources/icons/emblem.svg emblem.png 256
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>
#include <cstdio>
#include <vector>

namespace {

void put16(QByteArray& out, quint16 value) {
    const quint16 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 2);
}

void put32(QByteArray& out, quint32 value) {
    const quint32 le = qToLittleEndian(value);
    out.append(reinterpret_cast<const char*>(&le), 4);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s PICTURE.svg OUTPUT.ico | PICTURE.svg OUTPUT.png WIDTH\n",
                     argv[0]);
        return 2;
    }
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    if (argc == 4) {
        QSizeF size = renderer.defaultSize();
        size.scale(QSizeF(QString::fromLocal8Bit(argv[3]).toDouble(), 1e6), Qt::KeepAspectRatio);
        QImage image(size.toSize(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), size));
        painter.end();
        return image.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    std::vector<QByteArray> pictures;
    for (const int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        pictures.push_back(png);
    }

    QByteArray ico;
    put16(ico, 0); // reserved
    put16(ico, 1); // icon
    put16(ico, quint16(pictures.size()));
    quint32 offset = 6 + 16 * quint32(pictures.size());
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const int size = sizes[i];
        ico.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        ico.append(char(size >= 256 ? 0 : size));
        ico.append(char(0)); // no palette
        ico.append(char(0));
        put16(ico, 1);  // planes
        put16(ico, 32); // bits per pixel
        put32(ico, quint32(pictures[i].size()));
        put32(ico, offset);
        offset += quint32(pictures[i].size());
    }
    for (const auto& png : pictures)
        ico.append(png);

    QFile file(QString::fromLocal8Bit(argv[2]));
    if (!file.open(QIODevice::WriteOnly) || file.write(ico) != ico.size()) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
