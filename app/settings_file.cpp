#include "app/settings_file.h"

#include "store/ini.h"
#include "text/utf8.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <map>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvinor::app {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view listSection = "RecentDataFiles";
constexpr std::string_view sizeKey = "size";
// Symbolic links followed before the chain counts as a loop, as the system counts them.
constexpr int maxLinkDepth = 40;

SettingsFileRead refused(std::string reason) {
    return {SettingsFileRead::Outcome::Refused, {}, std::move(reason)};
}

SettingsFileRead missing() {
    return {};
}

std::string tooLarge(std::uintmax_t size) {
    return "файл больше 64 КБ (" + std::to_string(size) + " байт)";
}

std::string readFailure(int error) {
    switch (error) {
    case EACCES:
    case EPERM:
        return "нет прав на его чтение";
    case ELOOP:
        return "цепочка символических ссылок к нему замкнута или слишком длинна";
    case ENOTDIR:
        return "на пути к нему вместо папки стоит файл";
    case ENAMETOOLONG:
        return "путь к нему слишком длинный";
    default:
        return "его не удалось прочитать (код ошибки " + std::to_string(error) + ")";
    }
}

#ifndef _WIN32
std::string typeReason(mode_t mode) {
    if (S_ISFIFO(mode))
        return "это именованный канал (FIFO), а не обычный файл";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "это устройство, а не обычный файл";
    if (S_ISSOCK(mode))
        return "это сокет, а не обычный файл";
    if (S_ISDIR(mode))
        return "это папка, а не файл";
    return "это не обычный файл";
}

std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_name)
        return found->pw_name;
    return {};
}

std::string foreignLink(const fs::path& file, const fs::path& link, uid_t owner) {
    std::string reason = "это символическая ссылка";
    if (link != file)
        reason += " через ссылку «" + link.string() + "»";
    reason += " пользователя ";
    const std::string name = userName(owner);
    if (!name.empty())
        reason += "«" + name + "» ";
    reason += "(uid " + std::to_string(owner) + "), а не ваша";
    return reason;
}

// Closes the descriptor on every way out.
class OpenFile {
public:
    explicit OpenFile(int fd) : m_fd(fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};
#endif

// Bytes of a file already checked, read up to one byte past the bound, so that a file that
// grew since it was checked is still refused.
#ifndef _WIN32
SettingsFileRead readChecked(int fd) {
    std::string bytes(std::size_t(maxSettingsFileBytes) + 1, '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return refused(readFailure(errno));
        }
        if (got == 0)
            break;
        filled += std::size_t(got);
    }
    if (filled > maxSettingsFileBytes)
        return refused(tooLarge(filled));
    bytes.resize(filled);
    return {SettingsFileRead::Outcome::Read, std::move(bytes), {}};
}
#endif

// --- Qt's quoting of INI values -----------------------------------------------------------

bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    return (c | 0x20) - 'a' + 10;
}

char letterEscape(char c) {
    switch (c) {
    case '\a':
        return 'a';
    case '\b':
        return 'b';
    case '\f':
        return 'f';
    case '\n':
        return 'n';
    case '\r':
        return 'r';
    case '\t':
        return 't';
    case '\v':
        return 'v';
    default:
        return 0;
    }
}

char escapedLetter(char c) {
    switch (c) {
    case 'a':
        return '\a';
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    case 'v':
        return '\v';
    case '"':
    case '\'':
    case '\\':
    case '?':
        return c;
    default:
        return 0;
    }
}

// "\x" and the character's code in lower-case hex digits (an ASCII character).
void appendHexEscape(std::string& out, char c) {
    static constexpr char digits[] = "0123456789abcdef";
    const auto code = static_cast<unsigned char>(c);
    out += "\\x";
    if (code >= 16)
        out += digits[code >> 4];
    out += digits[code & 15];
}

