#pragma once

#include <QString>

namespace talvinor::app {

// The resource path of one of our pictures by its stem ("emblem"): the SVG, or its raster
// render in a build without Qt's SVG module (a Windows build whose Qt lacks it).
inline QString iconResource(const QString& stem) {
#ifdef TALVINOR_RASTER_ICONS
    return QStringLiteral(":/icons/png/") + stem + QStringLiteral(".png");
#else
    return QStringLiteral(":/icons/") + stem + QStringLiteral(".svg");
#endif
}

} // namespace talvinor::app
