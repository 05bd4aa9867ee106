#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// The ZIP container under both document formats, over libzip, built and read in memory.
namespace talvinor::ooxml::zip {

// A container that cannot be read or written; the message says which and why.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One entry of a container, held uncompressed.
struct Entry {
    std::string name;        // as stored; a folder entry ends with '/' and holds nothing
    std::string data;        // the uncompressed content
    bool deflated = true;    // Deflate, or stored as it is
    std::time_t modified{0}; // the entry's time; 0 takes the time of writing
    int level = 0;           // the Deflate level, 1 to 9; 0 leaves it to libzip (its best)
};

// What reading a container from outside may cost at most. A hostile one (a zip bomb, a
// central directory with millions of entries) is refused before it can exhaust memory.
struct ReadLimits {
    std::uint64_t maxPackageBytes = 32u << 20; // the file itself
    std::size_t maxEntries = 1000;
    std::uint64_t maxEntryBytes = 64u << 20; // one entry, uncompressed
    std::uint64_t maxTotalBytes = 96u << 20; // all entries, uncompressed
};

// Reads every entry of the container within the limits. The uncompressed sizes are enforced
// while inflating, so a central directory that understates them does not get past. Throws
// ArchiveError naming `what` (the file) on a malformed, damaged or oversized container. An
// entry read back has level 0: the container does not record it.
std::vector<Entry> readArchive(std::string_view container, const ReadLimits& limits,
                               std::string_view what);

// The container with the entries in the given order and with no entries of its own, so the
// same entries with fixed times always give the same bytes. Throws ArchiveError when libzip
// refuses.
std::string writeArchive(const std::vector<Entry>& entries);

// Content whose bytes are made where they are needed instead of being held: its size is known
// beforehand, and every call of make(), on any thread, appends the same bytes of that size.
class ContentMaker {
public:
    virtual ~ContentMaker() = default;
    virtual std::size_t size() const = 0;
    virtual void make(std::string& out) const = 0;
};

// Where an entry's content goes while it is produced, piece by piece.
class ContentSink {
public:
    virtual ~ContentSink() = default;
    virtual void write(std::string_view piece) = 0;
    // A piece made on demand, which the sink may make later and on another thread; this one
    // makes it at once and writes it.
    virtual void writeMade(std::shared_ptr<const ContentMaker> piece);
};

// Collects the content whole, for the callers that want to see it.
class TextSink : public ContentSink {
public:
    explicit TextSink(std::string& text) : m_text(text) {}
    void write(std::string_view piece) override { m_text.append(piece); }

private:
    std::string& m_text;
};

// An entry whose content was Deflate-compressed as it came, so that only the compressed bytes
// ever existed whole.
struct DeflatedEntry {
    std::string name;
    std::string deflated;    // one raw Deflate stream (RFC 1951)
    std::uint32_t crc = 0;   // CRC-32 of the content
    std::uint64_t size = 0;  // bytes of the content
    std::time_t modified{0}; // 0 takes the time of writing
    int level = 0;           // the level it was compressed at, recorded in the entry's flags
};

// Threads that compress blocks of entries side by side. With no thread the deflaters compress
// every block themselves, in the same blocks: the bytes never depend on the thread count.
class CompressionWorkers {
public:
    // The threads worth starting here: one per core the process may run on, at most
    // maxThreads.
    static unsigned defaultThreads();
    static constexpr unsigned maxThreads = 16;

    // At most this many threads; fewer than two is none.
    explicit CompressionWorkers(unsigned threads);
    ~CompressionWorkers();
    CompressionWorkers(const CompressionWorkers&) = delete;
    CompressionWorkers& operator=(const CompressionWorkers&) = delete;

    // The threads that may work side by side.
    unsigned threads() const { return m_limit; }
    // The threads started so far: one is started only when a job finds no worker waiting, so a
    // small package, whose blocks the caller waits for one at a time, starts few or none.
    unsigned started() const;
    // Runs the job on a worker; without workers, at once on the caller's thread.
    void run(std::function<void()> job);

private:
    void work();

    unsigned m_limit = 0;
    std::vector<std::thread> m_threads;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    std::size_t m_waiting = 0; // workers waiting for a job
    bool m_stopping = false;
};

// Compresses content piece by piece with zlib, in blocks of blockSize bytes of content: each
// block a raw Deflate stream primed with the 32 KB of content before it and ended on a byte
// boundary by a sync flush, the last one ended as a stream ends; their concatenation is one
// valid Deflate stream. Content of at most one block is compressed exactly as libzip
// compresses a whole entry at the same level. The same content gives the same bytes however
// it is cut into pieces, written or made, and however many workers compress its blocks.
// Pieces made on demand are made by the worker that compresses the block they fall in (and
// again by the next block for its 32 KB of priming), so that a part is never held whole and
// its blocks do not wait for the thread that writes it.
class Deflater : public ContentSink {
public:
    static constexpr std::size_t blockSize = 1 << 20;

