#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;

namespace talvinor::app {

// The data files opened or saved last, newest first, kept in the user's own settings file
// (never in the working file, whose layout is fixed).
class RecentFiles {
public:
    static constexpr qsizetype maxCount = 5;

    // settingsFile is an INI file; an empty name keeps the list in memory only.
    explicit RecentFiles(QString settingsFile = {});

    // The user's settings file: an INI file in the user's configuration folder, on every
    // platform (no registry values).
    static QString userSettingsFile();

    const QStringList& files() const { return m_files; }
    // Puts the file first (by its full path), drops an older entry of it and what falls
    // beyond the five, and stores the list.
    void add(const QString& file);
    void remove(const QString& file);

private:
    void load();
    void store() const;

    QString m_settingsFile; // empty: not stored
    QStringList m_files;    // full paths, newest first, at most maxCount
};

// The recent files as items of the File menu, numbered 1 to 5, before the given item and
// behind a separator of their own; both are hidden while the list is empty.
class RecentFilesMenu : public QObject {
    Q_OBJECT

public:
    using Chosen = std::function<void(const QString& file)>;

    RecentFilesMenu(QMenu& menu, QAction* before, RecentFiles& files, Chosen chosen);

    // Builds the items anew from the list.
    void update();

private:
    QAction* m_separator;    // in front of the items
    RecentFiles& m_files;    // what the items show
    Chosen m_chosen;         // called with the full path of a chosen item
    QList<QAction*> m_items; // one per place in the list, hidden while unused
};

} // namespace talvinor::app
