#include "reports/report_steps.h"

#include "store/utf8_path.h"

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
    auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    std::string name;
    for (char c : stem)
        name.push_back(upper(c));
    if (name == "CON" || name == "PRN" || name == "AUX" || name == "NUL")
        return true;
    return name.size() == 4 && (name.starts_with("COM") || name.starts_with("LPT")) &&
           name[3] >= '1' && name[3] <= '9';
}

} // namespace

std::string reportName(const ReportInputs& inputs) {
    return inputs.prefix + "_" + inputs.fond + "_" + inputs.Opic + "_заверитель";
}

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

std::string datePlaceholder(int year) {
    return "__.__." + std::to_string(year);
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
    const auto document = documentPath(extension);
    m_host.information("Формирование отчета завершено.\r\n\r\nОтчет находится в файле:\r\n" +
                       store::utf8FromPath(document));
    m_host.opener().open(document);
}

} // namespace talvinor::reports
