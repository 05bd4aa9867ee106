#include "ooxml/zip_archive.h"

#include "text/large_text.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <zip.h>
#ifdef __linux__
#include <sched.h>
#endif
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <zlib.h>

namespace talvinor::ooxml::zip {

namespace {

struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ArchiveCloser>;

struct FileCloser {
    void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using EntryFile = std::unique_ptr<zip_file_t, FileCloser>;

struct SourceFreer {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFreer>;

// The error's text; the error is finished with, as libzip asks.
std::string takeErrorText(zip_error_t* error) {
    std::string text = zip_error_strerror(error);
    zip_error_fini(error);
    return text;
}

std::string archiveError(zip_t* archive) {
    return zip_error_strerror(zip_get_error(archive));
}

std::string sizeText(std::uint64_t bytes) {
    return std::to_string(bytes) + " bytes";
}

// The entry's content, inflated with the limit enforced on the bytes that actually come out.
std::string readEntry(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat,
                      std::uint64_t limit, std::string_view what) {
    const std::string name = stat.name ? stat.name : "?";
    EntryFile file(zip_fopen_index(archive, index, 0));
    if (!file)
        throw ArchiveError(std::string(what) + ": cannot read entry \"" + name +
                           "\": " + archiveError(archive));
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(stat.size));
    char chunk[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file.get(), chunk, sizeof chunk);
        if (got < 0)
            throw ArchiveError(std::string(what) + ": entry \"" + name +
                               "\" is damaged: " + zip_file_strerror(file.get()));
        if (got == 0)
            break;
        if (bytes.size() + static_cast<std::uint64_t>(got) > limit ||
            bytes.size() + static_cast<std::uint64_t>(got) > stat.size)
            throw ArchiveError(std::string(what) + ": entry \"" + name +
                               "\" inflates beyond its stated size or the limit of " +
                               sizeText(limit));
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (bytes.size() != stat.size)
        throw ArchiveError(std::string(what) + ": entry \"" + name + "\" is truncated");
    return bytes;
}

// Adds one entry with its compression and time; the index, or -1 when libzip refused.
zip_int64_t addEntry(zip_t* archive, const Entry& entry) {
    zip_int64_t index = -1;
    if (!entry.name.empty() && entry.name.back() == '/' && entry.data.empty()) {
        index = zip_dir_add(archive, entry.name.c_str(), ZIP_FL_ENC_GUESS);
    } else {
        zip_source_t* content = zip_source_buffer(archive, entry.data.data(), entry.data.size(), 0);
        if (!content)
            return -1;
        index = zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(content);
            return -1;
        }
        // libzip would store small entries unless told to deflate them.
        const auto at = static_cast<zip_uint64_t>(index);
        const int set = entry.deflated
                            ? zip_set_file_compression(archive, at, ZIP_CM_DEFLATE,
                                                       static_cast<zip_uint32_t>(entry.level))
                            : zip_set_file_compression(archive, at, ZIP_CM_STORE, 0);
        if (set != 0)
            return -1;
    }
    if (index >= 0 && entry.modified != 0 &&
        zip_file_set_mtime(archive, static_cast<zip_uint64_t>(index), entry.modified, 0) != 0)
        return -1;
    return index;
}

} // namespace

std::vector<Entry> readArchive(std::string_view container, const ReadLimits& limits,
                               std::string_view what) {
    if (container.size() > limits.maxPackageBytes)
        throw ArchiveError(std::string(what) + ": the file is larger than " +
                           sizeText(limits.maxPackageBytes));
    zip_error_t error;
    zip_error_init(&error);
    Source source(zip_source_buffer_create(container.data(), container.size(), 0, &error));
    if (!source)
        throw ArchiveError(std::string(what) + ": " + takeErrorText(&error));
    Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        throw ArchiveError(std::string(what) + " is not a valid package: " + takeErrorText(&error));
    zip_error_fini(&error);
    source.release(); // the archive owns it now

    const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    if (count < 0 || static_cast<std::uint64_t>(count) > limits.maxEntries)
        throw ArchiveError(std::string(what) + ": the package holds more than " +
                           std::to_string(limits.maxEntries) + " entries");

    // Check the stated sizes of all entries before inflating any of them.
    std::vector<zip_stat_t> stats(static_cast<std::size_t>(count));
    std::uint64_t total = 0;
    for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
        zip_stat_t& stat = stats[i];
        zip_stat_init(&stat);
        if (zip_stat_index(archive.get(), i, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_NAME) ||
            !(stat.valid & ZIP_STAT_SIZE))
            throw ArchiveError(std::string(what) + ": entry " + std::to_string(i) +
                               " cannot be read: " + archiveError(archive.get()));
        if (stat.size > limits.maxEntryBytes)
            throw ArchiveError(std::string(what) + ": entry \"" + stat.name + "\" is larger than " +
                               sizeText(limits.maxEntryBytes));
        total += stat.size;
        if (total > limits.maxTotalBytes)
            throw ArchiveError(std::string(what) + ": the entries together are larger than " +
                               sizeText(limits.maxTotalBytes));
    }

