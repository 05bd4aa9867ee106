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
