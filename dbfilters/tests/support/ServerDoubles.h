// Test doubles of the database server's side of Zembra: control blocks in
// both layouts the server may pass, a source filter that hands out given
// segments, a filter driven as the server drives it, and a blob descriptor
// over given bytes.
#pragma once

#include "BlobControl.h"

#include <ibase.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dbfilters::test {

enum class Layout {
    Documented,  // the fields start at the address handed over
    Shifted,     // one word (the server's object header) comes first
};

const char* LayoutName(Layout layout);

// A control block as the server hands it over.
class TestControlBlock {
public:
    explicit TestControlBlock(Layout layout);
    TestControlBlock(const TestControlBlock&) = delete;
    TestControlBlock& operator=(const TestControlBlock&) = delete;

    isc_blob_ctl* Passed();
    isc_blob_ctl& Fields() { return m_storage.fields; }

private:
    struct Storage {
        void* header;
        isc_blob_ctl fields;
    };
    Layout m_layout;
    Storage m_storage{};
};

// A source that hands out the given segments, each in one piece when the reader's buffer holds it (status 0),
// else in pieces (status 335544366), then an empty piece with 335544367. Its callback answers 999 when called
// with any block but its own, as handed over.
class FakeSource {
public:
    FakeSource(Layout layout, std::vector<std::string> segments);
    ~FakeSource();
    FakeSource(const FakeSource&) = delete;
    FakeSource& operator=(const FakeSource&) = delete;

    // Makes the read after `reads` good reads answer `status` instead.
    void FailAfter(std::size_t reads, ISC_STATUS status);

    isc_blob_ctl* Passed() { return m_block.Passed(); }
    // The status vector of the last read, as the reader set it.
    ISC_STATUS* LastStatusVector() const { return m_lastStatusVector; }
    std::size_t Reads() const { return m_reads; }

    static constexpr ISC_STATUS kForeignBlock = 999;

private:
    static ISC_STATUS Callback(short action, isc_blob_ctl* passed);
    ISC_STATUS Read();

    TestControlBlock m_block;
    std::vector<std::string> m_segments;
    std::size_t m_segment = 0;
    std::size_t m_offset = 0;
    std::size_t m_reads = 0;
    std::size_t m_failAfter = static_cast<std::size_t>(-1);
    ISC_STATUS m_failStatus = 0;
    ISC_STATUS* m_lastStatusVector = nullptr;
};

// One piece handed out by a filter.
struct Piece {
    std::string bytes;
    ISC_STATUS status;
    bool overran;  // a length past the buffer was reported, or a byte was written past it
};

// A filter's control block, set up as the server sets it up, with `source` as the block it reads from.
class TestFilter {
public:
    TestFilter(FilterFunction filter, Layout layout, isc_blob_ctl* source);
    TestFilter(const TestFilter&) = delete;
    TestFilter& operator=(const TestFilter&) = delete;

    ISC_STATUS Call(short action);
    // Reads pieces with a buffer of `bufferLength` bytes up to and including the first empty one (at most
    // `maxPieces`).
    std::vector<Piece> ReadPieces(unsigned short bufferLength, std::size_t maxPieces = 100000);
    // The bytes of every piece read with 65,535-byte buffers.
    std::string ReadAll();

    isc_blob_ctl* Passed() { return m_block.Passed(); }
    isc_blob_ctl& Fields() { return m_block.Fields(); }
    ISC_STATUS* StatusVector() { return m_status; }

private:
    FilterFunction m_filter;
    TestControlBlock m_block;
    ISC_STATUS m_status[20]{};
};

// A blob descriptor of the server's external-function call over `content`, handed out in pieces of at most
// the reader's buffer length.
class FakeBlob {
public:
    explicit FakeBlob(std::string content);
    blobcallback* Descriptor() { return &m_descriptor; }
    std::size_t Reads() const { return m_reads; }

private:
    static short GetSegment(void* handle, ISC_UCHAR* buffer, ISC_USHORT length, ISC_USHORT* got);

    std::string m_content;
    std::size_t m_offset = 0;
    std::size_t m_reads = 0;
    blobcallback m_descriptor{};
};

// The server's variable-length string holding `text`.
class VaryingText {
public:
    explicit VaryingText(std::string_view text);
    PARAMVARY* Get() { return reinterpret_cast<PARAMVARY*>(m_storage.data()); }

private:
    std::vector<ISC_USHORT> m_storage;
};

// UTF-8 text in code page 1251.
std::string Cp1251(std::string_view utf8);

}  // namespace dbfilters::test