    std::vector<Entry> entries;
    entries.reserve(stats.size());
    for (zip_uint64_t i = 0; i < stats.size(); ++i) {
        const zip_stat_t& stat = stats[i];
        Entry entry;
        entry.name = stat.name;
        entry.data = readEntry(archive.get(), i, stat, limits.maxEntryBytes, what);
        entry.deflated = !(stat.valid & ZIP_STAT_COMP_METHOD) || stat.comp_method != ZIP_CM_STORE;
        entry.modified = (stat.valid & ZIP_STAT_MTIME) ? stat.mtime : 0;
        entries.push_back(std::move(entry));
    }
    return entries;
}

namespace {

// An empty container in memory that libzip writes into on close.
struct OpenArchive {
    Source target;
    Archive archive;
};

OpenArchive createArchive() {
    zip_error_t error;
    zip_error_init(&error);
    Source target(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!target)
        throw ArchiveError("Cannot create the package: " + takeErrorText(&error));
    Archive archive(zip_open_from_source(target.get(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive)
        throw ArchiveError("Cannot create the package: " + takeErrorText(&error));
    zip_error_fini(&error);
    zip_source_keep(target.get()); // survives zip_close, which writes into it
    return {std::move(target), std::move(archive)};
}

// Closes the archive, which writes it; `written` runs once libzip has read every source.
std::string closeArchive(OpenArchive& open, const std::function<void()>& written = {}) {
    if (zip_close(open.archive.get()) != 0)
        throw ArchiveError("Cannot write the package: " + archiveError(open.archive.get()));
    open.archive.release(); // zip_close freed it
    if (written)
        written();

    zip_source_t* target = open.target.get();
    zip_stat_t stat;
    zip_stat_init(&stat);
    std::string bytes;
    if (zip_source_stat(target, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) &&
        zip_source_open(target) == 0) {
        bytes.resize(static_cast<std::size_t>(stat.size));
        const zip_int64_t read = zip_source_read(target, bytes.data(), bytes.size());
        zip_source_close(target);
        if (read < 0 || static_cast<zip_uint64_t>(read) != stat.size)
            bytes.clear();
    }
    if (bytes.empty())
        throw ArchiveError("Cannot read the written package back");
    return bytes;
}

// Hands libzip an entry's compressed bytes with their method, sizes and CRC, so that it
// copies them into the container instead of compressing anything itself.
struct DeflatedSource {
    const DeflatedEntry* entry;
    std::size_t offset = 0;
    zip_error_t error;
};

zip_int64_t readDeflated(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto& source = *static_cast<DeflatedSource*>(state);
    const DeflatedEntry& entry = *source.entry;
    switch (command) {
    case ZIP_SOURCE_OPEN:
        source.offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        const std::size_t left = entry.deflated.size() - source.offset;
        const std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(length));
        std::memcpy(data, entry.deflated.data() + source.offset, n);
        source.offset += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    case ZIP_SOURCE_STAT: {
        auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source.error);
        if (!stat)
            return -1;
        zip_stat_init(stat);
        stat->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC;
        stat->size = entry.size;
        stat->comp_size = entry.deflated.size();
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = entry.crc;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&source.error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&source.error);
        delete &source;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return ZIP_SOURCE_SUPPORTS_READABLE;
    default:
        zip_error_set(&source.error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

} // namespace

std::string writeArchive(const std::vector<Entry>& entries) {
    OpenArchive open = createArchive();
    for (const Entry& entry : entries)
        if (addEntry(open.archive.get(), entry) < 0)
            throw ArchiveError("Cannot add \"" + entry.name +
                               "\" to the package: " + archiveError(open.archive.get()));
    return closeArchive(open);
}

namespace {

std::string libzipDeflatedArchive(std::vector<DeflatedEntry>&& entries) {
    OpenArchive open = createArchive();
    zip_t* archive = open.archive.get();
    for (const DeflatedEntry& entry : entries) {
        const auto fail = [&] {
            throw ArchiveError("Cannot add \"" + entry.name +
                               "\" to the package: " + archiveError(archive));
        };
        auto* state = new DeflatedSource{&entry, 0, {}};
        zip_error_init(&state->error);
        zip_source_t* content = zip_source_function(archive, readDeflated, state);
        if (!content) {
            zip_error_fini(&state->error);
            delete state;
            fail();
        }
        const zip_int64_t index =
            zip_file_add(archive, entry.name.c_str(), content, ZIP_FL_ENC_GUESS);
        if (index < 0) {
            zip_source_free(content);
            fail();
        }
        const auto at = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE,
                                     static_cast<zip_uint32_t>(entry.level)) != 0 ||
            (entry.modified != 0 && zip_file_set_mtime(archive, at, entry.modified, 0) != 0))
            fail();
    }
    // The compressed entries go before the container is copied out of libzip's buffer.
    return closeArchive(open, [&entries] { std::vector<DeflatedEntry>().swap(entries); });
}

// What libzip writes of an entry that its content does not decide, as read from a container
// of one empty entry that libzip wrote with the same level and time.
struct EntryMarks {
    std::uint16_t needed = 0; // the version needed to extract
    std::uint16_t flags = 0;
    std::uint16_t time = 0; // the DOS time and date
    std::uint16_t date = 0;
    std::uint16_t madeBy = 0;
    std::uint32_t attributes = 0; // the external file attributes
};

constexpr std::size_t localHeaderSize = 30;
constexpr std::size_t centralHeaderSize = 46;
constexpr std::size_t endRecordSize = 22;

void put16(char*& out, std::uint32_t value) {
    *out++ = char(value & 0xFF);
    *out++ = char((value >> 8) & 0xFF);
}
void put32(char*& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}
std::uint32_t read16(std::string_view bytes, std::size_t at) {
    return std::uint32_t(std::uint8_t(bytes[at])) | std::uint32_t(std::uint8_t(bytes[at + 1])) << 8;
}
std::uint32_t read32(std::string_view bytes, std::size_t at) {
    return read16(bytes, at) | read16(bytes, at + 2) << 16;
}

// What the local header and the central directory's header of an entry have in common, from
// the version needed on.
void putHeader(char*& out, const EntryMarks& mark, std::uint32_t crc, std::uint64_t compressed,
               std::uint64_t size, std::size_t nameSize) {
    put16(out, mark.needed);
    put16(out, mark.flags);
    put16(out, 8); // Deflate
    put16(out, mark.time);
    put16(out, mark.date);
    put32(out, crc);
    put32(out, std::uint32_t(compressed));
    put32(out, std::uint32_t(size));
    put16(out, std::uint32_t(nameSize));
    put16(out, 0); // no extra field
}

void putLocalHeader(char*& out, const EntryMarks& mark, std::uint32_t crc, std::uint64_t compressed,
                    std::uint64_t size, std::string_view name) {
    put32(out, 0x04034b50);
    putHeader(out, mark, crc, compressed, size, name.size());
    out = std::copy(name.begin(), name.end(), out);
}

void putCentralHeader(char*& out, const EntryMarks& mark, std::uint32_t crc,
                      std::uint64_t compressed, std::uint64_t size, std::string_view name,
                      std::uint32_t offset) {
    put32(out, 0x02014b50);
    put16(out, mark.madeBy);
    putHeader(out, mark, crc, compressed, size, name.size());
    put16(out, 0); // no comment
    put16(out, 0); // disk 0
    put16(out, 0); // no internal attributes
    put32(out, mark.attributes);
    put32(out, offset);
    out = std::copy(name.begin(), name.end(), out);
}

void putEndRecord(char*& out, std::size_t entries, std::uint32_t directorySize,
                  std::uint32_t directory) {
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, std::uint32_t(entries));
    put16(out, std::uint32_t(entries));
    put32(out, directorySize);
    put32(out, directory);
    put16(out, 0); // no comment
}

// The container as libzip lays it out for entries with ASCII names, no extra fields and no
// comments: each local header and its compressed bytes, the central directory, its end.
std::string plainContainer(const std::vector<DeflatedEntry>& entries,
                           const std::vector<EntryMarks>& marks) {
    std::uint64_t size = endRecordSize;
    for (const DeflatedEntry& entry : entries)
        size += localHeaderSize + centralHeaderSize + 2 * entry.name.size() + entry.deflated.size();
    std::string bytes;
    text::reserveLarge(bytes, std::size_t(size));
    bytes.resize(std::size_t(size));
    char* out = bytes.data();
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DeflatedEntry& entry = entries[i];
        offsets.push_back(std::uint32_t(out - bytes.data()));
        putLocalHeader(out, marks[i], entry.crc, entry.deflated.size(), entry.size, entry.name);
        out = std::copy(entry.deflated.begin(), entry.deflated.end(), out);
    }
    const auto directory = std::uint32_t(out - bytes.data());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const DeflatedEntry& entry = entries[i];
        putCentralHeader(out, marks[i], entry.crc, entry.deflated.size(), entry.size, entry.name,
                         offsets[i]);
    }
    const auto end = std::uint32_t(out - bytes.data());
    putEndRecord(out, entries.size(), end - directory, directory);
    return bytes;
}

