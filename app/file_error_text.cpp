#include "app/file_error_text.h"

#include "app/error_guard.h"
#include "automation/document_server.h"
#include "store/utf8_path.h"

#include <QDir>
#include <string>
#include <system_error>

namespace talvinor::app {
namespace {

QString shownName(const std::filesystem::path& file) {
    std::error_code ec;
    const std::filesystem::path full = std::filesystem::absolute(file, ec);
    const QString name = QString::fromStdString(store::utf8FromPath(ec ? file : full));
    return QDir::toNativeSeparators(name);
}

// The system's own words after the file's name, for a reason that has no wording of ours.
QString systemReason(const store::WriteError& error) {
    const std::string prefix = "Cannot write file \"" + store::utf8FromPath(error.file()) + "\": ";
    const std::string message = error.what();
    if (message.compare(0, prefix.size(), prefix) == 0)
        return QString::fromStdString(message.substr(prefix.size()));
    return QString::fromStdString(message);
}

} // namespace

// Departure: the error report shows our Russian wording, not the error's English message.
QString fileErrorText(const store::WriteError& error) {
    const QString name = shownName(error.file());
    switch (error.failure()) {
    case store::WriteFailure::Permission:
        return QStringLiteral("Нет прав на запись файла «%1».").arg(name);
    case store::WriteFailure::NoSpace:
        return QStringLiteral("Не хватает места на диске, чтобы записать файл «%1».").arg(name);
    case store::WriteFailure::ReadOnly:
        return QStringLiteral("Файл «%1» не записан: диск доступен только для чтения.").arg(name);
    case store::WriteFailure::FolderInTheWay:
        return QStringLiteral("Файл «%1» не записан: на его месте находится папка или путь к "
                              "нему проходит через файл.")
            .arg(name);
    case store::WriteFailure::NameTooLong:
        return QStringLiteral("Файл «%1» не записан: имя файла или путь к нему слишком длинные.")
            .arg(name);
    case store::WriteFailure::Missing:
        return QStringLiteral("Файл «%1» не записан: папки, в которой он должен лежать, нет.")
            .arg(name);
    case store::WriteFailure::TooLarge:
        return QStringLiteral("Файл «%1» не записан: такой файл программа не прочитала бы при "
                              "следующем запуске (%2).")
            .arg(name, systemReason(error));
    case store::WriteFailure::KeptUnread:
        return QStringLiteral("Файл «%1» не записан: программа не прочитала его при запуске и не "
                              "смогла отложить под другим именем, а запись поверх него стёрла бы "
                              "то, что в нём есть. Чтобы сохранить введённое, воспользуйтесь "
                              "«Сохранить как ...».")
            .arg(name);
    case store::WriteFailure::ForeignLink:
        if (const auto& link = error.refusedLink()) {
            const QString owner =
                link->ownerName.empty()
                    ? QStringLiteral("другого пользователя (uid %1)").arg(link->owner)
                    : QStringLiteral("пользователя «%1» (uid %2)")
                          .arg(QString::fromStdString(link->ownerName))
                          .arg(link->owner);
            const QString linkName = shownName(link->link);
            if (linkName == name)
                return QStringLiteral("Файл «%1» не записан: это символическая ссылка %2, а не "
                                      "ваша; программа не пишет через чужие ссылки.")
                    .arg(name, owner);
            return QStringLiteral("Файл «%1» не записан: «%2» — символическая ссылка %3, а не "
                                  "ваша; программа не пишет через чужие ссылки.")
                .arg(name, linkName, owner);
        }
        return QStringLiteral("Файл «%1» не записан: путь к нему проходит через символическую "
                              "ссылку другого пользователя; программа не пишет через чужие "
                              "ссылки.")
            .arg(name);
    case store::WriteFailure::InUse:
        return QStringLiteral("Файл «%1» открыт в другой программе (например, в Excel). Закройте "
                              "его и повторите.")
            .arg(name);
    case store::WriteFailure::Other:
        break;
    }
    return QStringLiteral("Не удалось записать файл «%1» (%2).").arg(name, systemReason(error));
}

// Here rather than beside the guard: a run without a window words its errors too.
QString errorMessage(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const store::WriteError& writeError) {
        // The program's own file errors reach the user in Russian.
        return fileErrorText(writeError);
    } catch (const automation::DocumentWriteError& writeError) {
        // The built-in document server's too.
        return fileErrorText(writeError.cause());
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
    }
    return QStringLiteral("Неизвестная ошибка");
}

} // namespace talvinor::app
