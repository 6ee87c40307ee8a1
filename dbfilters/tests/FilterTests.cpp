// The blob filters called in-process as the server calls them, through
// control blocks in both layouts and a fake source.
#include "BlobFilter.h"
#include "Exports.h"
#include "support/Python.h"
#include "support/ServerDoubles.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace dbfilters::test {
namespace {

constexpr Layout kLayouts[] = {Layout::Documented, Layout::Shifted};

// Text that compresses as documents do: words of a small vocabulary in a repeatable order.
std::string SampleText(std::size_t length)
{
    static const char* const words[] = {"сварка ", "труб ", "монтаж ", "бетон ", "opalubka ", "armatura ", "\r\n",
                                        "42 ", "крана "};
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < length) {
        state = state * 1103515245u + 12345u;
        text += words[(state >> 16) % std::size(words)];
    }
    text.resize(length);
    return text;
}

// `bytes` as a source's segments of `segmentLength` bytes.
std::vector<std::string> Segments(const std::string& bytes, std::size_t segmentLength)
{
    std::vector<std::string> segments;
    for (std::size_t at = 0; at < bytes.size(); at += segmentLength)
        segments.push_back(bytes.substr(at, segmentLength));
    return segments;
}

bool IsMapped(long address)
{
    unsigned char resident = 0;
    long page = sysconf(_SC_PAGESIZE);
    void* start = reinterpret_cast<void*>(address & ~(page - 1));
    return mincore(start, 1, &resident) == 0 || errno != ENOMEM;
}

struct SizeCase {
    std::size_t length;
    ISC_LONG maxSegment;
    ISC_LONG numberSegments;
    std::size_t lastPiece;  // the length of the last piece read with a 65,535-byte buffer (0: no piece at all)
};

// Compressing and expanding again gives the input back, whatever the layout; the expanding filter describes its
// result in segments of at most 65,535 bytes and hands it out in such pieces, each with 335544366, and then an
// empty piece with 335544367. The source (here given in segments of 70,000 bytes, so it answers in pieces too)
// is read with the filter's status vector and called with its own block as handed over.
TEST(BlobFilters, RoundTripGivesTheInputBackInSegments)
{
    const SizeCase cases[] = {
        {0, 0, 1, 0},
        {1, 1, 1, 1},
        {65535, 65535, 1, 65535},
        {65536, 65535, 2, 1},
        {200000, 65535, 4, 3395},
        {1000000, 65535, 16, 16975},
    };
    for (Layout layout : kLayouts) {
        for (const SizeCase& c : cases) {
            SCOPED_TRACE(std::string(LayoutName(layout)) + ", " + std::to_string(c.length) + " bytes");
            const std::string input = SampleText(c.length);
            FakeSource source(layout, Segments(input, 70000));
            TestFilter zip(&ZipZembra, layout, source.Passed());
            TestFilter unzip(&UnZipZembra, layout, zip.Passed());
            ASSERT_EQ(zip.Call(isc_blob_filter_open), StatusOk);
            EXPECT_EQ(source.LastStatusVector(), zip.StatusVector());
            ASSERT_EQ(unzip.Call(isc_blob_filter_open), StatusOk);

            EXPECT_EQ(unzip.Fields().ctl_total_length, static_cast<ISC_LONG>(c.length));
            EXPECT_EQ(unzip.Fields().ctl_max_segment, c.maxSegment);
            EXPECT_EQ(unzip.Fields().ctl_number_segments, c.numberSegments);

            std::vector<Piece> pieces = unzip.ReadPieces(65535);
            ASSERT_EQ(pieces.size(), (c.length + 65534) / 65535 + 1);
            std::string output;
            for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
                EXPECT_EQ(pieces[i].status, StatusSegment);
                EXPECT_EQ(pieces[i].bytes.size(), i + 2 < pieces.size() ? 65535 : c.lastPiece);
                output += pieces[i].bytes;
            }
            EXPECT_TRUE(pieces.back().bytes.empty());
            EXPECT_EQ(pieces.back().status, StatusEndOfBlob);
            EXPECT_TRUE(output == input);

            EXPECT_EQ(unzip.Call(isc_blob_filter_close), StatusOk);
            EXPECT_EQ(zip.Call(isc_blob_filter_close), StatusOk);
        }
    }
}