// The marks libzip gives an entry of this level and time; nothing when its container of such
// an entry is not the plain one that plainContainer writes.
std::optional<EntryMarks> libzipMarks(int level, std::time_t modified) {
    DeflatedEntry sample;
    sample.name = "a";
    sample.deflated = std::string("\x03\x00", 2); // an empty Deflate stream
    sample.crc = 0;
    sample.size = 0;
    sample.modified = modified;
    sample.level = level;
    std::vector<DeflatedEntry> one{sample};
    const std::string written = libzipDeflatedArchive(std::move(one));
    const std::size_t central = localHeaderSize + 1 + 2;
    if (written.size() != central + centralHeaderSize + 1 + endRecordSize ||
        read32(written, central) != 0x02014b50)
        return std::nullopt;
    EntryMarks marks;
    marks.needed = std::uint16_t(read16(written, 4));
    marks.flags = std::uint16_t(read16(written, 6));
    marks.time = std::uint16_t(read16(written, 10));
    marks.date = std::uint16_t(read16(written, 12));
    marks.madeBy = std::uint16_t(read16(written, central + 4));
    marks.attributes = read32(written, central + 38);
    if (plainContainer({sample}, {marks}) != written)
        return std::nullopt;
    return marks;
}

// What the plain layout asks of an entry, known before its content is compressed.
struct EntryShape {
    std::string_view name;
    int level = 0;
    std::time_t modified{0};
    std::uint64_t size = 0;           // bytes of the content
    std::uint64_t deflatedAtMost = 0; // bytes of its Deflate stream, or more
};

