#include "ooxml/zip_archive.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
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

std::string writeDeflatedArchive(std::vector<DeflatedEntry>&& entries) {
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

namespace {

constexpr std::size_t dictionarySize = 32 * 1024;

// One block as its own raw Deflate stream, with the window and memory level libzip uses, so
// that a single block is libzip's own stream.
Deflater::Block deflateBlock(const std::string& content, const std::string& dictionary, int level,
                             bool last) {
    Deflater::Block block;
    block.size = content.size();
    block.crc = static_cast<std::uint32_t>(crc32(crc32(0, nullptr, 0),
                                                 reinterpret_cast<const Bytef*>(content.data()),
                                                 static_cast<uInt>(content.size())));
    z_stream z{};
    if (deflateInit2(&z, level == 0 ? Z_DEFAULT_COMPRESSION : level, Z_DEFLATED, -MAX_WBITS,
                     MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY) != Z_OK)
        throw ArchiveError("Cannot start the compression");
    const auto end = [&z] { deflateEnd(&z); };
    if (!dictionary.empty() &&
        deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.data()),
                             static_cast<uInt>(dictionary.size())) != Z_OK) {
        end();
        throw ArchiveError("Cannot prime the compression");
    }
    // Out in small steps, so that a block waiting to be joined holds about its compressed size.
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    z.avail_in = static_cast<uInt>(content.size());
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    char out[32 * 1024];
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(out);
        z.avail_out = sizeof out;
        const int status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR) {
            end();
            throw ArchiveError("Cannot compress a block");
        }
        block.deflated.append(out, sizeof out - z.avail_out);
        // A sync flush is complete once it leaves room in the output; a finish once it ends.
        if (last ? status == Z_STREAM_END : z.avail_out != 0)
            break;
    }
    end();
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
    // Blocks still under way refer to nothing of ours, but their results are waited for.
    for (auto& block : m_inFlight)
        if (block.valid())
            block.wait();
}

void Deflater::write(std::string_view piece) {
    if (m_finished)
        throw ArchiveError("\"" + m_entry.name + "\" is finished already");
    while (!piece.empty()) {
        if (m_block.empty())
            m_block.reserve(blockSize);
        const std::size_t n = std::min(piece.size(), blockSize - m_block.size());
        m_block.append(piece.substr(0, n));
        piece.remove_prefix(n);
        if (m_block.size() == blockSize)
            dispatch(false);
    }
}

void Deflater::dispatch(bool last) {
    auto content = std::make_shared<std::string>(std::move(m_block));
    m_block = std::string();
    auto dictionary = std::make_shared<std::string>(std::move(m_dictionary));
    m_dictionary.assign(*content, content->size() - std::min(content->size(), dictionarySize));
    auto task = std::make_shared<std::packaged_task<Block()>>(
        [content, dictionary, level = m_entry.level, last] {
            return deflateBlock(*content, *dictionary, level, last);
        });
    m_inFlight.push_back(task->get_future());
    // The last block with nothing else under way is waited for at once: the caller compresses
    // it itself (all of a small part), rather than handing it over and waiting.
    const bool waitedFor = last && m_inFlight.size() == 1;
    m_workers && !waitedFor ? m_workers->run([task] { (*task)(); }) : (*task)();
    // A few blocks ahead of the writer keep the workers busy (the writer makes content about
    // as fast as four of them compress it, and two or three parts are written at once); more
    // would only hold memory.
    const std::size_t ahead = m_workers ? std::min<std::size_t>(m_workers->threads(), 4) + 1 : 0;
    while (m_inFlight.size() > ahead)
        collectOne();
}

void Deflater::collectOne() {
    Block block = m_inFlight.front().get();
    m_inFlight.pop_front();
    m_entry.deflated.append(block.deflated);
    m_entry.crc = static_cast<std::uint32_t>(
        crc32_combine(m_entry.crc, block.crc, static_cast<z_off_t>(block.size)));
    m_entry.size += block.size;
}

DeflatedEntry Deflater::finish() {
    if (m_finished)
        throw ArchiveError("\"" + m_entry.name + "\" is finished already");
    m_finished = true;
    dispatch(true);
    while (!m_inFlight.empty())
        collectOne();
    return std::move(m_entry);
}

} // namespace talvinor::ooxml::zip
