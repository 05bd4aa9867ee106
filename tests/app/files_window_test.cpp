// Files where users expect them: the recent data files of the File menu, a data file dropped
// on the window, and the program's own file errors in Russian.
#include "app/application.h"
#include "app/file_error_text.h"
#include "app/list_field.h"
#include "app/main_window.h"
#include "app/recent_files.h"
#include "store/utf8_path.h"
#include "support/failing_file_writer.h"
#include "support/sample_working_file.h"
#include "support/temp_dir.h"
#include "support/window_rig.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDropEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QUrl>
#include <cstdint>
#include <filesystem>
#include <memory>

namespace {

using talvinor::app::test::dropFiles;
using talvinor::app::test::full;

// A data file whose fund tells it apart from the others.
std::string dataFileWithFund(int fund) {
    return "[TApplication.Form1]\r\nfond_Text=" + std::to_string(fund) + "\r\n";
}

QString fullNative(const char* relative) {
    return QDir::toNativeSeparators(full(QString::fromUtf8(relative)));
}

} // namespace

class FilesWindowTest : public talvinor::app::test::WindowRig {
    Q_OBJECT

public:
    FilesWindowTest() : WindowRig(Files::Failing) {}

private:
    QString m_settingsFile;
    std::unique_ptr<RecentFiles> m_recent;

    void makeWindow() { newWindow(countedEnd(), m_recent.get()); }
    QString fond() const { return child<QLineEdit>("fond")->text(); }
    // The recent items of the File menu as the user sees them, top down.
    QStringList recentItems() const {
        QStringList items;
        for (QAction* action : child<QMenu>("MenuItem1")->actions()) {
            if (action->objectName().startsWith(QLatin1String("recentFile")) && action->isVisible())
                items << action->text();
        }
        return items;
    }
    void openThroughTheDialog(const char* file) {
        m_dialogs.openAnswer = QString::fromUtf8(file);
        child<QAction>("MenuItem6")->trigger();
    }

private slots:
    void initTestCase() { setUpApplication(*qApp); }

    void init() {
        beginCase();
        // The user's settings live outside the folder the program works in.
        m_settingsFile = QDir::current().absoluteFilePath(QStringLiteral("../") +
                                                          QDir::current().dirName() + ".conf");
        QFile::remove(m_settingsFile);
        m_recent = std::make_unique<RecentFiles>(m_settingsFile);
        fs::create_directory("DATA");
        for (int fund = 1; fund <= 7; ++fund)
            writeFile("DATA/" + std::to_string(fund) + ".data", dataFileWithFund(fund));
    }

    void cleanup() {
        m_window.reset();
        m_recent.reset();
        QFile::remove(m_settingsFile);
        endCase();
    }

    void theLastFiveOpenedOrSavedAreKeptNewestFirst() {
        makeWindow();
        QVERIFY(recentItems().isEmpty());
        QVERIFY(!child<QAction>("recentSeparator")->isVisible());
        for (const char* file : {"DATA/1.data", "DATA/2.data", "DATA/3.data", "DATA/4.data"})
            openThroughTheDialog(file);
        m_dialogs.saveAnswer = QStringLiteral("DATA/сохранённый");
        child<QAction>("MenuItem7")->trigger();
        openThroughTheDialog("DATA/5.data");
        // Opened again: it moves up, and is not listed twice.
        openThroughTheDialog("DATA/3.data");
        // Nothing opened or saved: a cancelled dialog, a missing file.
        m_dialogs.openAnswer.reset();
        child<QAction>("MenuItem6")->trigger();
        openThroughTheDialog("DATA/нет такого.data");

        const QStringList expected = {
            "&1 " + fullNative("DATA/3.data"), "&2 " + fullNative("DATA/5.data"),
            "&3 " + fullNative("DATA/сохранённый.data"), "&4 " + fullNative("DATA/4.data"),
            "&5 " + fullNative("DATA/2.data")};
        QCOMPARE(recentItems(), expected);
        QVERIFY(child<QAction>("recentSeparator")->isVisible());
        // They stand above the separator before «Выход».
        const auto actions = child<QMenu>("MenuItem1")->actions();
        QCOMPARE(actions.indexOf(child<QAction>("recentFile5")) + 1,
                 actions.indexOf(child<QAction>("MenuItem8")));

        // Kept in the user's settings, read back by the next run; never in the working file.
        RecentFiles nextRun(m_settingsFile);
        QCOMPARE(nextRun.files(), QStringList({full("DATA/3.data"), full("DATA/5.data"),
                                               full("DATA/сохранённый.data"), full("DATA/4.data"),
                                               full("DATA/2.data")}));
        const std::string working = readFile("talvinor.ini");
        QVERIFY(working.find("data") == std::string::npos);
        QVERIFY(working.find("Recent") == std::string::npos);
    }

