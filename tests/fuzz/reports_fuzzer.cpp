// What the reports write from the engine's texts: the list line of a category (Converttoword)
// and the total in words (Propis).
//
// The input's first 8 bytes are a number for Propis; the rest is a category text. A rest that
// begins with "*N\n" is repeated N times (up to 48 MB, beyond the largest item text the
// preparation accepts), so a short input reaches the sizes of a real inventory. A rest that
// begins with "#\n" holds instead the window's ten fields one per line, as the preparation
// fuzzer reads them: they are prepared, and both reports are written from the result.
//
// Properties: the list line agrees with the reference algorithm of its steps on texts small
// enough for it, is never more than 5 bytes per byte of the text plus a terminator, and costs
// memory in proportion to the text; the words of every 64-bit number read back as that number,
// with the feminine last group and thousands, the masculine higher scales and each scale word
// in the form its group asks for, and stay short. The spreadsheet's parts and the Word document
// stay in proportion to what the preparation handed them (its texts and preview), and the Word
// report's memory in proportion to its document.
#include "automation/document_server.h"
#include "engine/closing_record.h"
#include "engine/integer_text.h"
#include "engine/item_sequence.h"
#include "engine/list_line.h"
#include "engine/number_words.h"
#include "fuzz_support.h"
#include "ooxml/zip_archive.h"
#include "preparation_input.h"
#include "reports/spreadsheet_report.h"
#include "reports/word_report.h"
#include "xlsx/xlsx_writer.h"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace talvinor;
using fuzz::check;

constexpr std::size_t maxExpandedText = 48u << 20;
constexpr std::size_t literalTextBytes = 2000;

// The steps of the list line as they are written, one deletion at a time; a last item without
// its TAB ends at the end of the text.
std::string literalListLine(std::string w) {
    for (auto at = w.find("\n\t\t"); at != std::string::npos; at = w.find("\n\t\t"))
        w.erase(w.find('\n'), 3);
    for (auto at = w.find("\t\t"); at != std::string::npos; at = w.find("\t\t"))
        w.erase(at, 2);
    auto take = [&] {
        const auto tab = w.find('\t');
        std::string item = w.substr(0, tab);
        w.erase(0, tab == std::string::npos ? w.size() : tab + 1);
        return item;
    };
    auto value = [](const std::string& item) -> std::int64_t {
        return engine::readIntegerText(item).value_or(0);
    };
    std::string r;
    auto appendRun = [&](const std::string& s, std::int64_t a, std::int64_t l,
                         std::string_view terminator) {
        if (l == 1) {
            if (s.empty())
                return;
            r += s;
        } else if (l == 2) {
            r += s + ", " + std::to_string(a + 1);
        } else {
            r += s + "-" + std::to_string(a + l - 1);
        }
        r += terminator;
    };
    std::string first = take();
    std::int64_t length = 1;
    while (!w.empty()) {
        const std::string c = take();
        if (value(first) + length == value(c)) {
            ++length;
        } else {
            appendRun(first, value(first), length, ", ");
            first = c;
            length = 1;
        }
    }
    appendRun(first, value(first), length, ";");
    return r;
}

