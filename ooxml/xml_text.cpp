#include "ooxml/xml_text.h"

namespace talvinor::ooxml::xml {

bool Escaper::startsWithWrittenReference(std::string_view rest) const {
    for (std::size_t i = 0; i < referenced.size(); ++i)
        if (m_reference[std::size_t(referenced[i])] != 0 && rest.starts_with(references[i]))
            return true;
    return false;
}

EscapeResult Escaper::append(std::string& out, std::string_view utf8,
                             std::size_t maxCharacters) const {
    EscapeResult result;
    std::size_t characters = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (characters == maxCharacters) {
            result.truncated = true;
            break;
        }
        const unsigned char b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80 && m_plain[b]) {
            // A run of plain bytes goes out in one piece.
            std::size_t end = i + 1;
            while (end < utf8.size() && characters + (end - i) < maxCharacters) {
                const unsigned char next = static_cast<unsigned char>(utf8[end]);
                if (next >= 0x80 || !m_plain[next])
                    break;
                ++end;
            }
            out.append(utf8.data() + i, end - i);
            characters += end - i;
            i = end;
            continue;
        }
        ++characters;
        if (b < 0x80 && m_reference[b] != 0) {
            // Departure: the cut never splits UTF-8 or a kept reference, which would be invalid
            // XML. Only a reference that lies wholly within the characters still taken is kept; one
            // that the cut splits would leave a bare "&am" behind. References are ASCII, so
            // characters and bytes agree there.
            if (b == '&' && m_keepReferences &&
                startsWithWrittenReference(utf8.substr(i, maxCharacters - characters + 1)))
                out += '&';
            else
                out += references[m_reference[b] - 1u];
            ++i;
            continue;
        }
        const auto step = text::decodeUtf8(utf8, i);
        if (step.valid && isWritten(step.codePoint, m_controls)) {
            out.append(utf8.data() + i, step.length);
            i += step.length;
            continue;
        }
        out += replacementCharacter;
        result.replaced = true;
        i += step.valid || m_malformed == Malformed::eachSequence ? step.length : 1;
    }
    return result;
}

std::string Escaper::escaped(std::string_view utf8) const {
    std::string out;
    append(out, utf8);
    return out;
}

} // namespace talvinor::ooxml::xml