    // Random bytes named like a data file: refused with a word, and nothing changes, the recent
    // list included.
    void openRefusesAFileWithoutInventoryData() {
        std::string noise(3000, '\0');
        std::uint32_t state = 3;
        for (char& byte : noise) {
            state = state * 1664525u + 1013904223u;
            byte = char(state >> 24);
        }
        writeFile(u8"DATA/мусор.data", noise);
        writeFile("talvinor.ini", dataFileWithFund(9));
        makeWindow();
        child<ListField>("passlist")->setLines({"4 5"});
        openThroughTheDialog("DATA/мусор.data");
        QCOMPARE(m_messages.informations,
                 QStringList({QStringLiteral(
                     "Файл «DATA/мусор.data» не открыт: в нём нет данных описи.")}));
        QVERIFY(m_messages.questions.isEmpty());
        QCOMPARE(fond(), QStringLiteral("9"));
        QCOMPARE(m_window->form().inputs().passlist, std::vector<std::string>{"4 5"});
        QCOMPARE(readFile("talvinor.ini"), dataFileWithFund(9));
        QVERIFY(recentItems().isEmpty());
        QVERIFY(RecentFiles(m_settingsFile).files().isEmpty());
    }

    // Save as wrote «Фонд пять.data» for «Фонд пять»; Open finds it by the same name.
    void openFindsANameTypedWithoutItsExtension() {
        makeWindow();
        m_dialogs.saveAnswer = full(QStringLiteral("DATA/Фонд пять"));
        child<QLineEdit>("fond")->setText(QStringLiteral("5"));
        child<QAction>("MenuItem7")->trigger();
        QVERIFY(fs::is_regular_file(u8"DATA/Фонд пять.data"));
        child<QLineEdit>("fond")->setText(QStringLiteral("0"));
        child<QAction>("MenuItem11")->trigger();

        openThroughTheDialog(qPrintable(full(QStringLiteral("DATA/Фонд пять"))));
        QCOMPARE(fond(), QStringLiteral("5"));
        QVERIFY(m_messages.informations.isEmpty());
        QCOMPARE(recentItems().first(), "&1 " + fullNative("DATA/Фонд пять.data"));

        // Neither name: a box, and the edits stay.
        child<QLineEdit>("fond")->setText(QStringLiteral("55"));
        const std::string working = readFile("talvinor.ini");
        openThroughTheDialog("DATA/Фонд шесть");
        QCOMPARE(m_messages.informations,
                 QStringList({QStringLiteral("Файл «DATA/Фонд шесть» не найден.")}));
        QCOMPARE(fond(), QStringLiteral("55"));
        QCOMPARE(readFile("talvinor.ini"), working);
        QCOMPARE(recentItems().size(), 1);
    }

    void openAsksBeforeItReplacesChangedInputs_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("the dialog") << "dialog";
        QTest::newRow("a recent file") << "recent";
        QTest::newRow("a drop") << "drop";
    }

    void openAsksBeforeItReplacesChangedInputs() {
        QFETCH(QString, how);
        makeWindow();
        openThroughTheDialog("DATA/2.data");
        openThroughTheDialog("DATA/1.data");
        QVERIFY(m_messages.questions.isEmpty()); // nothing typed since each was opened
        const QString question = QStringLiteral(
            "Открыть другой файл? Изменения в полях описи, не сохранённые в файле, будут "
            "потеряны.");
        auto open = [&] {
            if (how == QLatin1String("dialog"))
                openThroughTheDialog("DATA/2.data");
            else if (how == QLatin1String("recent"))
                child<QAction>("recentFile2")->trigger();
            else
                QVERIFY(dropFiles(m_window.get(), {QStringLiteral("DATA/2.data")}));
        };

        child<QLineEdit>("prefix")->setText(QStringLiteral("Р-1"));
        m_messages.questionAnswer = false;
        open();
        QCOMPARE(m_messages.questions, QStringList({question}));
        QCOMPARE(fond(), QStringLiteral("1"));
        QCOMPARE(child<QLineEdit>("prefix")->text(), QStringLiteral("Р-1"));
        QCOMPARE(readFile("talvinor.ini"), dataFileWithFund(1));
        QCOMPARE(recentItems().first(), "&1 " + fullNative("DATA/1.data"));

        m_messages.questionAnswer = true;
        open();
        QCOMPARE(m_messages.questions, QStringList({question, question}));
        QCOMPARE(fond(), QStringLiteral("2"));
        QCOMPARE(recentItems().first(), "&1 " + fullNative("DATA/2.data"));
    }

    void aHandEditedListIsReadAsFarAsItMakesSense() {
        {
            QSettings settings(m_settingsFile, QSettings::IniFormat);
            settings.beginWriteArray(QStringLiteral("RecentDataFiles"));
            const QStringList stored = {"/a.data", "",        "/b.data", "/a.data",
                                        "/c.data", "/d.data", "/e.data", "/f.data"};
            for (int i = 0; i < stored.size(); ++i) {
                settings.setArrayIndex(i);
                settings.setValue(QStringLiteral("file"), stored[i]);
            }
            settings.endArray();
        }
        // Empty and repeated entries are skipped, and no more than five are kept.
        QCOMPARE(RecentFiles(m_settingsFile).files(),
                 QStringList({"/a.data", "/b.data", "/c.data", "/d.data", "/e.data"}));
        // A list without a settings file lives in memory only.
        RecentFiles inMemory;
        inMemory.add(QStringLiteral("DATA/1.data"));
        QCOMPARE(inMemory.files(), QStringList({full("DATA/1.data")}));
    }

    void theSettingsAreAnIniFileOfTheUsersOwn() {
        const QString file = RecentFiles::userSettingsFile();
        QVERIFY2(file.endsWith(QStringLiteral("/talvinor/settings.ini")), qPrintable(file));
#ifndef Q_OS_WIN
        QVERIFY(file.startsWith(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)));
