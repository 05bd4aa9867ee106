#include "reports/xlsx_zip.h"

#include "reports/workbook.h"

#include <ctime>
#include <zip.h>

namespace talvinor::reports::xlsx {

namespace {

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
    std::string message = "Cannot build the workbook package (" + what + ")";
    if (error)
        message += std::string(": ") + zip_error_strerror(error);
    throw WorkbookError(message + ".");
}

// The earliest time a ZIP entry can carry, as a local time: libzip turns the time back into
// the entry's local date and time, so every entry reads 1980-01-01 00:00 in any time zone.
std::time_t entryTime() {
    std::tm start{};
    start.tm_year = 80;
    start.tm_mon = 0;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return std::mktime(&start);
}

// Owns the archive's in-memory source; the archive holds a second reference while open.
class SourceRef {
public:
    explicit SourceRef(zip_source_t* source) : m_source(source) {}
    ~SourceRef() { zip_source_free(m_source); }
    SourceRef(const SourceRef&) = delete;
    SourceRef& operator=(const SourceRef&) = delete;
    zip_source_t* get() const { return m_source; }

private:
    zip_source_t* m_source;
};

class ArchiveRef {
public:
    explicit ArchiveRef(zip_t* archive) : m_archive(archive) {}
    ~ArchiveRef() {
        if (m_archive)
            zip_discard(m_archive);
    }
    ArchiveRef(const ArchiveRef&) = delete;
    ArchiveRef& operator=(const ArchiveRef&) = delete;
    zip_t* get() const { return m_archive; }
    void close() {
        zip_t* archive = m_archive;
        if (zip_close(archive) != 0)
            fail("writing the archive", zip_get_error(archive));
        m_archive = nullptr;
    }

private:
    zip_t* m_archive;
};

} // namespace

std::string zipArchive(const std::vector<ZipEntry>& entries, int level) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* raw = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!raw)
        fail("memory buffer", &error);
    SourceRef buffer(raw);

    std::string bytes;
    {
        zip_source_keep(buffer.get()); // the archive's reference, given up by close or discard
        ArchiveRef archive(zip_open_from_source(buffer.get(), ZIP_CREATE | ZIP_TRUNCATE, &error));
        if (!archive.get()) {
            zip_source_free(buffer.get());
            fail("opening the archive", &error);
        }
        const std::time_t time = entryTime();
        for (const auto& entry : entries) {
            zip_source_t* data =
                zip_source_buffer(archive.get(), entry.data.data(), entry.data.size(), 0);
            if (!data)
                fail(entry.name, zip_get_error(archive.get()));
            const zip_int64_t index =
                zip_file_add(archive.get(), entry.name.c_str(), data, ZIP_FL_ENC_UTF_8);
            if (index < 0) {
                zip_source_free(data);
                fail(entry.name, zip_get_error(archive.get()));
            }
            // libzip would store small entries unless told to deflate them.
            if (zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE,
                                         zip_uint32_t(level)) != 0 ||
                zip_file_set_mtime(archive.get(), zip_uint64_t(index), time, 0) != 0)
                fail(entry.name, zip_get_error(archive.get()));
        }
        archive.close();
    }

    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_source_stat(buffer.get(), &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        fail("reading the archive", zip_source_error(buffer.get()));
    bytes.resize(stat.size);
    if (zip_source_open(buffer.get()) != 0)
        fail("reading the archive", zip_source_error(buffer.get()));
    const zip_int64_t read = zip_source_read(buffer.get(), bytes.data(), bytes.size());
    zip_source_close(buffer.get());
    if (read < 0 || zip_uint64_t(read) != stat.size)
        fail("reading the archive", zip_source_error(buffer.get()));
    return bytes;
}

} // namespace talvinor::reports::xlsx