    Deflater(std::string name, int level, std::time_t modified,
             CompressionWorkers* workers = nullptr);
    ~Deflater() override;
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void write(std::string_view piece) override;
    void writeMade(std::shared_ptr<const ContentMaker> piece) override;
    // Ends the stream; the deflater takes no more content after it.
    DeflatedEntry finish();

    const std::string& name() const { return m_entry.name; }
    int level() const { return m_entry.level; }
    std::time_t modified() const { return m_entry.modified; }
    // The bytes of content written so far.
    std::uint64_t size() const { return m_written; }

    // Takes the compressed blocks in the order of the content, as they are joined, on the
    // thread that joins them (a worker's, or the writer's), one at a time.
    class BlockSink {
    public:
        virtual void take(std::string_view deflated) = 0;

    protected:
        ~BlockSink() = default;
    };
    // From now on the blocks go to the sink as they are joined, those joined so far at once,
    // and the entry that finish() gives holds none of them; null keeps them in the entry again.
    // A sink that throws fails the block, and so finish().
    void sendTo(BlockSink* sink);

    struct Block {
        std::string deflated;
        std::uint32_t crc = 0;
        std::uint64_t size = 0;
    };

    // A stretch of the content: bytes held, or bytes made on demand.
    struct Piece {
        std::uint64_t start = 0; // where it lies in the content
        std::uint64_t size = 0;
        std::shared_ptr<const std::string> held;
        std::shared_ptr<const ContentMaker> made;
    };

private:
    void closeHeld();
    void dispatch(bool last);
    void collectOne();
    // Takes a compressed block into the entry, in the order of the content, as soon as every
    // block before it is in: so that the blocks are never held beside the whole entry.
    void join(std::size_t index, Block block);

    struct InFlight {
        std::future<void> done;
        bool holdsBytes; // whether the block keeps held content alive until it is compressed
    };

    CompressionWorkers* m_workers;
    std::deque<Piece> m_pieces;      // the content from 32 KB before the next block on
    std::string m_held;              // bytes written and not yet made a piece
    std::uint64_t m_written = 0;     // bytes of content so far
    std::uint64_t m_blockStart = 0;  // where the next block starts
    std::deque<InFlight> m_inFlight; // blocks in the order of the content
    std::size_t m_holdingBlocks = 0; // blocks in flight that hold content
    std::size_t m_dispatched = 0;    // blocks handed to the workers
    bool m_finished = false;
    std::mutex m_joining; // guards what follows, which the workers' blocks join
    std::size_t m_joined = 0;
    std::map<std::size_t, Block> m_waiting; // blocks compressed before an earlier one
    BlockSink* m_sink = nullptr;            // where joined blocks go; null: into m_entry
    DeflatedEntry m_entry;
};

// The container with the compressed entries in the given order, their bytes taken as they are.
// The entries are used up: they are released as soon as libzip has written them, before the
// container is handed back, so that the two are never held at once. Throws ArchiveError when
// libzip refuses.
std::string writeDeflatedArchive(std::vector<DeflatedEntry>&& entries);

// Where a container goes as it is laid out: its bytes appended in order, and a few of them
// written again at an offset already appended (an entry's header, known at the entry's end).
class ContainerOutput {
public:
    virtual ~ContainerOutput() = default;
    virtual void append(std::string_view bytes) = 0;
    virtual void writeAt(std::uint64_t offset, std::string_view bytes) = 0;
};

// An entry of a container laid out while its entries are still compressed: one finished, or
// one whose deflater has been given all its content and is still compressing it.
struct ArchiveEntry {
    DeflatedEntry finished; // when there is no deflater
    Deflater* deflater = nullptr;
};

// The bytes that writeDeflatedArchive makes of the same entries, laid out onto the output as
// they come: each entry as soon as it and every entry before it are finished, the blocks of
// the entry whose turn it is as soon as they are joined (its header put in its room at its
// end), the central directory last. The deflaters are finished here, in order, and every
// entry's bytes are let go as soon as they are out. When libzip must write the container, it
// is written whole once every entry is finished. Throws ArchiveError when the container cannot
// be made, and whatever the output throws.
void writeDeflatedArchive(std::vector<ArchiveEntry>&& entries, ContainerOutput& out);

} // namespace talvinor::ooxml::zip