void appendCodePoint(std::string& out, std::uint32_t codePoint) {
    const bool valid = codePoint <= 0x10FFFF && !(codePoint >= 0xD800 && codePoint < 0xE000);
    text::appendUtf8(out, valid ? char32_t(codePoint) : text::replacementCodePoint);
}

} // namespace

SettingsFileRead readSettingsFile(const fs::path& file) {
#ifdef _WIN32
    // No FIFOs here, and links of other users are no threat in a user's own profile: the type
    // and the size are what matter.
    std::error_code ec;
    const auto status = fs::status(file, ec);
    if (ec || status.type() == fs::file_type::not_found)
        return ec && ec != std::errc::no_such_file_or_directory ? refused(readFailure(ec.value()))
                                                                : missing();
    if (status.type() == fs::file_type::directory)
        return refused("это папка, а не файл");
    if (status.type() != fs::file_type::regular)
        return refused("это не обычный файл");
    const auto size = fs::file_size(file, ec);
    if (ec)
        return refused(readFailure(ec.value()));
    if (size > maxSettingsFileBytes)
        return refused(tooLarge(size));
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return refused(readFailure(EACCES));
    std::string bytes(std::size_t(maxSettingsFileBytes) + 1, '\0');
    in.read(bytes.data(), std::streamsize(bytes.size()));
    if (in.bad())
        return refused(readFailure(EIO));
    bytes.resize(std::size_t(in.gcount()));
    if (bytes.size() > maxSettingsFileBytes)
        return refused(tooLarge(bytes.size()));
    return {SettingsFileRead::Outcome::Read, std::move(bytes), {}};
#else
    // Every link on the way is checked, not only the first: a link of the user's own may lead
    // to one that someone else planted.
    fs::path current = file;
    struct stat info{};
    for (int depth = 0;; ++depth) {
        if (::lstat(current.c_str(), &info) != 0)
            return errno == ENOENT ? missing() : refused(readFailure(errno));
        if (!S_ISLNK(info.st_mode))
            break;
        if (info.st_uid != ::geteuid() && info.st_uid != 0)
            return refused(foreignLink(file, current, info.st_uid));
        if (depth == maxLinkDepth)
            return refused(readFailure(ELOOP));
        std::error_code ec;
        const fs::path next = fs::read_symlink(current, ec);
        if (ec)
            return refused(readFailure(ec.value()));
        current = next.is_absolute() ? next : current.parent_path() / next;
    }
    if (!S_ISREG(info.st_mode))
        return refused(typeReason(info.st_mode));
    if (std::uintmax_t(info.st_size) > maxSettingsFileBytes)
        return refused(tooLarge(std::uintmax_t(info.st_size)));
    // Not following a link here: one put in its place since the check is refused.
    const OpenFile opened(::open(current.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW));
    if (opened.get() < 0)
        return errno == ENOENT ? missing() : refused(readFailure(errno));
    if (::fstat(opened.get(), &info) != 0)
        return refused(readFailure(errno));
    if (!S_ISREG(info.st_mode))
        return refused(typeReason(info.st_mode));
    if (std::uintmax_t(info.st_size) > maxSettingsFileBytes)
        return refused(tooLarge(std::uintmax_t(info.st_size)));
    return readChecked(opened.get());
#endif
}

std::string qtIniValue(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 3);
    // A leading "@" marks a typed value ("@Invalid()", "@ByteArray(...)"); a text keeps it
    // by doubling it.
    if (text.starts_with('@'))
        out += '@';
    bool quoted = !text.empty() && (text.front() == ' ' || text.back() == ' ');
    // After a numeric escape a hex digit would be read as part of it, so it is escaped too.
    bool escapeHexDigit = false;
    for (const char c : text) {
        if (c == ';' || c == ',' || c == '=')
            quoted = true;
        if (escapeHexDigit && isHexDigit(c)) {
            appendHexEscape(out, c);
            continue;
        }
        escapeHexDigit = false;
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\0') {
            out += "\\0";
            escapeHexDigit = true;
        } else if (const char letter = letterEscape(c)) {
            out += '\\';
            out += letter;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            appendHexEscape(out, c);
            escapeHexDigit = true;
        } else {
            out += c;
        }
    }
    if (quoted)
        return '"' + out + '"';
    return out;
}