// libzip's marks of every entry when libzip would lay the container out plainly; nothing when
// libzip must write it (a name outside ASCII, the time of writing, 4 GB or more).
std::optional<std::vector<EntryMarks>> plainMarks(const std::vector<EntryShape>& shapes) {
    bool plain = shapes.size() < 0xFFFF;
    std::uint64_t total = 0;
    for (const EntryShape& entry : shapes) {
        total += localHeaderSize + centralHeaderSize + 2 * entry.name.size() + entry.deflatedAtMost;
        plain =
            plain && entry.modified != 0 && !entry.name.empty() && entry.name.size() < 0xFFFF &&
            entry.size < 0xFFFFFFFF && entry.deflatedAtMost < 0xFFFFFFFF &&
            std::all_of(
                entry.name.begin(), entry.name.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
    }
    plain = plain && total < 0xFFFFFFFF;
    std::vector<EntryMarks> marks;
    for (std::size_t i = 0; plain && i < shapes.size(); ++i) {
        const auto same = std::find_if(
            shapes.begin(), shapes.begin() + std::ptrdiff_t(i), [&](const EntryShape& earlier) {
                return earlier.level == shapes[i].level && earlier.modified == shapes[i].modified;
            });
        if (same != shapes.begin() + std::ptrdiff_t(i)) {
            marks.push_back(marks[std::size_t(same - shapes.begin())]);
            continue;
        }
        const auto libzip = libzipMarks(shapes[i].level, shapes[i].modified);
        plain = libzip.has_value();
        if (plain)
            marks.push_back(*libzip);
    }
    if (!plain)
        return std::nullopt;
    return marks;
}

// The most bytes that Deflate makes of content of this size in Deflater's blocks: zlib's own
// bound for one stream, and a little for each block's end.
std::uint64_t deflatedBound(std::uint64_t size) {
    return size + (size >> 10) + 64 * (size / Deflater::blockSize + 2);
}

} // namespace