// Another zlib reads what ZipZembra writes, and UnZipZembra reads what another zlib writes.
TEST(BlobFilters, StreamsAreZlibStreamsOfOtherWriters)
{
    const std::string text = SampleText(200000);
    for (Layout layout : kLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        FakeSource plain(layout, Segments(text, 65535));
        TestFilter zip(&ZipZembra, layout, plain.Passed());
        ASSERT_EQ(zip.Call(isc_blob_filter_open), StatusOk);
        std::string stream = zip.ReadAll();
        EXPECT_LT(stream.size(), text.size() / 2);
        EXPECT_TRUE(RunPython("import sys, zlib\n"
                              "sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))\n",
                              stream) == text);
        zip.Call(isc_blob_filter_close);

        std::string foreign = RunPython("import sys, zlib\n"
                                        "sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 9))\n",
                                        text);
        FakeSource packed(layout, Segments(foreign, 1000));
        TestFilter unzip(&UnZipZembra, layout, packed.Passed());
        ASSERT_EQ(unzip.Call(isc_blob_filter_open), StatusOk);
        EXPECT_TRUE(unzip.ReadAll() == text);
        unzip.Call(isc_blob_filter_close);
    }
}

// A small buffer gets exactly its length per piece, and nothing past it.
TEST(BlobFilters, PiecesFitTheCallersBuffer)
{
    const std::string text = SampleText(1050);
    for (Layout layout : kLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        FakeSource source(layout, {text});
        TestFilter zip(&ZipZembra, layout, source.Passed());
        TestFilter unzip(&UnZipZembra, layout, zip.Passed());
        ASSERT_EQ(zip.Call(isc_blob_filter_open), StatusOk);
        ASSERT_EQ(unzip.Call(isc_blob_filter_open), StatusOk);
        std::vector<Piece> pieces = unzip.ReadPieces(100);
        ASSERT_EQ(pieces.size(), 12u);
        std::string output;
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            EXPECT_FALSE(pieces[i].overran) << "piece " << i;
            EXPECT_EQ(pieces[i].bytes.size(), i < 10 ? 100u : i == 10 ? 50u : 0u) << "piece " << i;
            EXPECT_EQ(pieces[i].status, i < 11 ? StatusSegment : StatusEndOfBlob) << "piece " << i;
            output += pieces[i].bytes;
        }
        EXPECT_TRUE(output == text);
        unzip.Call(isc_blob_filter_close);
        zip.Call(isc_blob_filter_close);
    }
}

TEST(BlobFilters, EmptySourceCompressesToTheEmptyZlibStream)
{
    const std::string emptyStream("\x78\x9C\x03\x00\x00\x00\x00\x01", 8);
    for (Layout layout : kLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        FakeSource source(layout, {});
        TestFilter zip(&ZipZembra, layout, source.Passed());
        ASSERT_EQ(zip.Call(isc_blob_filter_open), StatusOk);
        EXPECT_EQ(zip.Fields().ctl_number_segments, 1);
        EXPECT_EQ(zip.Fields().ctl_max_segment, 8);
        std::vector<Piece> pieces = zip.ReadPieces(65535);
        ASSERT_EQ(pieces.size(), 2u);
        EXPECT_TRUE(pieces[0].bytes == emptyStream);
        EXPECT_EQ(pieces[0].status, StatusSegment);
        EXPECT_EQ(pieces[1].status, StatusEndOfBlob);
        zip.Call(isc_blob_filter_close);
    }
}

std::string Compressed(const std::string& text)
{
    FakeSource source(Layout::Documented, {text});
    TestFilter zip(&ZipZembra, Layout::Documented, source.Passed());
    zip.Call(isc_blob_filter_open);
    std::string stream = zip.ReadAll();
    zip.Call(isc_blob_filter_close);
    return stream;
}

// An open that fails keeps nothing: the words stay clear and a read finds the end at once.
TEST(BlobFilters, ExpandingFailsOnWhatIsNoCompleteZlibStream)
{
    const std::string stream = Compressed(SampleText(5000));
    const struct {
        const char* name;
        std::string stored;
    } cases[] = {
        {"an empty blob", ""},
        {"plain text", "<body>Сварка труб</body>"},
        {"a stream cut short", stream.substr(0, stream.size() / 2)},
        {"a stream without its check value", stream.substr(0, stream.size() - 4)},
        {"a stream with a damaged check value", stream.substr(0, stream.size() - 1) + "\x55"},
        {"a stream that asks for a preset dictionary", std::string("\x78\xBB\x00\x00\x00\x01\x03\x00", 8)},
    };
    for (Layout layout : kLayouts) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(LayoutName(layout)) + ", " + c.name);
            FakeSource source(layout, Segments(c.stored, 700));
            TestFilter unzip(&UnZipZembra, layout, source.Passed());
            EXPECT_EQ(unzip.Call(isc_blob_filter_open), StatusConversionFailed);
            EXPECT_EQ(unzip.Fields().ctl_data[0], 0);
            EXPECT_EQ(unzip.Fields().ctl_data[1], 0);
            std::vector<Piece> pieces = unzip.ReadPieces(65535);
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_EQ(pieces[0].status, StatusEndOfBlob);
        }
    }
}