#endif
    }

    void aRecentFileOpensAsOpenDoes() {
        makeWindow();
        openThroughTheDialog("DATA/6.data");
        openThroughTheDialog("DATA/2.data");
        QCOMPARE(fond(), QStringLiteral("2"));
        child<QAction>("recentFile2")->trigger();
        QCOMPARE(fond(), QStringLiteral("6"));
        QCOMPARE(readFile("talvinor.ini"), dataFileWithFund(6));
        QCOMPARE(recentItems().first(), "&1 " + fullNative("DATA/6.data"));
        QVERIFY(m_messages.informations.isEmpty());
    }

    void aMissingRecentFileIsRemovedWithAMessage() {
        makeWindow();
        openThroughTheDialog("DATA/6.data");
        openThroughTheDialog("DATA/2.data");
        fs::remove("DATA/6.data");
        const std::string working = readFile("talvinor.ini");
        child<QAction>("recentFile2")->trigger();
        QCOMPARE(m_messages.informations.size(), 1);
        QVERIFY2(m_messages.informations[0].contains(fullNative("DATA/6.data")),
                 qPrintable(m_messages.informations[0]));
        QCOMPARE(recentItems(), QStringList({"&1 " + fullNative("DATA/2.data")}));
        QCOMPARE(RecentFiles(m_settingsFile).files(), QStringList({full("DATA/2.data")}));
        // Nothing else happens: the window and the working file stay as they were.
        QCOMPARE(fond(), QStringLiteral("2"));
        QCOMPARE(readFile("talvinor.ini"), working);
    }

    void aDroppedDataFileOpensAsOpenDoes_data() {
        QTest::addColumn<QString>("target");
        QTest::newRow("the window") << "TForm1";
        QTest::newRow("an edit") << "prefix";
        QTest::newRow("a list") << "obnlist";
    }

    void aDroppedDataFileOpensAsOpenDoes() {
        QFETCH(QString, target);
        makeWindow();
        QWidget* widget = target == QLatin1String("TForm1") ? m_window.get()
                                                            : m_window->findChild<QWidget*>(target);
        // A text field takes drops on its viewport where it has one.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(widget))
            widget = area->viewport();
        QVERIFY(dropFiles(widget, {QStringLiteral("DATA/4.data")}));
        QCOMPARE(fond(), QStringLiteral("4"));
        QCOMPARE(readFile("talvinor.ini"), dataFileWithFund(4));
        QVERIFY(child<QLineEdit>("prefix")->text().isEmpty());
        QVERIFY(m_window->form().inputs().obnlist.empty());
        QCOMPARE(recentItems(), QStringList({"&1 " + fullNative("DATA/4.data")}));
    }

    void onlyADataFileIsTakenFromADrop() {
        writeFile("заметки.txt", "fond_Text=9");
        makeWindow();
        QVERIFY(!dropFiles(m_window.get(), {QStringLiteral("заметки.txt")}));
        QCOMPARE(fond(), QStringLiteral("0"));
        // Among several, the first data file.
        QVERIFY(
            dropFiles(m_window.get(), {QStringLiteral("заметки.txt"), QStringLiteral("DATA/5.data"),
                                       QStringLiteral("DATA/6.data")}));
        QCOMPARE(fond(), QStringLiteral("5"));
    }

    void fileErrorsAreWordedInRussian_data() {
        // %1 stands for the file's full path.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("expected");
        using F = store::WriteFailure;
        QTest::newRow("permission") << int(F::Permission) << "Нет прав на запись файла «%1».";
        QTest::newRow("no space") << int(F::NoSpace)
                                  << "Не хватает места на диске, чтобы записать файл «%1».";
        QTest::newRow("read-only")
            << int(F::ReadOnly) << "Файл «%1» не записан: диск доступен только для чтения.";
        QTest::newRow("folder in the way")
            << int(F::FolderInTheWay)
            << "Файл «%1» не записан: на его месте находится папка или путь к нему проходит "
               "через файл.";
        QTest::newRow("name too long")
            << int(F::NameTooLong)
            << "Файл «%1» не записан: имя файла или путь к нему слишком длинные.";
        QTest::newRow("missing") << int(F::Missing)
                                 << "Файл «%1» не записан: папки, в которой он должен лежать, нет.";
        QTest::newRow("too large")
            << int(F::TooLarge)
            << "Файл «%1» не записан: такой файл программа не прочитала бы при следующем "
               "запуске (Input/output error).";
        QTest::newRow("kept unread")
            << int(F::KeptUnread)
            << "Файл «%1» не записан: программа не прочитала его при запуске и не смогла "
               "отложить под другим именем, а запись поверх него стёрла бы то, что в нём есть. "
               "Чтобы сохранить введённое, воспользуйтесь «Сохранить как ...».";
        QTest::newRow("in use") << int(F::InUse)
                                << "Файл «%1» открыт в другой программе (например, в Excel). "
                                   "Закройте его и повторите.";
        QTest::newRow("other") << int(F::Other)
                               << "Не удалось записать файл «%1» (Input/output error).";
    }

    void fileErrorsAreWordedInRussian() {
        QFETCH(int, failure);
        QFETCH(QString, expected);
        const store::WriteError error(store::pathFromUtf8("папка/отчёт.xlsx"),
                                      store::WriteFailure(failure), "Input/output error");
        QCOMPARE(fileErrorText(error), expected.arg(fullNative("папка/отчёт.xlsx")));
    }

    void anotherUsersLinkIsNamedWithItsOwner_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("ownerName");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the file itself, the owner unknown")
            << "папка/отчёт.xlsx"
            << ""
            << "Файл «%1» не записан: это символическая ссылка другого пользователя (uid 54322), "
               "а не ваша; программа не пишет через чужие ссылки.";
        QTest::newRow("a folder on the way, the owner known")
            << "папка"
            << "colleague"
            << "Файл «%1» не записан: «%2» — символическая ссылка пользователя «colleague» "
               "(uid 54322), а не ваша; программа не пишет через чужие ссылки.";
    }

    void anotherUsersLinkIsNamedWithItsOwner() {
        QFETCH(QString, link);
        QFETCH(QString, ownerName);
        QFETCH(QString, expected);
        const store::WriteError error(store::pathFromUtf8("папка/отчёт.xlsx"),
                                      store::RefusedLink{store::pathFromUtf8(link.toStdString()),
                                                         54322, ownerName.toStdString()});
        expected = expected.arg(fullNative("папка/отчёт.xlsx"));
        if (expected.contains(QStringLiteral("%2")))
            expected = expected.arg(fullNative(link.toUtf8().constData()));
        QCOMPARE(fileErrorText(error), expected);
    }

    void aDocumentThatCannotBeWrittenIsReportedInRussian() {
        // A folder where the built-in document server would write the .docx.
        fs::create_directory("_0_0_заверитель.docx");
        makeWindow();
        m_window->form().toExcel->setChecked(false);
        m_window->form().reportto->click();
        QCOMPARE(m_messages.errorReports.size(), 1);
        const QString& report = m_messages.errorReports[0];
        QVERIFY2(report.startsWith("Файл «" + fullNative("_0_0_заверитель.docx") +
                                   "» не записан: на его месте находится папка"),
                 qPrintable(report));
        QVERIFY(report.endsWith(QStringLiteral("Press OK to ignore and risk data corruption.\n"
                                               "Press Abort to kill the program.")));
    }

    void aFailedSaveIsReportedInRussianWithTheWrittenButtons() {
        makeWindow();
        m_files.setRule(talvinor::test::FailingFileWriter::at(store::WriteStep::Write));
        child<QAction>("MenuItem11")->trigger();
        QCOMPARE(m_messages.errorReports.size(), 1);
        QCOMPARE(m_messages.errorReports[0],
                 "Не хватает места на диске, чтобы записать файл «" + fullNative("talvinor.ini") +
                     "».\n\nPress OK to ignore and risk data corruption.\n"
                     "Press Abort to kill the program.");
    }
};

QTEST_MAIN(FilesWindowTest)
#include "files_window_test.moc"