// Handed the compressed entries, libzip would copy them into a buffer of its own and that into
// the string, one thread's work on the largest report. So the container is laid out here, in
// one piece, as libzip lays it out (its marks taken from a container it writes of one empty
// entry of each level and time, and checked against it); libzip writes it whenever the entries
// need more than that plain layout (a name outside ASCII, the time of writing, 4 GB or more).
std::string writeDeflatedArchive(std::vector<DeflatedEntry>&& entries) {
    std::vector<EntryShape> shapes;
    shapes.reserve(entries.size());
    for (const DeflatedEntry& entry : entries)
        shapes.push_back(
            {entry.name, entry.level, entry.modified, entry.size, entry.deflated.size()});
    const auto marks = plainMarks(shapes);
    if (!marks)
        return libzipDeflatedArchive(std::move(entries));
    std::string bytes = plainContainer(entries, *marks);
    std::vector<DeflatedEntry>().swap(entries);
    return bytes;
}

namespace {

// The bytes of a container on their way to its output: gathered into steps of flushStep, so that
// the many small entries and blocks cost few writes, and handed on as soon as a step is full.
// An entry's local header, known only at the entry's end, is put in its room again: still in
// the step when the step has not gone yet, at its offset in the output otherwise.
class Gathered final : public Deflater::BlockSink {
public:
    static constexpr std::size_t flushStep = 1 << 20;

    explicit Gathered(ContainerOutput& out) : m_out(out) {}

    std::uint64_t position() const { return m_handed + m_step.size(); }

    void take(std::string_view bytes) override {
        if (m_step.size() + bytes.size() < flushStep) {
            m_step.append(bytes);
            return;
        }
        flush();
        // A large piece, as the blocks of an entry that waited for the ones before it, goes
        // out as it is.
        if (bytes.size() >= flushStep) {
            m_out.append(bytes);
            m_handed += bytes.size();
        } else {
            m_step.append(bytes);
        }
    }

    void putAgain(std::uint64_t offset, std::string_view bytes) {
        if (offset >= m_handed) {
            std::copy(bytes.begin(), bytes.end(),
                      m_step.begin() + std::ptrdiff_t(offset - m_handed));
        } else {
            m_out.writeAt(offset, bytes);
        }
    }

    void flush() {
        if (m_step.empty())
            return;
        m_out.append(m_step);
        m_handed += m_step.size();
        m_step.clear();
    }

private:
    ContainerOutput& m_out;
    std::string m_step;
    std::uint64_t m_handed = 0; // bytes handed to the output
};

} // namespace

void writeDeflatedArchive(std::vector<ArchiveEntry>&& entries, ContainerOutput& out) {
    std::vector<EntryShape> shapes;
    shapes.reserve(entries.size());
    for (const ArchiveEntry& entry : entries) {
        if (entry.deflater) {
            const Deflater& d = *entry.deflater;
            shapes.push_back(
                {d.name(), d.level(), d.modified(), d.size(), deflatedBound(d.size())});
        } else {
            const DeflatedEntry& e = entry.finished;
            shapes.push_back({e.name, e.level, e.modified, e.size, e.deflated.size()});
        }
    }
    const auto marks = plainMarks(shapes);
    shapes.clear();
    if (!marks) {
        // libzip writes it, as it would the entries held whole.
        std::vector<DeflatedEntry> held;
        held.reserve(entries.size());
        for (ArchiveEntry& entry : entries)
            held.push_back(entry.deflater ? entry.deflater->finish() : std::move(entry.finished));
        std::vector<ArchiveEntry>().swap(entries);
        out.append(writeDeflatedArchive(std::move(held)));
        return;
    }

    struct Written {
        std::string name;
        std::uint32_t crc = 0;
        std::uint64_t compressed = 0;
        std::uint64_t size = 0;
        std::uint32_t offset = 0;
    };
    std::vector<Written> written;
    written.reserve(entries.size());
    Gathered gathered(out);
    Deflater* sending = nullptr;
    try {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const EntryMarks& mark = (*marks)[i];
            ArchiveEntry& entry = entries[i];
            const auto offset = std::uint32_t(gathered.position());
            const std::string name = entry.deflater ? entry.deflater->name() : entry.finished.name;
            std::string header(localHeaderSize + name.size(), '\0');
            char* end = header.data();
            if (!entry.deflater) {
                DeflatedEntry& e = entry.finished;
                putLocalHeader(end, mark, e.crc, e.deflated.size(), e.size, e.name);
                gathered.take(header);
                gathered.take(e.deflated);
                written.push_back({std::move(e.name), e.crc, e.deflated.size(), e.size, offset});
                std::string().swap(e.deflated);
                continue;
            }
            // The header's room, then the blocks as they come; the header once they are all in.
            putLocalHeader(end, mark, 0, 0, 0, name);
            gathered.take(header);
            sending = entry.deflater;
            sending->sendTo(&gathered);
            DeflatedEntry e = sending->finish();
            sending->sendTo(nullptr);
            sending = nullptr;
            const std::uint64_t compressed =
                gathered.position() - offset - localHeaderSize - name.size();
            // The layout was chosen for the content written before the container began.
            if (e.size >= 0xFFFFFFFF || compressed >= 0xFFFFFFFF)
                throw ArchiveError("\"" + name + "\" grew beyond the container's plain layout");
            end = header.data();
            putLocalHeader(end, mark, e.crc, compressed, e.size, name);
            gathered.putAgain(offset, header);
            written.push_back({name, e.crc, compressed, e.size, offset});
        }
    } catch (...) {
        // Blocks still under way go into their entry again, not to the gone output.
        if (sending)
            sending->sendTo(nullptr);
        throw;
    }
    const auto directory = std::uint32_t(gathered.position());
    std::string tail;
    std::size_t tailSize = endRecordSize;
    for (const Written& entry : written)
        tailSize += centralHeaderSize + entry.name.size();
    tail.resize(tailSize);
    char* at = tail.data();
    for (std::size_t i = 0; i < written.size(); ++i) {
        const Written& entry = written[i];
        putCentralHeader(at, (*marks)[i], entry.crc, entry.compressed, entry.size, entry.name,
                         entry.offset);
    }
    const auto directorySize = std::uint32_t(at - tail.data());
    putEndRecord(at, written.size(), directorySize, directory);
    gathered.take(tail);
    gathered.flush();
}

