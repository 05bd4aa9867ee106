#pragma once

#include <QString>

namespace talvinor::app {

// The resource path of one of our pictures by its stem ("emblem").
inline QString iconResource(const QString& stem) {
    return QStringLiteral(":/icons/") + stem + QStringLiteral(".svg");
}

} // namespace talvinor::app
