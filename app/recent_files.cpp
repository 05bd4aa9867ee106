#include "app/recent_files.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

namespace talvinor::app {
namespace {

const QString listName = QStringLiteral("RecentDataFiles");
const QString fileKey = QStringLiteral("file");

QString fullPath(const QString& file) {
    return QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

} // namespace

RecentFiles::RecentFiles(QString settingsFile) : m_settingsFile(std::move(settingsFile)) {
    load();
}

QString RecentFiles::userSettingsFile() {
    // "settings.ini", so that it is never taken for a working file "talvinor.ini".
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("talvinor"),
                     QStringLiteral("settings"))
        .fileName();
}

// Departure: the program keeps settings of its own, the recent data files, in the user's INI.
void RecentFiles::add(const QString& file) {
    const QString path = fullPath(file);
    m_files.removeAll(path);
    m_files.prepend(path);
    while (m_files.size() > maxCount)
        m_files.removeLast();
    store();
}

void RecentFiles::remove(const QString& file) {
    if (m_files.removeAll(fullPath(file)) > 0)
        store();
}

void RecentFiles::load() {
    if (m_settingsFile.isEmpty())
        return;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    const int count = settings.beginReadArray(listName);
    for (int i = 0; i < count && m_files.size() < maxCount; ++i) {
        settings.setArrayIndex(i);
        const QString path = settings.value(fileKey).toString();
        if (!path.isEmpty() && !m_files.contains(path))
            m_files << path;
    }
    settings.endArray();
}

void RecentFiles::store() const {
    if (m_settingsFile.isEmpty())
        return;
    QSettings settings(m_settingsFile, QSettings::IniFormat);
    settings.remove(listName);
    settings.beginWriteArray(listName, int(m_files.size()));
    for (int i = 0; i < m_files.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(fileKey, m_files[i]);
    }
    settings.endArray();
    settings.sync();
}

RecentFilesMenu::RecentFilesMenu(QMenu& menu, QAction* before, RecentFiles& files, Chosen chosen)
    : QObject(&menu), m_files(files), m_chosen(std::move(chosen)) {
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
}

} // namespace talvinor::app