// CompressionWorkers ---------------------------------------------------------------------------

unsigned CompressionWorkers::defaultThreads() {
#ifdef __linux__
    // The cores this process may run on: fewer than the machine's under taskset or a container.
    cpu_set_t cores;
    if (sched_getaffinity(0, sizeof cores, &cores) == 0)
        return std::clamp(unsigned(CPU_COUNT(&cores)), 1u, maxThreads);
#endif
    return std::clamp(std::thread::hardware_concurrency(), 1u, maxThreads);
}

CompressionWorkers::CompressionWorkers(unsigned threads) {
    // One thread gains nothing over the caller compressing itself.
    if (threads >= 2)
        m_limit = std::min(threads, maxThreads);
}

CompressionWorkers::~CompressionWorkers() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (auto& thread : m_threads)
        thread.join();
}

unsigned CompressionWorkers::started() const {
    std::lock_guard lock(m_mutex);
    return unsigned(m_threads.size());
}

void CompressionWorkers::run(std::function<void()> job) {
    if (m_limit == 0) {
        job();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
        // Starting a thread costs more than a small job: one is started only for a job that no
        // waiting worker will take.
        if (m_waiting < m_jobs.size() && m_threads.size() < m_limit) {
#ifdef __GLIBC__
            // A malloc arena of its own for every worker would keep the blocks that worker once
            // held (some 12 MB over 15 workers for a report of 10^6 items); four serve them as
            // fast.
            static std::once_flag fewerArenas;
            std::call_once(fewerArenas, [] { mallopt(M_ARENA_MAX, 4); });
#endif
            m_threads.emplace_back([this] { work(); });
        }
    }
    m_wake.notify_one();
}

void CompressionWorkers::work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_waiting;
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        --m_waiting;
        if (m_jobs.empty())
            return;
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

// Deflater ------------------------------------------------------------------------------------

void ContentSink::writeMade(std::shared_ptr<const ContentMaker> piece) {
    std::string bytes;
    bytes.reserve(piece->size());
    piece->make(bytes);
    write(bytes);
}

