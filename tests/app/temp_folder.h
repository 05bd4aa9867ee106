#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <filesystem>

namespace talvinor::app::test {

// A fresh folder that is the process's current folder while the object lives. The window
// reads and writes "talvinor.ini", the reports and the data files in the current folder, and
// the test programs run side by side, so every test case gets one of its own.
class TemporaryCurrentFolder {
public:
    TemporaryCurrentFolder() : m_previous(QDir::currentPath()) {
        if (!m_folder.isValid() || !QDir::setCurrent(m_folder.path()))
            qFatal("cannot make a temporary current folder");
    }
    ~TemporaryCurrentFolder() { QDir::setCurrent(m_previous); }
    TemporaryCurrentFolder(const TemporaryCurrentFolder&) = delete;
    TemporaryCurrentFolder& operator=(const TemporaryCurrentFolder&) = delete;

    // The folder as the process sees it, so paths compare with what the program builds.
    std::filesystem::path path() const { return std::filesystem::current_path(); }

private:
    QString m_previous;
    QTemporaryDir m_folder; // removed after the current folder has been put back
};

} // namespace talvinor::app::test
