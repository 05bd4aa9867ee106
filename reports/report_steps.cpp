#include "reports/report_steps.h"

#include "store/data_paths.h"
#include "store/file_writer.h"
#include "store/utf8_path.h"
#include "text/ascii_case.h"

namespace talvinor::reports {

namespace {

struct NamedField {
    const std::string* text;
    const char* caption;
};

// How a refused character is named in the message.
std::string describeCharacter(unsigned char c) {
    if (c < 32 || c == 127)
        return "управляющий символ (код " + std::to_string(int(c)) + ")";
    return std::string("символ «") + char(c) + "»";
}

// Whether Windows reserves the stem for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, in any
// case): such a file cannot be made there, and data files travel between systems. Trailing
// spaces do not count, as Windows drops them.
bool reservedOnWindows(std::string_view stem) {
    while (!stem.empty() && stem.back() == ' ')
        stem.remove_suffix(1);
    for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
        if (text::equalsIgnoringAsciiCase(stem, device))
            return true;
    }
    if (stem.size() != 4 || stem[3] < '1' || stem[3] > '9')
        return false;
    const std::string_view family = stem.substr(0, 3);
    return text::equalsIgnoringAsciiCase(family, "COM") ||
           text::equalsIgnoringAsciiCase(family, "LPT");
}

} // namespace

std::string reportName(const ReportInputs& inputs) {
    return inputs.prefix + "_" + inputs.fond + "_" + inputs.Opic + "_заверитель";
}

// Departure: a name the file systems cannot take stops the report before anything is written.
std::optional<std::string> reportNameProblem(const ReportInputs& inputs) {
    static constexpr std::string_view forbidden = "/\\:*?\"<>|";
    const NamedField fields[] = {
        {&inputs.prefix, "Префикс"}, {&inputs.fond, "Фонд"}, {&inputs.Opic, "Опись"}};
    for (const auto& field : fields) {
        for (char ch : *field.text) {
            const auto c = static_cast<unsigned char>(ch);
            if (c < 32 || c == 127 || forbidden.find(ch) != std::string_view::npos) {
                return "Имя отчета не может содержать " + describeCharacter(c) +
                       ": он стоит в поле «" + field.caption + "». Исправьте поле и повторите.";
            }
        }
    }
    // Only the prefix can make the stem before the first dot a device name: past it the name
    // holds an underscore.
    const auto stem = std::string_view(inputs.prefix).substr(0, inputs.prefix.find('.'));
    if (inputs.prefix.find('.') != std::string::npos && reservedOnWindows(stem)) {
        return "Имя отчета не может начинаться с «" + std::string(stem) +
               "»: Windows отводит это имя устройству. Исправьте поле «Префикс» и повторите.";
    }
    return std::nullopt;
}

// Departure: a path longer than Windows takes stops the report before anything is written.
std::optional<std::string> reportPathProblem(const ReportInputs& inputs,
                                             const std::filesystem::path& folder,
                                             std::size_t limit) {
    const std::string name = reportName(inputs);
    const std::filesystem::path files[] = {folder / store::pathFromUtf8(name + ".xlsx"),
                                           folder / store::pathFromUtf8(name + ".docx"),
                                           store::snapshotPath(name, folder)};
    for (const auto& file : files) {
        const std::size_t length = store::longestPathOfWrite(file);
        if (length > limit) {
            return "Путь «" + store::utf8FromPath(file) + "» слишком длинный: при записи он " +
                   "займёт " + std::to_string(length) + " символов, а Windows допускает не " +
                   "больше " + std::to_string(limit) + ". Перенесите рабочую папку ближе к " +
                   "корню диска или сократите поле «Префикс» и повторите.";
        }
    }
    return std::nullopt;
}

// Departure: the current year instead of the fixed 2022.
std::string datePlaceholder(int year) {
    return "__.__." + std::to_string(year);
}

std::string completionNotice(const std::filesystem::path& document) {
    return "Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" +
           store::utf8FromPath(document);
}

void ReportHost::documentWritten(const std::filesystem::path& document) {
    information(completionNotice(document));
    opener().open(document);
}

ReportRun::ReportRun(ReportHost& host, const ReportInputs& inputs)
    : m_host(host), m_name(reportName(inputs)) {
    m_host.setProgressRange(0, 100);
    m_host.setProgressPosition(5);
    m_host.saveSnapshot(m_name);
}

std::filesystem::path ReportRun::documentPath(const std::string& extension) const {
    return std::filesystem::current_path() / store::pathFromUtf8(m_name + extension);
}

void ReportRun::finish(const std::string& extension) {
    m_host.setProgressPosition(m_host.progressMaximum());
    m_host.documentWritten(documentPath(extension));
}

} // namespace talvinor::reports
