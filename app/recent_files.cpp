#include "app/recent_files.h"

#include "app/console.h"
#include "app/file_error_text.h"
#include "app/settings_file.h"
#include "store/utf8_path.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#ifdef Q_OS_WIN
#include <shlobj.h>
#include <windows.h>
#endif

namespace talvinor::app {
namespace {

QString fullPath(const QString& file) {
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

void printNotice(const QString& line) {
    const QByteArray utf8 = (line + QLatin1Char('\n')).toUtf8();
    writeText(ConsoleStream::errors, std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::filesystem::path pathOf(const QString& file) {
    return store::pathFromUtf8(file.toStdString());
}

#ifdef Q_OS_WIN
// Where Qt's settings class keeps a user's INI files on Windows: the roaming application data.
QString roamingFolder() {
    PWSTR folder = nullptr;
    QString path;
    if (SUCCEEDED(
            SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_DONT_VERIFY, nullptr, &folder)))
        path = QDir::fromNativeSeparators(QString::fromWCharArray(folder));
    CoTaskMemFree(folder);
    return path;
}
#endif

} // namespace

RecentFiles::RecentFiles(QString settingsFile, const store::FileWriter& writer, Notice notice)
    : m_settingsFile(std::move(settingsFile)), m_writer(&writer),
      m_notice(notice ? std::move(notice) : Notice(printNotice)) {
    if (m_settingsFile.isEmpty())
        return;
    if (const auto bytes = read()) {
        for (const std::string& file : recentFilesIn(*bytes)) {
            if (m_files.size() == maxCount)
                break;
            m_files << QString::fromStdString(file);
        }
    }
}

QString RecentFiles::userSettingsFile() {
    // Built by hand: Qt's settings class reads the file as soon as it is made, even for its
    // name, and the file must be checked before anything reads it. "settings.ini", so that it
    // is never taken for a working file "talvinor.ini".
#ifdef Q_OS_WIN
    const QString folder = roamingFolder();
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
#endif
    // No configuration folder known: the list lives in memory only.
    if (folder.isEmpty())
        return {};
    return folder + QStringLiteral("/talvinor/settings.ini");
}

// Departure: the program keeps settings of its own, the recent data files, in the user's INI.
void RecentFiles::add(const QString& file) {
    const QString path = fullPath(file);
    store(path, {});
}

void RecentFiles::remove(const QString& file) {
    const QString path = fullPath(file);
    if (m_files.contains(path))
        store({}, path);
}

std::optional<std::string> RecentFiles::read() {
    if (m_refused)
        return std::nullopt;
    SettingsFileRead found = readSettingsFile(pathOf(m_settingsFile));
    if (found.outcome == SettingsFileRead::Outcome::Refused) {
        // Departure: an unsound settings file is neither read nor written, and said once.
        m_refused = true;
        m_notice(QStringLiteral("talvinor: файл настроек «%1» не прочитан: %2. Список недавних "
                                "файлов в этом запуске не сохраняется, файл не изменяется.")
                     .arg(QDir::toNativeSeparators(m_settingsFile),
                          QString::fromStdString(found.reason)));
        return std::nullopt;
    }
    return std::move(found.bytes);
}

void RecentFiles::store(const QString& first, const QString& removed) {
    // The list as this run knows it: first, then the others without removed, at most five.
    QStringList merged;
    auto take = [&](const QStringList& files) {
        for (const QString& file : files) {
            if (merged.size() == maxCount)
                return;
            if (file != removed && !merged.contains(file))
                merged << file;
        }
    };
    if (!first.isEmpty())
        merged << first;
    // Read again just before the store, so that the entries of another running copy stay.
    const auto bytes = m_settingsFile.isEmpty() ? std::nullopt : read();
    if (bytes) {
        QStringList onDisk;
        for (const std::string& file : recentFilesIn(*bytes))
            onDisk << QString::fromStdString(file);
        take(onDisk);
    }
    take(m_files);
    m_files = merged;
    if (!bytes)
        return;

    std::vector<std::string> files;
    for (const QString& file : m_files)
        files.push_back(file.toStdString());
    const std::string written = withRecentFiles(*bytes, files);
    auto sayFailure = [&](const QString& reason) {
        if (m_failureSaid)
            return;
        m_failureSaid = true;
        m_notice(QStringLiteral("talvinor: список недавних файлов не сохранён: %1").arg(reason));
    };
    // Never a file that the next start would refuse.
    if (written.size() > maxSettingsFileBytes) {
        sayFailure(QStringLiteral("файл настроек «%1» стал бы больше 64 КБ.")
                       .arg(QDir::toNativeSeparators(m_settingsFile)));
        return;
    }
    try {
        const auto target = pathOf(m_settingsFile);
        // The folder of a first store, as Qt's settings class made it.
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        m_writer->write(target, written);
    } catch (const store::WriteError& error) {
        sayFailure(fileErrorText(error));
    }
}

RecentFilesMenu::RecentFilesMenu(QMenu& menu, QAction* before, RecentFiles& files, Chosen chosen)
    : QObject(&menu), m_menu(menu), m_before(before), m_files(files), m_chosen(std::move(chosen)) {
    m_separator = new QAction(&menu);
    m_separator->setSeparator(true);
    m_separator->setObjectName(QStringLiteral("recentSeparator"));
    menu.insertAction(before, m_separator);
    // Made once and shown as the list fills: an item may rebuild the list while it fires.
    for (qsizetype i = 0; i < RecentFiles::maxCount; ++i) {
        auto* item = new QAction(&menu);
        item->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
        connect(item, &QAction::triggered, this,
                [this, item] { m_chosen(item->data().toString()); });
        menu.insertAction(before, item);
        m_items << item;
    }
    update();
}

void RecentFilesMenu::update() {
    const QStringList& files = m_files.files();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QAction* item = m_items[i];
        const bool used = i < files.size();
        item->setVisible(used);
        item->setData(used ? files[i] : QString());
        QString shown = used ? QDir::toNativeSeparators(files[i]) : QString();
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
    }
    m_separator->setVisible(!files.isEmpty());
    // A hidden item is still an item of the menu to a screen reader: only the used places and
    // their separator stand in it.
    m_menu.removeAction(m_separator);
    for (QAction* item : m_items)
        m_menu.removeAction(item);
    if (files.isEmpty())
        return;
    m_menu.insertAction(m_before, m_separator);
    for (qsizetype i = 0; i < files.size() && i < m_items.size(); ++i)
        m_menu.insertAction(m_before, m_items[i]);
}

} // namespace talvinor::app
