#include "app/desktop_opener.h"

// The Windows build takes desktop_opener_win.cpp instead.
#ifndef _WIN32

#include <QDesktopServices>
#include <QString>
#include <QUrl>
#include <system_error>

namespace talvinor::app {

// Departure: the desktop opens the full Unicode path; no cmd.exe, no code page 1251, no shell.
void DesktopOpener::open(const std::filesystem::path& document) noexcept {
    try {
        std::error_code error;
        std::filesystem::path full = std::filesystem::absolute(document, error);
        if (error)
            full = document;
        const auto text = full.u8string();
        const QString name =
            QString::fromUtf8(reinterpret_cast<const char*>(text.data()), qsizetype(text.size()));
        QDesktopServices::openUrl(QUrl::fromLocalFile(name));
    } catch (...) {
        // Opening is a convenience; the document is written whether or not it opens.
    }
}

} // namespace talvinor::app

#endif