std::optional<std::string> fromQtIniValue(std::string_view written) {
    std::string out;
    bool inQuotes = false;
    bool wasQuoted = false;
    // Unquoted spaces at the end of the value (before a comment) are not part of it.
    std::size_t keptEnd = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        const char c = written[i];
        if (c == '\\') {
            if (++i == written.size())
                break;
            const char e = written[i];
            if (e == 'x') {
                std::uint32_t value = 0;
                while (i + 1 < written.size() && isHexDigit(written[i + 1]) && value <= 0x10FFFF)
                    value = value * 16 + std::uint32_t(hexValue(written[++i]));
                appendCodePoint(out, value);
            } else if (e >= '0' && e <= '7') {
                std::uint32_t value = std::uint32_t(e - '0');
                for (int digits = 1; digits < 3 && i + 1 < written.size() &&
                                     written[i + 1] >= '0' && written[i + 1] <= '7';
                     ++digits)
                    value = value * 8 + std::uint32_t(written[++i] - '0');
                appendCodePoint(out, value);
            } else if (const char letter = escapedLetter(e)) {
                out += letter;
            }
            // Any other escape stands for nothing, as Qt reads it.
            keptEnd = out.size();
            continue;
        }
        if (inQuotes) {
            if (c == '"')
                inQuotes = false;
            else
                out += c;
            keptEnd = out.size();
            continue;
        }
        if (c == '"') {
            inQuotes = wasQuoted = true;
            continue;
        }
        if (c == ',')
            return std::nullopt; // a list of texts, not one
        if (c == ';')
            break; // a comment
        out += c;
        if (c != ' ' && c != '\t')
            keptEnd = out.size();
    }
    out.resize(keptEnd);
    if (!wasQuoted && out.starts_with('@')) {
        if (!out.starts_with("@@"))
            return std::nullopt;
        out.erase(0, 1);
    } else if (wasQuoted && out.starts_with("@@")) {
        out.erase(0, 1);
    }
    return out;
}

std::vector<std::string> recentFilesIn(std::string_view settings) {
    const auto document = store::IniDocument::fromBytes(settings);
    const auto sizeText = document.value(listSection, sizeKey);
    long size = 0;
    if (sizeText) {
        const std::string_view digits = store::stripped(*sizeText);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), size);
        if (error != std::errc() || end != digits.data() + digits.size())
            size = 0;
    }
    // By place in the list; the first key of a place counts.
    std::map<long, std::string> byPlace;
    document.forEachKeyAsWritten(listSection, [&](std::string_view key, std::string_view value) {
        const auto separator = key.find_first_of("\\/");
        if (separator == std::string_view::npos ||
            !store::sameIniName(key.substr(separator + 1), "file"))
            return;
        long place = 0;
        const auto [end, error] = std::from_chars(key.data(), key.data() + separator, place);
        if (error != std::errc() || end != key.data() + separator || place < 1 || place > size)
            return;
        if (auto text = fromQtIniValue(value))
            byPlace.emplace(place, std::move(*text));
    });
    std::vector<std::string> files;
    for (auto& [place, file] : byPlace) {
        if (!file.empty() && std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(std::move(file));
    }
    return files;
}

std::string withRecentFiles(std::string_view settings, const std::vector<std::string>& files) {
    auto document = store::IniDocument::fromBytes(settings, files.size() + 2);
    document.removeSection(listSection);
    document.appendSection(listSection);
    for (std::size_t i = 0; i < files.size(); ++i)
        document.appendKey(std::to_string(i + 1) + "\\file", qtIniValue(files[i]));
    document.appendKey(sizeKey, std::to_string(files.size()));
    return document.toBytes();
}

} // namespace talvinor::app
