// The user's settings file, which keeps the recent data files: read only when it is sound,
// never written when it is not, kept in the layout of the earlier versions, and shared by
// copies of the program that run at the same time.
#include "app/application.h"
#include "app/main_window.h"
#include "app/recent_files.h"
#include "app/settings_file.h"
#include "support/child_process.h"
#include "support/failing_file_writer.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The user who runs the program in the tests run as root, and the colleague who planted a link.
constexpr unsigned victim = 54321;
constexpr unsigned colleague = 54322;

bool runningAsRoot() {
    return ::geteuid() == 0;
}

// The list as the earlier versions wrote it, with Qt's settings class.
void writeWithQt(const QString& file, const QStringList& entries) {
    QSettings settings(file, QSettings::IniFormat);
    settings.beginWriteArray(QStringLiteral("RecentDataFiles"), int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        settings.setArrayIndex(i);
        settings.setValue(QStringLiteral("file"), entries[i]);
    }
    settings.endArray();
    settings.sync();
}

// The list as the earlier versions read it.
QStringList readWithQt(const QString& file) {
    QSettings settings(file, QSettings::IniFormat);
    QStringList entries;
    const int count = settings.beginReadArray(QStringLiteral("RecentDataFiles"));
    for (int i = 0; i < count; ++i) {
        settings.setArrayIndex(i);
        entries << settings.value(QStringLiteral("file")).toString();
    }
    settings.endArray();
    return entries;
}

// A settings file of the earlier layout with two entries, made exactly `size` bytes long by a
// comment before them, which a store keeps.
std::string listOfSize(std::size_t size) {
    const std::string list =
        "[RecentDataFiles]\n1\\file=/old/1.data\n2\\file=/old/2.data\nsize=2\n";
    std::string bytes = ";";
    bytes.append(size - list.size() - 2, 'x');
    bytes += '\n';
    return bytes + list;
}

// What a file is now, to show that nothing wrote it: its type, and for a regular file its
// bytes and modification time; for a link where it points and what it points to.
struct FileState {
    fs::file_type type = fs::file_type::none;
    std::string bytes;
    fs::file_time_type modified;
    std::string linkTarget;
    dev_t device = 0;

    static FileState of(const fs::path& file) {
        FileState state;
        std::error_code ec;
        state.type = fs::symlink_status(file, ec).type();
        if (state.type == fs::file_type::symlink) {
            state.linkTarget = fs::read_symlink(file, ec).string();
            const auto target = fs::path(state.linkTarget);
            const FileState pointed = of(target);
            state.bytes = pointed.bytes;
            state.modified = pointed.modified;
            state.device = pointed.device;
            state.bytes += "|" + std::to_string(int(pointed.type));
        } else if (state.type == fs::file_type::regular) {
            state.bytes = readFile(file);
            state.modified = fs::last_write_time(file, ec);
        }
        struct stat info{};
        if (::stat(file.c_str(), &info) == 0)
            state.device = info.st_rdev;
        return state;
    }
    bool operator==(const FileState&) const = default;
};

int countOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Runs the action in a child process (as the victim when the tests run as root, so that even
// a broken program cannot replace a device of this machine) with its standard error going to
// errors. A child that hangs is ended after 20 seconds; returns its exit code, 127 when it
// ended by a signal.
int runInChild(const std::function<int()>& action, const fs::path& errors) {
    // Opened here: the child may be a user who cannot create files in the test's folder.
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return 125;
    auto child = [&]() -> int {
        if (::dup2(fd, STDERR_FILENO) < 0)
            return 125;
        ::alarm(20);
#if !defined(__SANITIZE_ADDRESS__)
        // A program that reads a device to its end would take all memory first.
        const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
        ::setrlimit(RLIMIT_AS, &memory);
#endif
        return action();
    };
    int result = 127;
    if (runningAsRoot()) {
        result = talvinor::test::runAs(victim, std::move(child));
    } else if (const pid_t pid = ::fork(); pid == 0) {
        ::_exit(child());
    } else if (pid > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        result = WIFEXITED(status) ? WEXITSTATUS(status) : 127;
    }
    ::close(fd);
    return result;
}

} // namespace

class SettingsFileTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_root;
    QString m_previousFolder;
    fs::path m_work;        // the program's working folder, the current folder
    fs::path m_settings;    // the user's settings file
    QString m_settingsName; // the same as the program names it
    fs::path m_errors;      // standard error of a child

    // Gives the victim a folder of its own when the tests run as root.
    void ownedByTheUser(const fs::path& file) {
        if (runningAsRoot() && ::lchown(file.c_str(), victim, victim) != 0)
            QFAIL("cannot hand a file to the test user");
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        m_root = std::make_unique<QTemporaryDir>(testFolderTemplate());
        QVERIFY(m_root->isValid());
        const fs::path root = fs::canonical(m_root->path().toStdString());
        fs::permissions(root,
                        fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        m_work = root / "work";
        fs::create_directories(m_work / "DATA");
        fs::create_directories(root / "config" / "talvinor");
        for (const auto& folder :
             {m_work, m_work / "DATA", root / "config", root / "config" / "talvinor"})
            ownedByTheUser(folder);
        writeFile((m_work / "DATA" / "1.data").string(), "[TApplication.Form1]\r\nfond_Text=1\r\n");
        writeFile((m_work / "DATA" / "2.data").string(), "[TApplication.Form1]\r\nfond_Text=2\r\n");
        m_settings = root / "config" / "talvinor" / "settings.ini";
        m_settingsName = QString::fromStdString(m_settings.string());
        m_errors = root / "errors.txt";
        m_previousFolder = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(m_work.string())));
    }

    void cleanup() {
        QDir::setCurrent(m_previousFolder);
        m_root.reset();
    }

    void anUnsoundSettingsFileIsIgnoredAndNeverWritten_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a FIFO") << "fifo";
        QTest::newRow("65,537 bytes") << "large";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("a link to /dev/zero") << "zero";
        QTest::newRow("a colleague's link to a file of the user's") << "foreign";
    }

    // The window starts with no recent files, says once why, and an Open that would add an
    // entry leaves the file, the link and what it points to as they were.
    void anUnsoundSettingsFileIsIgnoredAndNeverWritten() {
        QFETCH(QString, kind);
        fs::path watched = m_settings;
        if (kind == "fifo") {
            QCOMPARE(::mkfifo(m_settings.c_str(), 0666), 0);
        } else if (kind == "large") {
            writeFile(m_settings.string(), listOfSize(maxSettingsFileBytes + 1));
        } else if (kind == "folder") {
            fs::create_directory(m_settings);
        } else if (kind == "zero") {
            fs::create_symlink("/dev/zero", m_settings);
        } else {
            if (!runningAsRoot())
                QSKIP("a link of another user needs root to make");
            // The user's own file elsewhere, which a write through the link would replace.
            const fs::path own = m_work / "bashrc";
            writeFile(own.string(), "[RecentDataFiles]\n1\\file=/own.data\nsize=1\n");
            ownedByTheUser(own);
            fs::create_symlink(own, m_settings);
            QCOMPARE(::lchown(m_settings.c_str(), colleague, colleague), 0);
            watched = own;
        }
        ownedByTheUser(m_settings);
        if (kind == "foreign")
            QCOMPARE(::lchown(m_settings.c_str(), colleague, colleague), 0);
        const FileState before = FileState::of(m_settings);
        const FileState targetBefore = FileState::of(watched);
        const FileState zeroBefore = FileState::of("/dev/zero");

        const QString settingsName = m_settingsName;
        const int status = runInChild(
            [settingsName]() -> int {
                RecentFiles recent(settingsName);
                if (!recent.files().isEmpty())
                    return 3;
                RecordingMessages messages;
                RecordingFileDialogs dialogs;
                RecordingOpener opener;
                CountingAutomation automation{opener};
                TForm1 window(WindowSeams{messages, dialogs, opener, automation,
                                          store::systemFileWriter(), [] { return 2031; }, [] {},
                                          &recent});
                window.show();
                dialogs.openAnswer = QStringLiteral("DATA/2.data");
                window.findChild<QAction*>(QStringLiteral("MenuItem6"))->trigger();
                recent.add(QStringLiteral("DATA/1.data"));
                return messages.errorReports.isEmpty() ? 0 : 4;
            },
            m_errors);
        const std::string errors = readFile(m_errors.string());
        QVERIFY2(status == 0,
                 ("child ended with " + std::to_string(status) + "\n" + errors).c_str());
        QVERIFY(FileState::of(m_settings) == before);
        QVERIFY(FileState::of(watched) == targetBefore);
        QVERIFY(FileState::of("/dev/zero") == zeroBefore);
        // Once, naming the file, in Russian.
        QVERIFY2(countOf(errors, m_settings.string()) == 1, errors.c_str());
        QVERIFY2(countOf(errors, "\n") == 1, errors.c_str());
        QVERIFY2(errors.find("файл настроек") != std::string::npos, errors.c_str());
    }

    void aFileAtTheBoundIsRead() {
        writeFile(m_settings.string(), listOfSize(maxSettingsFileBytes));
        QCOMPARE(fs::file_size(m_settings), maxSettingsFileBytes);
        QStringList notices;
        RecentFiles recent(m_settingsName, store::systemFileWriter(),
                           [&](const QString& line) { notices << line; });
        QCOMPARE(recent.files(), QStringList({"/old/1.data", "/old/2.data"}));
        QVERIFY(notices.isEmpty());
        QVERIFY(!recent.refused());
    }

    void whatTheFileCheckFinds_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");
        using O = SettingsFileRead::Outcome;
        QTest::newRow("no file") << "none" << int(O::Missing) << "";
        QTest::newRow("the user's link to no file") << "dangling" << int(O::Missing) << "";
        QTest::newRow("an empty file") << "empty" << int(O::Read) << "";
        QTest::newRow("65,536 bytes") << "bound" << int(O::Read) << "";
        QTest::newRow("65,537 bytes") << "large" << int(O::Refused) << "больше 64 КБ (65537 байт)";
        QTest::newRow("the user's link to 65,537 bytes")
            << "linkToLarge" << int(O::Refused) << "больше 64 КБ";
        QTest::newRow("a FIFO") << "fifo" << int(O::Refused) << "именованный канал (FIFO)";
        QTest::newRow("a folder") << "folder" << int(O::Refused) << "папка";
        QTest::newRow("a link to /dev/null") << "null" << int(O::Refused) << "устройство";
        QTest::newRow("a link in a loop") << "loop" << int(O::Refused) << "замкнута";
        QTest::newRow("a colleague's link") << "foreign" << int(O::Refused) << "(uid 54322)";
        QTest::newRow("the user's link to a colleague's link")
            << "foreignOnTheWay" << int(O::Refused) << "через ссылку";
    }

    void whatTheFileCheckFinds() {
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        QFETCH(QString, reason);
        const fs::path other = m_work / "other.ini";
        std::string content;
        if (kind == "dangling") {
            fs::create_symlink(m_work / "nowhere.ini", m_settings);
        } else if (kind == "empty") {
            writeFile(m_settings.string(), "");
        } else if (kind == "bound") {
            content = listOfSize(maxSettingsFileBytes);
            writeFile(m_settings.string(), content);
        } else if (kind == "large") {
            writeFile(m_settings.string(), listOfSize(maxSettingsFileBytes + 1));
        } else if (kind == "linkToLarge") {
            writeFile(other.string(), listOfSize(maxSettingsFileBytes + 1));
            fs::create_symlink(other, m_settings);
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(m_settings.c_str(), 0666), 0);
        } else if (kind == "folder") {
            fs::create_directory(m_settings);
        } else if (kind == "null") {
            fs::create_symlink("/dev/null", m_settings);
        } else if (kind == "loop") {
            fs::create_symlink(m_settings, m_settings);
        } else if (kind == "foreign" || kind == "foreignOnTheWay") {
            if (!runningAsRoot())
                QSKIP("a link of another user needs root to make");
            writeFile(other.string(), "[RecentDataFiles]\n1\\file=/x.data\nsize=1\n");
            const fs::path foreign = kind == "foreign" ? m_settings : m_work / "planted.ini";
            fs::create_symlink(other, foreign);
            QCOMPARE(::lchown(foreign.c_str(), colleague, colleague), 0);
            if (foreign != m_settings)
                fs::create_symlink(foreign, m_settings);
        }
        const SettingsFileRead found = readSettingsFile(m_settings);
        QCOMPARE(int(found.outcome), outcome);
        QCOMPARE(found.bytes, content);
        const QString given = QString::fromStdString(found.reason);
        QVERIFY2(reason.isEmpty() ? given.isEmpty() : given.contains(reason), qPrintable(given));
    }

    // Two copies of the program run at once: each adds an entry, and neither loses the
    // other's.
    void runningCopiesKeepEachOthersEntries() {
        RecentFiles first(m_settingsName);
        RecentFiles second(m_settingsName);
        first.add(QStringLiteral("DATA/1.data"));
        second.add(QStringLiteral("DATA/2.data"));
        const QString one = QDir::current().absoluteFilePath(QStringLiteral("DATA/1.data"));
        const QString two = QDir::current().absoluteFilePath(QStringLiteral("DATA/2.data"));
        QCOMPARE(RecentFiles(m_settingsName).files(), QStringList({two, one}));
        // The first copy's next entry comes first, and keeps the second's.
        first.add(QStringLiteral("DATA/3.data"));
        const QString three = QDir::current().absoluteFilePath(QStringLiteral("DATA/3.data"));
        QCOMPARE(RecentFiles(m_settingsName).files(), QStringList({three, two, one}));
        QCOMPARE(first.files(), QStringList({three, two, one}));
        // Still at most five, newest first.
        for (const char* name : {"4", "5", "6"})
            second.add(QStringLiteral("DATA/%1.data").arg(QLatin1String(name)));
        QCOMPARE(RecentFiles(m_settingsName).files().size(), RecentFiles::maxCount);
        QCOMPARE(RecentFiles(m_settingsName).files().first(),
                 QDir::current().absoluteFilePath(QStringLiteral("DATA/6.data")));
    }

    void theEarlierLayoutIsKeptBothWays_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "/archive/опись 1.data";
        QTest::newRow("a comma") << "/archive/фонд 12, опись 3.data";
        QTest::newRow("a semicolon and an equals sign") << "/archive/a;b=c.data";
        QTest::newRow("quotation marks and backslashes") << "/archive/\"a\"\\b'c'.data";
        QTest::newRow("a space at the end") << "/archive/a.data ";
        QTest::newRow("a tab and a line break") << "/archive/a\tb\nc.data";
        QTest::newRow("a control character before a digit") << QString::fromUtf8("/archive/a\x01"
                                                                                 "1b.data");
        QTest::newRow("an at sign") << "/@archive/@.data";
        QTest::newRow("beyond the basic plane")
            << QString::fromUtf8("/archive/\xF0\x9F\x93\x9C.data");
    }

    // What this version writes, the earlier version reads, and the other way round.
    void theEarlierLayoutIsKeptBothWays() {
        QFETCH(QString, path);
        RecentFiles(m_settingsName).add(path);
        QCOMPARE(readWithQt(m_settingsName), QStringList({path}));
        fs::remove(m_settings);
        writeWithQt(m_settingsName, {path, QStringLiteral("/second.data")});
        QCOMPARE(RecentFiles(m_settingsName).files(), QStringList({path, "/second.data"}));
    }

    void valuesAreReadAsTheEarlierVersionReadThem_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected"); // "-" for no entry
        QTest::newRow("plain") << "/a.data"
                               << "/a.data";
        QTest::newRow("quoted") << "\"/a, b.data\""
                                << "/a, b.data";
        QTest::newRow("a list") << "/a.data, /b.data"
                                << "-";
        QTest::newRow("a comment") << "/a.data ; was b"
                                   << "/a.data";
        QTest::newRow("hex escapes") << "/x\\x41\\x42"
                                     << "/xAB";
        QTest::newRow("an octal escape") << "/x\\101"
                                         << "/xA";
        QTest::newRow("a doubled at sign") << "@@a"
                                           << "@a";
        QTest::newRow("a typed value") << "@Invalid()"
                                       << "-";
        QTest::newRow("an unknown escape") << "/a\\qb"
                                           << "/ab";
    }

    void valuesAreReadAsTheEarlierVersionReadThem() {
        QFETCH(QString, written);
        QFETCH(QString, expected);
        writeFile(m_settings.string(),
                  "[RecentDataFiles]\n1\\file=" + written.toStdString() + "\nsize=1\n");
        const QStringList earlier = readWithQt(m_settingsName);
        QCOMPARE(earlier.size(), 1);
        QCOMPARE(earlier[0], expected == "-" ? QString() : expected);
        const QStringList read = RecentFiles(m_settingsName).files();
        QCOMPARE(read, expected == "-" ? QStringList() : QStringList({expected}));
    }

    void otherLinesOfTheFileStay() {
        writeFile(m_settings.string(),
                  "; notes of the user\n[General]\nkey=1\n\n[RecentDataFiles]\n"
                  "1\\file=/old.data\nsize=1\n\n[Later]\nfuture=yes\n");
        RecentFiles(m_settingsName).add(QStringLiteral("/new.data"));
        const std::string bytes = readFile(m_settings.string());
        QVERIFY2(bytes.find("; notes of the user") != std::string::npos, bytes.c_str());
        QSettings settings(m_settingsName, QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("key")).toString(), QStringLiteral("1"));
        QCOMPARE(settings.value(QStringLiteral("Later/future")).toString(), QStringLiteral("yes"));
        QCOMPARE(readWithQt(m_settingsName), QStringList({"/new.data", "/old.data"}));
    }

    // A store that the next start would refuse, or that fails, leaves the file as it was and
    // is said once; the list of this run goes on.
    void aStoreThatCannotBeMadeIsSaidOnce_data() {
        QTest::addColumn<bool>("failingDisk");
        QTest::newRow("beyond 64 KB") << false;
        QTest::newRow("a failing disk") << true;
    }

    void aStoreThatCannotBeMadeIsSaidOnce() {
        QFETCH(bool, failingDisk);
        const std::string content = listOfSize(failingDisk ? 200 : maxSettingsFileBytes - 10);
        writeFile(m_settings.string(), content);
        talvinor::test::FailingFileWriter writer(
            failingDisk ? talvinor::test::FailingFileWriter::at(store::WriteStep::Rename)
                        : talvinor::test::FailingFileWriter::Rule());
        QStringList notices;
        RecentFiles recent(m_settingsName, writer, [&](const QString& line) { notices << line; });
        recent.add(QStringLiteral("/new/1.data"));
        recent.add(QStringLiteral("/new/2.data"));
        QCOMPARE(readFile(m_settings.string()), content);
        QCOMPARE(notices.size(), 1);
        QVERIFY2(notices[0].contains(QDir::toNativeSeparators(m_settingsName)),
                 qPrintable(notices[0]));
        // The new entry, the entries on disk, then the others of this run.
        QCOMPARE(recent.files(),
                 QStringList({"/new/2.data", "/old/1.data", "/old/2.data", "/new/1.data"}));
    }

    void aFirstStoreMakesTheFileAndItsFolder() {
        const fs::path fresh = m_work / "new-config" / "talvinor" / "settings.ini";
        const QString name = QString::fromStdString(fresh.string());
        QStringList notices;
        RecentFiles recent(name, store::systemFileWriter(),
                           [&](const QString& line) { notices << line; });
        QVERIFY(recent.files().isEmpty());
        recent.add(QStringLiteral("/archive/1.data"));
        QCOMPARE(readWithQt(name), QStringList({"/archive/1.data"}));
        QVERIFY(notices.isEmpty());
        QVERIFY(!recent.refused());
    }

    void theSettingsFileIsNamedWithoutReadingIt() {
        // The name is found without opening the file: a FIFO there does not block.
        const fs::path config = m_work / "config";
        fs::create_directories(config / "talvinor");
        QCOMPARE(::mkfifo((config / "talvinor" / "settings.ini").c_str(), 0666), 0);
        const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
        const fs::path errors = m_errors;
        const int status = runInChild(
            [] {
                return RecentFiles::userSettingsFile().endsWith(
                           QStringLiteral("/config/talvinor/settings.ini"))
                           ? 0
                           : 3;
            },
            errors);
        if (previous.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", previous);
        QCOMPARE(status, 0);
    }
};

QTEST_MAIN(SettingsFileTest)
#include "settings_file_test.moc"
