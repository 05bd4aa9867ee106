#include "engine_oracle.h"

#include "engine/integer_text.h"

#include <cstdint>

namespace talvinor::oracle {

namespace {

const std::string literletters = "абвгдежзиклмнопрстуфхцчшщыэюя";

std::int32_t fileNumber(const std::string& text) {
    const std::int32_t value = engine::readIntegerText(text).value_or(0);
    return value < 0 ? 0 : value;
}

bool contains(const std::string& expanded, const std::string& item) {
    return expanded.find(" " + item + " ") != std::string::npos;
}

void addToCategoryText(std::string& text, std::int32_t& count, const std::string& item) {
    text += item + "\t";
    ++count;
    if (count % 10 == 0)
        text += "\n\t\t";
}

} // namespace

std::string Convertpasslist(const std::string& text) {
    std::string rest = text + " ";
    std::string result = " ";
    while (rest.find(' ') != std::string::npos) {
        const std::size_t space = rest.find(' ');
        const std::string entry = rest.substr(0, space);
        rest.erase(0, space + 1);
        const std::size_t dash = entry.find('-');
        if (dash == std::string::npos) {
            result += entry + " ";
            continue;
        }
        const auto lower = engine::readIntegerText(entry.substr(0, dash));
        const auto upper = engine::readIntegerText(entry.substr(dash + 1));
        if (!lower || !upper)
            continue;
        if (*upper < *lower)
            continue;
        for (std::int64_t i = *lower; i <= *upper; ++i)
            result += std::to_string(i) + " ";
    }
    return result;
}

std::string Addlists(std::string expandedLiteralist, const std::string& delo,
                     const std::string& list) {
    std::string sequence;
    const std::int32_t first = fileNumber(delo);
    const std::int32_t last = fileNumber(list);
    if (first == 0 || last == 0 || last < first)
        return sequence;
    for (std::int64_t i = first; i <= last; ++i) {
        const std::string number = std::to_string(i);
        sequence += number + " ";
        std::int64_t k = 0;
        std::size_t at;
        while ((at = expandedLiteralist.find(" " + number + " ")) != std::string::npos) {
            sequence += number + literletters.substr(std::size_t(k % 29) * 2, 2) +
                        std::string(std::size_t(k / 29), '\'') + " ";
            expandedLiteralist.erase(at, 1 + number.size());
            ++k;
        }
    }
    return sequence;
}

engine::PreparationResult creatorClick(const engine::PreparationInput& input,
                                       engine::PreparationObserver* observer) {
    engine::PreparationResult result;
    engine::EngineGlobals& g = result.globals;
    result.preview.push_back("\t\t\t\tФонд " + input.fond + " опись " + input.Opic);
    g.gridtext = "";

    const std::string pass = Convertpasslist(input.passlist);
    const std::string obn = Convertpasslist(input.obnlist);
    const std::string neobn = Convertpasslist(input.neobnlist);
    const std::string out = Convertpasslist(input.outlist);
    const std::string uno = Convertpasslist(input.unolist);
    const std::string liter = Convertpasslist(input.literalist);

    const std::string sequence = Addlists(liter, input.delo, input.list);

    const std::int32_t first = fileNumber(input.delo);
    const std::int32_t last = fileNumber(input.list);
    g.rangecount = (first == 0 || last == 0 || last < first) ? 0 : last - first + 1;
    if (observer)
        observer->progressRange(g.rangecount);

    g.itemcount = g.presentcount = g.litercount = 0;
    g.passcount = g.obncount = g.neobncount = g.outcount = g.unocount = 0;
    g.litertext = g.passtext = g.obntext = g.neobntext = g.outtext = g.unotext = "\t\t";
    std::string row = "\t";
    std::string duplicates;

    std::size_t from = 0;
    std::size_t space;
    while ((space = sequence.find(' ', from)) != std::string::npos) {
        const std::string t = sequence.substr(from, space - from);
        from = space + 1;

        ++g.itemcount;

        int lists = 0;
        for (const std::string* l : {&pass, &obn, &neobn, &out, &uno})
            if (contains(*l, t))
                ++lists;
        if (lists >= 2) {
            if (!duplicates.empty())
                duplicates += ", ";
            duplicates += t;
        }

        if (!engine::readIntegerText(t))
            addToCategoryText(g.litertext, g.litercount, t);

        if (contains(pass, t)) {
            row += "п" + t + "\t";
            addToCategoryText(g.passtext, g.passcount, t);
        } else if (contains(obn, t)) {
            row += "о" + t + "\t";
            addToCategoryText(g.obntext, g.obncount, t);
        } else if (contains(neobn, t)) {
            row += "н" + t + "\t";
            addToCategoryText(g.neobntext, g.neobncount, t);
        } else if (contains(out, t)) {
            row += "в" + t + "\t";
            addToCategoryText(g.outtext, g.outcount, t);
        } else if (contains(uno, t)) {
            row += "нп" + t + "\t";
            addToCategoryText(g.unotext, g.unocount, t);
        } else {
            row += t + "\t";
        }

        if (g.itemcount % 10 == 0) {
            g.gridtext += "\n" + row;
            row.assign(1, '\t'); // not = "\t": GCC 12 warns falsely (-Wrestrict) on that at -O3
            if (observer)
                observer->progressPosition(g.itemcount);
        }
    }

    result.duplicates = duplicates;
    if (!duplicates.empty()) {
        if (duplicates.find(',') == std::string::npos)
            result.duplicateWarning =
                "Обращаю внимание,что дело " + duplicates + " присутствует в нескольких списках.";
        else
            result.duplicateWarning =
                "Обращаю внимание,что дела: " + duplicates + " присутствуют в нескольких списках.";
        result.duplicateWarning += " Результат может быть некоректным.";
        if (observer)
            observer->duplicateWarning(result.duplicateWarning);
    }

    g.gridtext += "\n" + row;
    if (observer)
        observer->progressPosition(g.rangecount);

    g.presentcount = g.itemcount - g.passcount - g.neobncount - g.outcount - g.unocount;

    const auto line = [](const char* label, std::int32_t count) {
        return std::string(label).append(std::to_string(count)).append(" ед.хр.");
    };
    result.preview.push_back("");
    result.preview.push_back(line("\t\t\tВсего в наличии: ", g.presentcount));
    result.preview.push_back("");
    result.preview.push_back(line("\t\tЛитерные: ", g.litercount));
    result.preview.push_back(line("\t\tПропущенные(п): ", g.passcount));
    result.preview.push_back(line("\t\tНе принятые(нп): ", g.unocount));
    result.preview.push_back(line("\t\tВыбывшие(в): ", g.outcount));
    result.preview.push_back(line("\t\tОбнаруженные(о): ", g.obncount));
    result.preview.push_back(line("\t\tНе обнаруженные(н): ", g.neobncount));
    return result;
}

namespace {

std::string takeItem(std::string& w) {
    const std::size_t tab = w.find('\t');
    if (tab == std::string::npos) {
        std::string item = w;
        w.clear();
        return item;
    }
    std::string item = w.substr(0, tab);
    w.erase(0, tab + 1);
    return item;
}

void appendRun(std::string& r, const std::string& s, std::int64_t a, std::int64_t length,
               const std::string& terminator) {
    if (length == 1) {
        if (!s.empty())
            r += s + terminator;
    } else if (length == 2) {
        r += s + ", " + std::to_string(a + 1) + terminator;
    } else {
        r += s + "-" + std::to_string(a + length - 1) + terminator;
    }
}

} // namespace

std::string Converttoword(const std::string& categoryText) {
    std::string w = categoryText;
    while (w.find("\n\t\t") != std::string::npos)
        w.erase(w.find('\n'), 3);
    std::size_t at;
    while ((at = w.find("\t\t")) != std::string::npos)
        w.erase(at, 2);

    std::string r;
    std::string s = takeItem(w);
    std::int64_t length = 1;
    while (!w.empty()) {
        const std::string c = takeItem(w);
        const std::int64_t a = engine::readIntegerText(s).value_or(0);
        const std::int64_t b = engine::readIntegerText(c).value_or(0);
        if (a + length == b) {
            ++length;
        } else {
            appendRun(r, s, a, length, ", ");
            s = c;
            length = 1;
        }
    }
    appendRun(r, s, engine::readIntegerText(s).value_or(0), length, ";");
    return r;
}

} // namespace talvinor::oracle
