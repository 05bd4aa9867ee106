#include "ooxml/zip_archive.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace talvinor::ooxml::zip {
namespace {

// A container's output kept in memory, as a file would take it.
class Recording final : public ContainerOutput {
public:
    std::string bytes;
    int appends = 0;
    int rewrites = 0;
    std::optional<std::size_t> fullAt; // appending past this many bytes throws, as a full disk

    void append(std::string_view piece) override {
        if (fullAt && bytes.size() + piece.size() > *fullAt)
            throw std::runtime_error("the disk is full");
        bytes.append(piece);
        ++appends;
    }
    void writeAt(std::uint64_t offset, std::string_view piece) override {
        if (offset + piece.size() > bytes.size())
            throw std::logic_error("written again past what was appended");
        bytes.replace(std::size_t(offset), piece.size(), piece);
        ++rewrites;
    }
};

// Letters that Deflate shrinks to about two thirds: a large part stays large compressed.
std::string textOf(std::size_t size, unsigned seed) {
    std::string text(size, ' ');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : text) {
        state = state * 1664525u + 1013904223u;
        c = char('a' + (state >> 27) % 20);
    }
    return text;
}

// One entry of a container under test: its name, how much content, its level.
struct EntryShape {
    std::string name;
    std::size_t size;
    int level;
    bool stillCompressing; // handed over with its deflater rather than finished
};

constexpr std::time_t someTime = 315532800; // 1980-01-01, as the workbook dates its entries

DeflatedEntry deflated(const EntryShape& shape, const std::string& content) {
    Deflater deflater(shape.name, shape.level, someTime);
    deflater.write(content);
    return deflater.finish();
}

// The container laid out while its entries are still being compressed has the bytes of the
// one laid out from the finished entries, for entry sets from none to parts of several blocks
// waiting behind one another; small containers go out in one piece.
TEST(StreamedContainer, HasTheBytesOfTheContainerLaidOutWhole) {
    std::vector<EntryShape> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"xl/part" + std::to_string(i) + ".xml", std::size_t(100 + 37 * i),
                        i % 3 == 0 ? 1 : 4, i % 2 == 0});
    struct Case {
        const char* what;
        std::vector<EntryShape> entries;
        bool onePiece; // under a megabyte, or laid out by libzip: out in one piece
    };
    const Case cases[] = {
        {"no entry", {}, true},
        {"one entry", {{"[Content_Types].xml", 900, 4, true}}, true},
        {"an empty entry", {{"empty.xml", 0, 4, true}, {"after.xml", 10, 4, false}}, true},
        {"many small entries, finished and still compressing, two levels", many, true},
        {"large parts waiting behind one another",
         {{"a.xml", 500, 4, false},
          {"xl/sharedStrings.xml", 2 * Deflater::blockSize + 5, 4, true},
          {"docProps/core.xml", 300, 4, false},
          {"xl/worksheets/sheet1.xml", 3 * Deflater::blockSize, 4, true},
          {"xl/worksheets/sheet2.xml", Deflater::blockSize / 2, 4, true}},
         false},
        {"a name outside ASCII, which libzip lays out",
         {{"a.xml", 500, 4, true}, {"лист.xml", 2 * Deflater::blockSize, 4, true}},
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> contents;
        std::vector<DeflatedEntry> finished;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            contents.push_back(textOf(c.entries[i].size, unsigned(i)));
            finished.push_back(deflated(c.entries[i], contents.back()));
        }
        const std::string expected = writeDeflatedArchive(std::move(finished));

        CompressionWorkers workers(4);
        std::vector<std::unique_ptr<Deflater>> deflaters;
        std::vector<ArchiveEntry> entries;
        for (std::size_t i = 0; i < c.entries.size(); ++i) {
            const EntryShape& shape = c.entries[i];
            if (!shape.stillCompressing) {
                entries.push_back({deflated(shape, contents[i]), nullptr});
                continue;
            }
            deflaters.push_back(
                std::make_unique<Deflater>(shape.name, shape.level, someTime, &workers));
            deflaters.back()->write(contents[i]);
            entries.push_back({{}, deflaters.back().get()});
        }
        Recording out;
        writeDeflatedArchive(std::move(entries), out);
        EXPECT_EQ(out.bytes.size(), expected.size());
        EXPECT_TRUE(out.bytes == expected) << "the bytes differ";
        if (c.onePiece) {
            EXPECT_EQ(out.appends, 1);
            EXPECT_EQ(out.rewrites, 0);
        } else {
            EXPECT_GT(out.appends, 1) << "out in steps, not held whole";
        }
    }
}

// An output that fails part-way fails the container with its own error, and the deflaters whose
// blocks were going to it can still be finished with and destroyed.
TEST(StreamedContainer, AFailingOutputFailsTheContainerWithItsError) {
    for (const std::size_t fullAt :
         {std::size_t(0), std::size_t(600'000), std::size_t(2'500'000)}) {
        SCOPED_TRACE(fullAt);
        CompressionWorkers workers(4);
        std::vector<std::unique_ptr<Deflater>> deflaters;
        std::vector<ArchiveEntry> entries;
        for (unsigned i = 0; i < 3; ++i) {
            deflaters.push_back(std::make_unique<Deflater>("part" + std::to_string(i) + ".xml", 4,
                                                           someTime, &workers));
            deflaters.back()->write(textOf(2 * Deflater::blockSize, i));
            entries.push_back({{}, deflaters.back().get()});
        }
        Recording out;
        out.fullAt = fullAt;
        EXPECT_THROW(writeDeflatedArchive(std::move(entries), out), std::runtime_error);
        EXPECT_LE(out.bytes.size(), fullAt);
    }
}

} // namespace
} // namespace talvinor::ooxml::zip
