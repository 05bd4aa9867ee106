#pragma once

#include <QRect>
#include <QWidget>
#include <string>

namespace talvinor::app::test {

// The value of a key of the working file's main section as the file holds it.
inline std::string keyValue(const std::string& file, const std::string& key) {
    const auto at = file.find("\r\n" + key + "=");
    if (at == std::string::npos)
        return "<absent>";
    const auto start = at + 2 + key.size() + 1;
    return file.substr(start, file.find("\r\n", start) - start);
}

// The window's place as the working file keeps it.
inline QRect savedPlace(const std::string& file) {
    return {std::stoi(keyValue(file, "Form1_Left")), std::stoi(keyValue(file, "Form1_Top")),
            std::stoi(keyValue(file, "Form1_Width")), std::stoi(keyValue(file, "Form1_Height"))};
}

// The frame's corner and the window's own size, the way the working file keeps them.
inline QRect placeOf(const QWidget& window) {
    return {window.frameGeometry().topLeft(), window.size()};
}

} // namespace talvinor::app::test
