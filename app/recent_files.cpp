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
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("talvinor"),
                     QStringLiteral("talvinor"))
        .fileName();
}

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
    : QObject(&menu), m_menu(menu), m_before(before), m_files(files), m_chosen(std::move(chosen)) {
    m_separator = new QAction(&menu);
    m_separator->setSeparator(true);
    m_separator->setObjectName(QStringLiteral("recentSeparator"));
    menu.insertAction(before, m_separator);
    update();
}

void RecentFilesMenu::update() {
    for (QAction* item : m_items) {
        m_menu.removeAction(item);
        item->deleteLater();
    }
    m_items.clear();
    const QStringList& files = m_files.files();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const QString file = files[i];
        QString shown = QDir::toNativeSeparators(file);
        shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
        auto* item = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(shown), &m_menu);
        item->setObjectName(QStringLiteral("recentFile%1").arg(i + 1));
        item->setData(file);
        connect(item, &QAction::triggered, this, [this, file] { m_chosen(file); });
        m_menu.insertAction(m_before, item);
        m_items << item;
    }
    m_separator->setVisible(!files.isEmpty());
}

} // namespace talvinor::app
