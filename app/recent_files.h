#pragma once

#include "store/file_writer.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>

class QAction;
class QMenu;

namespace talvinor::app {

// The data files opened or saved last, newest first, kept in the user's own settings file
// (never in the working file, whose layout is fixed).
//
// The file is read only when it is sound (see readSettingsFile): one that is not (a FIFO, a
// device, a folder, a file beyond 64 KB, someone else's link) leaves the list empty, is said
// once in a notice, and is never written in this run. Each store reads the file again and
// keeps what another running copy put there.
class RecentFiles {
public:
    static constexpr qsizetype maxCount = 5;
    // One line for the user about the settings file; standard error unless told.
    using Notice = std::function<void(const QString& line)>;

    // settingsFile is an INI file; an empty name keeps the list in memory only. The file is
    // written through writer.
    explicit RecentFiles(QString settingsFile = {},
                         const store::FileWriter& writer = store::systemFileWriter(),
                         Notice notice = {});

    // The user's settings file: an INI file in the user's configuration folder, on every
    // platform (no registry values).
    static QString userSettingsFile();

    const QStringList& files() const { return m_files; }
    // Puts the file first (by its full path), drops an older entry of it and what falls
    // beyond the five, and stores the list.
    void add(const QString& file);
    void remove(const QString& file);

    // Whether the settings file was found unsound in this run; it is then never written.
    bool refused() const { return m_refused; }

private:
    // The settings file's bytes now (none for a missing file); nothing when it is refused.
    std::optional<std::string> read();
    // Reads the file again and stores first, the list on disk, then this list, without removed.
    void store(const QString& first, const QString& removed);

    QString m_settingsFile;            // empty: not stored
    const store::FileWriter* m_writer; // writes the settings file
    Notice m_notice;                   // tells the user about the settings file
    bool m_refused = false;            // the file was unsound: neither read nor written again
    bool m_failureSaid = false;        // a failed store was told already
    QStringList m_files;               // full paths, newest first, at most maxCount
};

// The recent files as items of the File menu, numbered 1 to 5, before the given item and
// behind a separator of their own; an unused place, and the separator while the list is
// empty, are hidden and out of the menu.
class RecentFilesMenu : public QObject {
    Q_OBJECT

public:
    using Chosen = std::function<void(const QString& file)>;

    RecentFilesMenu(QMenu& menu, QAction* before, RecentFiles& files, Chosen chosen);

    // Builds the items anew from the list.
    void update();

private:
    QMenu& m_menu;           // holds the used items
    QAction* m_before;       // the menu's item that the recent items stand above
    QAction* m_separator;    // in front of the items
    RecentFiles& m_files;    // what the items show
    Chosen m_chosen;         // called with the full path of a chosen item
    QList<QAction*> m_items; // one per place in the list, hidden while unused
};

} // namespace talvinor::app