// Russian number words read back, with the agreement the total needs.
struct Scale {
    const char* forms[3];
    std::uint64_t value;
    bool feminine;
};
constexpr std::array<Scale, 6> scales = {{
    {{"квинтиллион", "квинтиллиона", "квинтиллионов"}, 1'000'000'000'000'000'000ull, false},
    {{"квадриллион", "квадриллиона", "квадриллионов"}, 1'000'000'000'000'000ull, false},
    {{"триллион", "триллиона", "триллионов"}, 1'000'000'000'000ull, false},
    {{"миллиард", "миллиарда", "миллиардов"}, 1'000'000'000ull, false},
    {{"миллион", "миллиона", "миллионов"}, 1'000'000ull, false},
    {{"тысяча", "тысячи", "тысяч"}, 1'000ull, true},
}};
constexpr std::array<const char*, 10> hundreds = {"",          "сто",      "двести",   "триста",
                                                  "четыреста", "пятьсот",  "шестьсот", "семьсот",
                                                  "восемьсот", "девятьсот"};
constexpr std::array<const char*, 10> tens = {
    "",          "",           "двадцать",  "тридцать",    "сорок",
    "пятьдесят", "шестьдесят", "семьдесят", "восемьдесят", "девяносто"};
constexpr std::array<const char*, 20> units = {
    "",           "один",        "два",        "три",          "четыре",
    "пять",       "шесть",       "семь",       "восемь",       "девять",
    "десять",     "одиннадцать", "двенадцать", "тринадцать",   "четырнадцать",
    "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};

int formOf(std::uint64_t group) {
    const auto lastTwo = group % 100;
    const auto last = group % 10;
    if (lastTwo >= 11 && lastTwo <= 14)
        return 2;
    return last == 1 ? 0 : last >= 2 && last <= 4 ? 1 : 2;
}

// Reads one group (1 to 999) from the words at `at`; checks the gender of its one and two.
std::optional<std::uint64_t> readGroup(const std::vector<std::string_view>& words, std::size_t& at,
                                       bool feminine) {
    std::uint64_t group = 0;
    auto match = [&](const auto& table, std::uint64_t weight, std::size_t from, std::size_t to) {
        for (std::size_t k = from; k < to; ++k) {
            if (at < words.size() && words[at] == table[k]) {
                group += k * weight;
                ++at;
                return true;
            }
        }
        return false;
    };
    match(hundreds, 100, 1, hundreds.size());
    const bool hadTens = match(tens, 10, 2, tens.size());
    if (at < words.size()) {
        const std::string_view w = words[at];
        if (w == "одна" || w == "две") {
            check(feminine, "a feminine one or two in a masculine group", w);
            group += w == "одна" ? 1 : 2;
            ++at;
        } else if (w == "один" || w == "два") {
            check(!feminine, "a masculine one or two in a feminine group", w);
            group += w == "один" ? 1 : 2;
            ++at;
        } else {
            match(units, 1, 3, hadTens ? 10 : units.size());
        }
    }
    if (group == 0)
        return std::nullopt;
    return group;
}

void checkWords(std::int64_t n) {
    const std::string text = engine::Propis(n);
    check(!text.empty() && text.size() <= 600, "the words' length", text);
    check(text.front() != ' ' && text.back() != ' ' && text.find("  ") == std::string::npos,
          "single spaces inside the words", text);
    std::vector<std::string_view> words;
    for (const auto w : fuzz::splitAt(text, ' '))
        words.push_back(w);
    std::size_t at = 0;
    const bool negative = words[0] == "минус";
    check(negative == (n < 0), "минус exactly for a negative number", text);
    if (negative)
        ++at;
    const std::uint64_t magnitude = n < 0 ? std::uint64_t(0) - std::uint64_t(n) : std::uint64_t(n);
    if (magnitude == 0) {
        check(words.size() == 1 && words[0] == "ноль", "the words of 0", text);
        return;
    }
    std::uint64_t total = 0;
    std::size_t nextScale = 0;
    while (at < words.size()) {
        // Which scale follows the group decides its gender: look ahead for it.
        std::size_t probe = at;
        std::optional<std::size_t> scaleOfGroup;
        while (probe < words.size() && !scaleOfGroup) {
            for (std::size_t s = 0; s < scales.size(); ++s)
                for (const char* form : scales[s].forms)
                    if (words[probe] == form)
                        scaleOfGroup = s;
            ++probe;
        }
        const bool feminine = !scaleOfGroup || scales[*scaleOfGroup].feminine;
        const auto group = readGroup(words, at, feminine);
        check(group.has_value() && *group < 1000, "a group of words that is no number", text);
        if (scaleOfGroup && at < words.size() && probe == at + 1) {
            const Scale& scale = scales[*scaleOfGroup];
            check(*scaleOfGroup >= nextScale, "the scales descend", text);
            check(words[at] == scale.forms[formOf(*group)], "the scale word's form", text);
            total += *group * scale.value;
            nextScale = *scaleOfGroup + 1;
            ++at;
        } else {
            check(at == words.size(), "words after the last group", text);
            total += *group;
        }
    }
    check(total == magnitude, "the words read back as the number",
          text + " = " + std::to_string(total));
}

// What a report is handed: the engine's texts and the preview lines.
std::size_t reportInputBytes(const engine::EngineGlobals& g, const reports::ReportInputs& in) {
    std::size_t bytes = g.litertext.size() + g.passtext.size() + g.obntext.size() +
                        g.neobntext.size() + g.outtext.size() + g.unotext.size() +
                        g.gridtext.size() + in.prefix.size() + in.fond.size() + in.Opic.size() +
                        in.delo.size() + in.list.size();
    for (const auto& line : in.preview)
        bytes += line.size();
    return bytes;
}

std::size_t unpackedBytes(const std::string& package) {
    ooxml::zip::ReadLimits limits;
    limits.maxPackageBytes = limits.maxEntryBytes = limits.maxTotalBytes = 4ull << 30;
    std::size_t bytes = 0;
    for (const auto& entry : ooxml::zip::readArchive(package, limits, "report"))
        bytes += entry.data.size();
    return bytes;
}

class QuietHost : public reports::ReportHost {
public:
    void setProgressRange(int, int maximum) override { m_maximum = maximum; }
    void setProgressPosition(int) override {}
    int progressMaximum() const override { return m_maximum; }
    void saveSnapshot(const std::string&) override {}
    void information(const std::string&) override {}
    automation::DocumentOpener& opener() override { return m_opener; }
    int currentYear() const override { return 2026; }

private:
    class QuietOpener : public automation::DocumentOpener {
    public:
        void open(const std::filesystem::path&) noexcept override {}
    };
    int m_maximum = 0;
    QuietOpener m_opener;
};

// Each byte a report is handed becomes at most this many bytes of its unpacked parts: an item
// stands in the grid and in its category, an apostrophe becomes "&apos;", a list line grows by
// its separators.
constexpr std::size_t partBytesPerInputByte = 40;
constexpr std::size_t fixedPartBytes = 256u << 10;
// Inventories prepared and reported whole on every input stay this small.
constexpr std::int64_t reportedItems = 20'000;

void checkReports(std::string_view lines) {
    engine::PreparationInput input = fuzz::preparationInputOf(lines);
    try {
        const engine::ItemSequence items(engine::readInventoryRange(input.delo, input.list),
                                         engine::parseNumberList(input.literalist));
        if (items.itemCount() > reportedItems)
            return;
    } catch (const engine::InventoryTooLarge&) {
        return;
    }
    const engine::PreparationResult prepared = engine::prepare(input);
    reports::ReportInputs texts;
    texts.fond = input.fond;
    texts.Opic = input.Opic;
    texts.delo = input.delo;
    texts.list = input.list;
    texts.preview = prepared.preview;
    const std::size_t handed = reportInputBytes(prepared.globals, texts);
    const std::size_t bound = fixedPartBytes + partBytesPerInputByte * handed;

    xlsx::Workbook book;
    reports::fillReportWorkbook(book, texts, prepared.globals, 2026, [](int) {});
    const std::size_t sheetBytes = unpackedBytes(xlsx::package(book, 1));
    check(sheetBytes <= bound, "the spreadsheet out of proportion to the report's input",
          std::to_string(sheetBytes) + " for " + std::to_string(handed));

    if (reports::reportNameProblem(texts))
        return;
    const auto folder = fuzz::workFolder() / "report";
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder);
    const auto here = std::filesystem::current_path();
    std::filesystem::current_path(folder);
    QuietHost host;
    std::size_t documentBytes = 0;
    {
        automation::DocumentServerFactory factory(host.opener());
        const fuzz::MemoryUse memory;
        try {
            reports::reporttoword(host, texts, prepared.globals, factory);
        } catch (const automation::DocumentWriteError& failed) {
            // A report name longer than the file system takes: the window reports it as such.
            std::filesystem::current_path(here);
            if (failed.cause().failure() == store::WriteFailure::NameTooLong)
                return;
            throw;
        }
        std::ifstream in(folder / (reports::reportName(texts) + ".docx"), std::ios::binary);
        const std::string document(std::istreambuf_iterator<char>(in), {});
        check(!document.empty(), "the Word report wrote no document");
        documentBytes = unpackedBytes(document);
        memory.checkWithin(8, documentBytes, 4u << 20, "the Word report's memory");
    }
    std::filesystem::current_path(here);
    check(documentBytes <= bound, "the Word document out of proportion to the report's input",
          std::to_string(documentBytes) + " for " + std::to_string(handed));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::int64_t number = 0;
    if (size >= 8) {
        std::memcpy(&number, data, 8);
        data += 8;
        size -= 8;
    }
    checkWords(number);
    checkWords(number % 1'000'000); // the totals a real inventory has

    std::string_view rest(reinterpret_cast<const char*>(data), size);
    if (rest.starts_with("#\n")) {
        checkReports(rest.substr(2));
        return 0;
    }
    std::string text;
    if (rest.starts_with('*') && rest.find('\n') != std::string_view::npos) {
        const auto line = rest.substr(1, rest.find('\n') - 1);
        std::size_t copies = 0;
        std::from_chars(line.data(), line.data() + line.size(), copies);
        rest.remove_prefix(line.size() + 2);
        if (!rest.empty()) {
            copies = std::min(copies, maxExpandedText / rest.size());
            text.reserve(copies * rest.size());
            for (std::size_t i = 0; i < copies; ++i)
                text += rest;
        }
    } else {
        text = rest;
    }

    std::string line;
    {
        const fuzz::MemoryUse memory;
        line = engine::Converttoword(text);
        memory.checkWithin(8, text.size(), 4096, "the list line's memory");
    }
    check(line.size() <= 5 * text.size() + 1, "the list line's size against its text",
          std::to_string(line.size()) + " for " + std::to_string(text.size()));
    if (text.size() <= literalTextBytes) {
        const std::string literal = literalListLine(text);
        if (line != literal)
            fuzz::fail("the list line differs from the literal steps",
                       "[" + line + "] literal [" + literal + "]");
    }
    return 0;
}
