/*
 * Plays the server's part towards the filters and external functions, in memory. A TestFilter's
 * block names the block it reads from, and that block carries the callback to read it with, so a
 * filter can be chained to a FakeSource or to another TestFilter. FakeSource callbacks find their
 * object through a shared map keyed by the block's handed-over address. FakeBlob and VaryingText
 * supply arguments in the server's own formats.
 */
#include "ServerDoubles.h"

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>

namespace dbfilters::test {

namespace {

// The sources alive, by the block they hand over: the callback finds its source only through the block as the
// source handed it over, so a reader that passes anything else is caught.
std::map<isc_blob_ctl*, FakeSource*>& LiveSources()
{
    static std::map<isc_blob_ctl*, FakeSource*> sources;
    return sources;
}

}  // namespace

const char* LayoutName(Layout layout)
{
    return layout == Layout::Documented ? "documented layout" : "shifted layout";
}

TestControlBlock::TestControlBlock(Layout layout) : m_layout(layout)
{
    // The server's object header: anything but the filter's address.
    m_storage.header = reinterpret_cast<void*>(static_cast<std::uintptr_t>(0x5EADBEEF));
}

// In the shifted layout the caller gets the address of the header word, so the fields begin one
// word later than the pointer's type suggests.
isc_blob_ctl* TestControlBlock::Passed()
{
    if (m_layout == Layout::Documented)
        return &m_storage.fields;
    return reinterpret_cast<isc_blob_ctl*>(&m_storage.header);
}

FakeSource::FakeSource(Layout layout, std::vector<std::string> segments)
    : m_block(layout), m_segments(std::move(segments))
{
    m_block.Fields().ctl_source = AsCallback(&FakeSource::Callback);
    // The key is an address inside this object, so the source must stay where it was built until
    // the destructor removes the entry.
    LiveSources()[Passed()] = this;
}

FakeSource::~FakeSource()
{
    LiveSources().erase(Passed());
}

void FakeSource::FailAfter(std::size_t reads, ISC_STATUS status)
{
    m_failAfter = reads;
    m_failStatus = status;
}

// A wrong block or action is answered before Read, so it neither counts as a read nor moves the
// position.
ISC_STATUS FakeSource::Callback(short action, isc_blob_ctl* passed)
{
    auto found = LiveSources().find(passed);
    if (found == LiveSources().end() || action != isc_blob_filter_get_segment)
        return kForeignBlock;
    return found->second->Read();
}

ISC_STATUS FakeSource::Read()
{
    isc_blob_ctl& fields = m_block.Fields();
    m_lastStatusVector = fields.ctl_status;
    // The count is compared before it is raised: after FailAfter(3, status) reads 1 to 3 succeed,
    // the fourth fails and Reads() gives 4. The default is the largest size_t, which no test run
    // reaches.
    if (m_reads++ == m_failAfter)
        return m_failStatus;
    fields.ctl_segment_length = 0;
    if (m_segment == m_segments.size())
        return isc_segstr_eof;
    const std::string& segment = m_segments[m_segment];
    // A 70,000-byte segment read with a 65,535-byte buffer gives 65,535 bytes with isc_segment,
    // then 4,465 bytes with 0.
    std::size_t count = std::min<std::size_t>(fields.ctl_buffer_length, segment.size() - m_offset);
    std::memcpy(fields.ctl_buffer, segment.data() + m_offset, count);
    fields.ctl_segment_length = static_cast<unsigned short>(count);
    m_offset += count;
    if (m_offset < segment.size())
        return isc_segment;
    ++m_segment;
    m_offset = 0;
    return 0;
}

TestFilter::TestFilter(FilterFunction filter, Layout layout, isc_blob_ctl* source) : m_filter(filter), m_block(layout)
{
    isc_blob_ctl& fields = m_block.Fields();
    // The block carries the filter's own function, so that a second filter given this block as its
    // source can call the first one.
    fields.ctl_source = AsCallback(filter);
    fields.ctl_source_handle = source;
    fields.ctl_status = m_status;
    fields.ctl_to_sub_type = -5;
    fields.ctl_from_sub_type = 1;
}

ISC_STATUS TestFilter::Call(short action)
{
    return m_filter(action, Passed());
}

std::vector<Piece> TestFilter::ReadPieces(unsigned short bufferLength, std::size_t maxPieces)
{
    constexpr std::size_t kGuard = 64;
    constexpr unsigned char kGuardByte = 0xEE;
    // The guard bytes behind the usable length reveal writes past it. They are not renewed between
    // calls, so after one overrun all later pieces are marked too.
    std::vector<unsigned char> buffer(bufferLength + kGuard, kGuardByte);
    std::vector<Piece> pieces;
    while (pieces.size() < maxPieces) {
        isc_blob_ctl& fields = Fields();
        fields.ctl_buffer = buffer.data();
        fields.ctl_buffer_length = bufferLength;
        // A filter that leaves the length unset thereby shows up as an overrun, provided the
        // buffer is shorter than 65,535 bytes.
        fields.ctl_segment_length = 0xFFFF;
        ISC_STATUS status = Call(isc_blob_filter_get_segment);
        std::size_t got = fields.ctl_segment_length;
        bool overran = got > bufferLength || std::any_of(buffer.begin() + bufferLength, buffer.end(),
                                                         [](unsigned char b) { return b != kGuardByte; });
        // Cut back only after the overrun has been noted, so the copy below stays inside the
        // usable buffer.
        got = std::min<std::size_t>(got, bufferLength);
        pieces.push_back({std::string(reinterpret_cast<const char*>(buffer.data()), got), status, overran});
        // The empty piece is already stored, so its status is there for the caller as the last
        // element.
        if (got == 0)
            break;
    }
    return pieces;
}

// Drops statuses and overrun marks; tests that need them use ReadPieces.
std::string TestFilter::ReadAll()
{
    std::string all;
    for (const Piece& piece : ReadPieces(65535))
        all += piece.bytes;
    return all;
}

FakeBlob::FakeBlob(std::string content) : m_content(std::move(content))
{
    m_descriptor.blob_get_segment = &FakeBlob::GetSegment;
    // The handle is this object's address, so the object must stay in place while the descriptor
    // is in use.
    m_descriptor.blob_handle = this;
    m_descriptor.blob_total_length = static_cast<ISC_LONG>(m_content.size());
    m_descriptor.blob_max_segment = 32767;
    // Rounds up: 32,767 bytes make one segment, 32,768 make two and no bytes make none.
    m_descriptor.blob_number_segments = static_cast<ISC_LONG>((m_content.size() + 32766) / 32767);
}

// Pieces follow the reader's length, not the described segment size. The answer is 1 while bytes
// come and 0 with an empty piece at the end, which counts as a read too.
short FakeBlob::GetSegment(void* handle, ISC_UCHAR* buffer, ISC_USHORT length, ISC_USHORT* got)
{
    auto* blob = static_cast<FakeBlob*>(handle);
    ++blob->m_reads;
    std::size_t count = std::min<std::size_t>(length, blob->m_content.size() - blob->m_offset);
    std::memcpy(buffer, blob->m_content.data() + blob->m_offset, count);
    blob->m_offset += count;
    *got = static_cast<ISC_USHORT>(count);
    return count != 0 ? 1 : 0;
}

// One word holds the length and the rest hold the text plus at least one zero byte: 5 bytes take 1
// + 3 words. The length word limits the text to 65,535 bytes.
VaryingText::VaryingText(std::string_view text) : m_storage(1 + (text.size() + 2) / 2)
{
    m_storage[0] = static_cast<ISC_USHORT>(text.size());
    std::memcpy(m_storage.data() + 1, text.data(), text.size());
}

std::string Cp1251(std::string_view utf8)
{
    iconv_t converter = iconv_open("CP1251", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1))
        throw std::runtime_error("no UTF-8 to CP1251 conversion");
    std::string in(utf8);
    // Code page 1251 uses one byte per character and UTF-8 at least one, so the input's size is
    // enough.
    std::string out(in.size(), '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size();
    std::size_t toLeft = out.size();
    std::size_t converted = iconv(converter, &from, &fromLeft, &to, &toLeft);
    // Closed before the result is checked, so the throw below does not leak the converter.
    iconv_close(converter);
    if (converted == static_cast<std::size_t>(-1))
        throw std::runtime_error("text not in code page 1251");
    // iconv lowers toLeft by what it wrote: four Cyrillic letters are 8 bytes in and 4 out, so 4
    // unused bytes are cut off.
    out.resize(out.size() - toLeft);
    return out;
}

}  // namespace dbfilters::test
