#include "reports/closing_record_text.h"

#include "engine/number_words.h"

namespace talvinor::reports {

std::vector<Remark> closingRemarks(std::string_view date) {
    const std::string dated(date);
    const std::string technicalAct =
        "Акт о технических ошибках в учетных документах от " + dated + " № __.";
    return {
        {"Исправлены арифметические ошибки при подсчёте дел в", false, true},
        {"предыдущие проверки наличия (__).", true, false},
        {"Учтено как пропущенное дело № __.", false, false},
        {technicalAct, false, false},
        {"Поставлены на учет дела №№ __.", false, true},
        {"Акт об обнаружении архивных документов (неучтённых) от " + dated + " № __.", false,
         false},
        {"Учтены как литерные и как выбывшие дела №№ __.", false, true},
        {technicalAct, false, false},
    };
}

std::string totalLine(std::int32_t presentcount) {
    return "Всего в опись внесена " + std::to_string(presentcount) + " (" +
           engine::Propis(presentcount) + ") ед.хр.";
}

std::string rangeLine(std::string_view firstFile, std::string_view lastFile) {
    return "с № " + std::string(firstFile) + " по № " + std::string(lastFile) + ", в том числе:";
}

std::string categoryLine(const RecordCategory& category, std::int32_t count) {
    return std::string(category.heading) + ": " + std::to_string(count) + " ед.хр.";
}

} // namespace talvinor::reports
