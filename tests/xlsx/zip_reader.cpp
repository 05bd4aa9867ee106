#include "zip_reader.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace talvinor::test {

std::vector<ZipEntryRead> readZip(const std::string& archive) {
    std::vector<ZipEntryRead> entries;
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!source) {
        ADD_FAILURE() << zip_error_strerror(&error);
        return entries;
    }
    zip_t* zip = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!zip) {
        ADD_FAILURE() << "not a readable ZIP archive: " << zip_error_strerror(&error);
        zip_source_free(source);
        return entries;
    }
    const zip_int64_t count = zip_get_num_entries(zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t stat;
        if (zip_stat_index(zip, zip_uint64_t(i), 0, &stat) != 0) {
            ADD_FAILURE() << "entry " << i << ": " << zip_strerror(zip);
            break;
        }
        ZipEntryRead entry;
        entry.name = stat.name;
        entry.method = stat.comp_method;
        entry.mtime = stat.mtime;
        entry.data.resize(stat.size);
        zip_file_t* file = zip_fopen_index(zip, zip_uint64_t(i), 0);
        if (!file) {
            ADD_FAILURE() << entry.name << ": " << zip_strerror(zip);
            break;
        }
        const zip_int64_t read = zip_fread(file, entry.data.data(), entry.data.size());
        zip_fclose(file);
        if (read < 0 || zip_uint64_t(read) != stat.size)
            ADD_FAILURE() << entry.name << ": short read";
        entries.push_back(std::move(entry));
    }
    zip_close(zip);
    return entries;
}

std::string zipEntry(const std::string& archive, const std::string& name) {
    for (auto& entry : readZip(archive))
        if (entry.name == name)
            return std::move(entry.data);
    ADD_FAILURE() << "no entry " << name;
    return {};
}

} // namespace talvinor::test