namespace {

constexpr std::size_t dictionarySize = 32 * 1024;

// Hands the bytes of the pieces from `from` to `to` to `take` in order, each made piece made
// once into a buffer of the thread that is kept for its next block.
template <typename Take>
void visitContent(const std::vector<Deflater::Piece>& pieces, std::uint64_t from, std::uint64_t to,
                  Take take) {
    thread_local std::string made;
    for (const Deflater::Piece& piece : pieces) {
        const std::uint64_t first = std::max(from, piece.start);
        const std::uint64_t last = std::min(to, piece.start + piece.size);
        if (first >= last)
            continue;
        std::string_view bytes;
        if (piece.held) {
            bytes = *piece.held;
        } else {
            made.clear();
            piece.made->make(made);
            if (made.size() != piece.size)
                throw ArchiveError("A piece of content was made in another size than stated");
            bytes = made;
        }
        take(first, bytes.substr(std::size_t(first - piece.start), std::size_t(last - first)));
    }
}

// A compression state of this thread at the level, ready for a new stream: made once a
// thread and reset for every block, so that its half a megabyte is not taken and handed back
// (and its pages not faulted in) block after block. A reset stream compresses exactly as a
// new one.
z_stream& threadStream(int level) {
    struct Stream {
        z_stream z{};
        int level = -1;
        ~Stream() {
            if (level >= 0)
                deflateEnd(&z);
        }
    };
    thread_local Stream stream;
    if (stream.level == level) {
        if (deflateReset(&stream.z) != Z_OK)
            throw ArchiveError("Cannot start the compression");
        return stream.z;
    }
    if (stream.level >= 0)
        deflateEnd(&stream.z);
    stream.z = z_stream{};
    stream.level = -1;
    if (deflateInit2(&stream.z, level == 0 ? Z_DEFAULT_COMPRESSION : level, Z_DEFLATED, -MAX_WBITS,
                     MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ArchiveError("Cannot start the compression");
    stream.level = level;
    return stream.z;
}

// The block from `start` to `end` of the content as its own raw Deflate stream, primed with
// the content from `from` to `start`, with the window and memory level libzip uses, so that a
// single block is libzip's own stream.
Deflater::Block deflateBlock(const std::vector<Deflater::Piece>& pieces, std::uint64_t from,
                             std::uint64_t start, std::uint64_t end, int level, bool last) {
    Deflater::Block block;
    block.size = end - start;
    block.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    z_stream& z = threadStream(level);
    // Out in small steps, so that a block waiting to be joined holds about its compressed size.
    char out[32 * 1024];
    const auto compress = [&](std::string_view bytes, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        z.avail_in = static_cast<uInt>(bytes.size());
        for (;;) {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            const int status = deflate(&z, flush);
            if (status == Z_STREAM_ERROR)
                throw ArchiveError("Cannot compress a block");
            block.deflated.append(out, sizeof out - z.avail_out);
            // Input taken is done with once the output has room left; a finish once it ends.
            if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_out != 0)
                break;
        }
    };
    std::string dictionary;
    bool primed = false;
    const auto prime = [&] {
        if (!dictionary.empty() &&
            deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                                 static_cast<uInt>(dictionary.size())) != Z_OK)
            throw ArchiveError("Cannot prime the compression");
        primed = true;
    };
    visitContent(pieces, from, end, [&](std::uint64_t at, std::string_view bytes) {
        if (at < start) {
            const auto n = std::size_t(std::min<std::uint64_t>(bytes.size(), start - at));
            dictionary.append(bytes.substr(0, n));
            bytes.remove_prefix(n);
        }
        if (bytes.empty())
            return;
        if (!primed)
            prime();
        block.crc = static_cast<std::uint32_t>(
            crc32_z(block.crc, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
        compress(bytes, Z_NO_FLUSH);
    });
    if (!primed)
        prime();
    compress({}, last ? Z_FINISH : Z_SYNC_FLUSH);
    return block;
}

} // namespace

Deflater::Deflater(std::string name, int level, std::time_t modified, CompressionWorkers* workers)
    : m_workers(workers) {
    m_entry.name = std::move(name);
    m_entry.modified = modified;
    m_entry.level = level;
    m_entry.crc = static_cast<std::uint32_t>(crc32(0, nullptr, 0));
    if (level < 0 || level > 9)
        throw ArchiveError("Cannot compress \"" + m_entry.name + "\" at level " +
                           std::to_string(level));
}

Deflater::~Deflater() {
    // Blocks still under way join this deflater: they are waited for.
    for (auto& block : m_inFlight)
        if (block.done.valid())
            block.done.wait();
}

void Deflater::write(std::string_view piece) {
    if (m_finished)
        throw ArchiveError("\"" + m_entry.name + "\" is finished already");
    while (!piece.empty()) {
        if (m_held.empty())
            m_held.reserve(std::min<std::size_t>(blockSize, piece.size() + 64 * 1024));
        const std::size_t n =
            std::min<std::size_t>(piece.size(), m_blockStart + blockSize - m_written);
        m_held.append(piece.substr(0, n));
        m_written += n;
        piece.remove_prefix(n);
        if (m_written == m_blockStart + blockSize)
            dispatch(false);
    }
}

void Deflater::writeMade(std::shared_ptr<const ContentMaker> piece) {
    if (m_finished)
        throw ArchiveError("\"" + m_entry.name + "\" is finished already");
    const std::uint64_t size = piece->size();
    if (size == 0)
        return;
    closeHeld();
    m_pieces.push_back({m_written, size, nullptr, std::move(piece)});
    m_written += size;
    while (m_written >= m_blockStart + blockSize)
        dispatch(false);
}

void Deflater::closeHeld() {
    if (m_held.empty())
        return;
    const std::uint64_t size = m_held.size();
    m_pieces.push_back(
        {m_written - size, size, std::make_shared<const std::string>(std::move(m_held)), nullptr});
    m_held = std::string();
}

void Deflater::dispatch(bool last) {
    closeHeld();
    const std::uint64_t start = m_blockStart;
    const std::uint64_t end = last ? m_written : start + blockSize;
    const std::uint64_t from = start - std::min<std::uint64_t>(start, dictionarySize);
    std::vector<Piece> pieces;
    bool holdsBytes = false;
    for (const Piece& piece : m_pieces)
        if (piece.start < end && piece.start + piece.size > from) {
            pieces.push_back(piece);
            holdsBytes = holdsBytes || piece.held;
        }
    m_blockStart = end;
    // What the next block's priming still needs stays.
    const std::uint64_t kept = end - std::min<std::uint64_t>(end, dictionarySize);
    while (!m_pieces.empty() && m_pieces.front().start + m_pieces.front().size <= kept)
        m_pieces.pop_front();
    auto task = std::make_shared<std::packaged_task<void()>>(
        [this, index = m_dispatched++, pieces = std::move(pieces), from, start, end,
         level = m_entry.level,
         last] { join(index, deflateBlock(pieces, from, start, end, level, last)); });
    m_inFlight.push_back({task->get_future(), holdsBytes});
    m_holdingBlocks += holdsBytes ? 1 : 0;
    // The last block with nothing else under way is waited for at once: the caller compresses
    // it itself (all of a small part), rather than handing it over and waiting.
    const bool waitedFor = last && m_inFlight.size() == 1;
    m_workers && !waitedFor ? m_workers->run([task] { (*task)(); }) : (*task)();
    // A few blocks of held content ahead of the writer keep the workers busy (the writer makes
    // content about as fast as four of them compress it, and two or three parts are written at
    // once); more would only hold memory. Blocks of made pieces hold nothing until they run.
    const std::size_t ahead = m_workers ? std::min<std::size_t>(m_workers->threads(), 4) + 1 : 0;
    while (m_holdingBlocks > ahead)
        collectOne();
}

void Deflater::collectOne() {
    InFlight next = std::move(m_inFlight.front());
    m_inFlight.pop_front();
    m_holdingBlocks -= next.holdsBytes ? 1 : 0;
    next.done.get(); // a block that failed throws here
}

void Deflater::join(std::size_t index, Block block) {
    std::lock_guard lock(m_joining);
    if (index != m_joined) {
        m_waiting.emplace(index, std::move(block));
        return;
    }
    for (;;) {
        if (m_sink)
            m_sink->take(block.deflated);
        else
            m_entry.deflated.append(block.deflated);
        m_entry.crc = static_cast<std::uint32_t>(
            crc32_combine(m_entry.crc, block.crc, static_cast<z_off_t>(block.size)));
        m_entry.size += block.size;
        ++m_joined;
        const auto next = m_waiting.find(m_joined);
        if (next == m_waiting.end())
            return;
        block = std::move(next->second);
        m_waiting.erase(next);
    }
}

void Deflater::sendTo(BlockSink* sink) {
    std::lock_guard lock(m_joining);
    m_sink = sink;
    if (m_sink && !m_entry.deflated.empty()) {
        m_sink->take(m_entry.deflated);
        std::string().swap(m_entry.deflated);
    }
}

DeflatedEntry Deflater::finish() {
    if (m_finished)
        throw ArchiveError("\"" + m_entry.name + "\" is finished already");
    m_finished = true;
    dispatch(true);
    while (!m_inFlight.empty())
        collectOne();
    m_pieces.clear();
    std::lock_guard lock(m_joining);
    return std::move(m_entry);
}

} // namespace talvinor::ooxml::zip