// A result longer than the limit ends the open with 1 (the exported filters' limit is 2^31 - 1 bytes, the
// most a control block can describe); one of exactly the limit is kept. A failing source's status comes back
// unchanged.
TEST(BlobFilters, OpenStopsAtTheLimitAndAtAFailingSource)
{
    const std::string text = SampleText(100000);
    const std::string stream = Compressed(text);
    for (Layout layout : kLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        for (std::size_t limit : {text.size() - 1, text.size()}) {
            FakeSource source(layout, {stream});
            TestFilter unzip(&UnZipZembra, layout, source.Passed());
            ISC_STATUS status = RunFilter(Conversion::Expand, isc_blob_filter_open, unzip.Passed(), &UnZipZembra,
                                          limit);
            EXPECT_EQ(status, limit < text.size() ? StatusConversionFailed : StatusOk) << "limit " << limit;
            unzip.Call(isc_blob_filter_close);
        }

        const ISC_STATUS ioError = isc_io_error;
        for (FilterFunction filter : {&ZipZembra, &UnZipZembra}) {
            FakeSource source(layout, Segments(stream, 100));
            source.FailAfter(3, ioError);
            TestFilter failing(filter, layout, source.Passed());
            EXPECT_EQ(failing.Call(isc_blob_filter_open), ioError);
            EXPECT_EQ(source.Reads(), 4u);
            EXPECT_EQ(failing.Fields().ctl_data[1], 0);
        }
    }
}

// The filters only read: creating and writing are refused, other actions do nothing.
TEST(BlobFilters, ActionsOtherThanReadingAreRefusedOrIgnored)
{
    const struct {
        short action;
        ISC_STATUS status;
    } cases[] = {
        {isc_blob_filter_create, StatusNotSupported},
        {isc_blob_filter_put_segment, StatusNotSupported},
        {isc_blob_filter_alloc, StatusOk},
        {isc_blob_filter_free, StatusOk},
        {isc_blob_filter_seek, StatusOk},
        {-1, StatusOk},
        {static_cast<short>(0x8000), StatusOk},
    };
    for (Layout layout : kLayouts) {
        for (FilterFunction filter : {&ZipZembra, &UnZipZembra}) {
            FakeSource source(layout, {"text"});
            TestFilter tested(filter, layout, source.Passed());
            for (const auto& c : cases)
                EXPECT_EQ(tested.Call(c.action), c.status) << LayoutName(layout) << ", action " << c.action;
            EXPECT_EQ(source.Reads(), 0u);
        }
    }
}

// The result lives in pages of its own that close gives back, clearing the words.
TEST(BlobFilters, CloseReleasesTheConvertedBlob)
{
    for (Layout layout : kLayouts) {
        SCOPED_TRACE(LayoutName(layout));
        FakeSource source(layout, {SampleText(200000)});
        TestFilter zip(&ZipZembra, layout, source.Passed());
        ASSERT_EQ(zip.Call(isc_blob_filter_open), StatusOk);
        long address = zip.Fields().ctl_data[1];
        ASSERT_NE(address, 0);
        EXPECT_TRUE(IsMapped(address));
        EXPECT_EQ(zip.Fields().ctl_data[0], zip.Fields().ctl_total_length);
        zip.ReadPieces(1000, 3);
        EXPECT_EQ(zip.Fields().ctl_data[2], 3000);

        EXPECT_EQ(zip.Call(isc_blob_filter_close), StatusOk);
        EXPECT_FALSE(IsMapped(address));
        for (int word = 0; word < 3; ++word)
            EXPECT_EQ(zip.Fields().ctl_data[word], 0) << "word " << word;
        EXPECT_EQ(zip.Call(isc_blob_filter_close), StatusOk);
    }
}

}  // namespace
}  // namespace dbfilters::test
