/*
 * Converts a blob completely when it is opened and then serves the result piece by piece.
 * RunFilter picks the handler for an action: Open gathers the source, converts it and parks the
 * address, length and read position in the control block, GetSegment copies from there and moves
 * the position, and Close frees the pages. Those state words are the only link between calls, so
 * Open has to come before a useful read and Close has to follow to release the memory.
 */
#include "BlobFilter.h"

#include "LockedPages.h"
#include "ZlibConversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace dbfilters {

namespace {

// What a filter keeps between calls, in the control block's application words (each as wide as an address).
enum StateWord {
    WordLength = 0,    // length of the converted blob
    WordAddress = 1,   // address of its pages, 0 when it is empty
    WordPosition = 2,  // bytes already handed out
};

struct ConvertedBlob {
    unsigned char* address;
    std::size_t length;
    std::size_t position;
};

// The state words as stored; words that do not describe a blob (never opened, or damaged) read as an empty one.
ConvertedBlob LoadState(const isc_blob_ctl& fields) noexcept
{
    auto length = static_cast<std::size_t>(fields.ctl_data[WordLength]);
    auto address = reinterpret_cast<unsigned char*>(fields.ctl_data[WordAddress]);
    auto position = static_cast<std::size_t>(fields.ctl_data[WordPosition]);
    if (address == nullptr || fields.ctl_data[WordLength] <= 0 || length > kMaxBlobLength)
        return {nullptr, 0, 0};
    // Clamping the position keeps `blob.length - blob.position` in GetSegment from wrapping below
    // zero.
    return {address, length, std::min(position, length)};
}

void StoreState(isc_blob_ctl& fields, const ConvertedBlob& blob) noexcept
{
    fields.ctl_data[WordLength] = static_cast<long>(blob.length);
    fields.ctl_data[WordAddress] = static_cast<long>(reinterpret_cast<std::uintptr_t>(blob.address));
    fields.ctl_data[WordPosition] = static_cast<long>(blob.position);
}

// Reads the whole source blob in segments of at most kSegmentLength bytes. Answers StatusOk, the source's own
// failure status, or StatusConversionFailed for a source without a callback or longer than `maxLength`.
ISC_STATUS ReadSource(const CBlobControl& control, std::size_t maxLength, std::vector<unsigned char>& input)
{
    isc_blob_ctl* source = control.SourceFields();
    if (source == nullptr)
        return StatusConversionFailed;
    std::vector<unsigned char> buffer(kSegmentLength);
    for (;;) {
        // The source block is filled in afresh for each call, so a length left by the previous
        // segment is not counted again.
        source->ctl_buffer_length = static_cast<unsigned short>(kSegmentLength);
        source->ctl_segment_length = 0;
        source->ctl_status = control.Fields().ctl_status;
        source->ctl_buffer = buffer.data();
        ISC_STATUS status =
            control.CallSource(static_cast<short>(FilterAction::GetSegment), StatusConversionFailed);
        if (status != StatusOk && status != StatusSegment && status != StatusEndOfBlob)
            return status;
        std::size_t got = std::min<std::size_t>(source->ctl_segment_length, kSegmentLength);
        // Compares with the room left, which cannot wrap since `input` never outgrows `maxLength`:
        // with a limit of 100 and 90 bytes held, 11 more fail and 10 pass.
        if (got > maxLength - input.size())
            return StatusConversionFailed;
        input.insert(input.end(), buffer.begin(), buffer.begin() + got);
        // Tested after the insert, so bytes delivered together with the end status are kept.
        if (status == StatusEndOfBlob)
            return StatusOk;
    }
}

ISC_STATUS Open(Conversion conversion, const CBlobControl& control, std::size_t maxLength)
{
    std::vector<unsigned char> output;
    {
        // This scope frees the source bytes before the pages are mapped, so the two are not held
        // in memory together.
        std::vector<unsigned char> input;
        ISC_STATUS status = ReadSource(control, maxLength, input);
        if (status != StatusOk)
            return status;
        if (!ConvertWithZlib(conversion == Conversion::Compress ? ZlibDirection::Deflate : ZlibDirection::Inflate,
                             input, maxLength, output))
            return StatusConversionFailed;
    }

    CLockedPages pages;
    if (!pages.Allocate(output.size()))
        return StatusConversionFailed;
    if (!output.empty())
        std::memcpy(pages.Address(), output.data(), output.size());
    std::size_t length = output.size();
    // Detach passes ownership to the state words; from here the block lives until Close.
    StoreState(control.Fields(), {static_cast<unsigned char*>(pages.Detach()), length, 0});

    isc_blob_ctl& fields = control.Fields();
    fields.ctl_total_length = static_cast<ISC_LONG>(length);
    if (length <= kSegmentLength) {
        fields.ctl_max_segment = static_cast<ISC_LONG>(length);
        fields.ctl_number_segments = 1;
    } else {
        fields.ctl_max_segment = static_cast<ISC_LONG>(kSegmentLength);
        // Rounds up: 65,536 bytes give (65,536 + 65,534) / 65,535 = 2 segments, the second of one
        // byte.
        fields.ctl_number_segments = static_cast<ISC_LONG>((length + kSegmentLength - 1) / kSegmentLength);
    }
    return StatusOk;
}

ISC_STATUS GetSegment(const CBlobControl& control) noexcept
{
    isc_blob_ctl& fields = control.Fields();
    ConvertedBlob blob = LoadState(fields);
    std::size_t count = 0;
    if (fields.ctl_buffer != nullptr)
        count = std::min<std::size_t>(fields.ctl_buffer_length, blob.length - blob.position);
    if (count != 0) {
        unsigned char* from = blob.address + blob.position;
        CLockedPages::LockRange(from, count);
        std::memcpy(fields.ctl_buffer, from, count);
        CLockedPages::UnlockRange(from, count);
        blob.position += count;
        // The next call resumes here: 100,000 bytes read through a 65,535-byte buffer come out as
        // 65,535, then 34,465, then end of blob.
        StoreState(fields, blob);
    }
    fields.ctl_segment_length = static_cast<unsigned short>(count);
    return count != 0 ? StatusSegment : StatusEndOfBlob;
}

ISC_STATUS Close(const CBlobControl& control) noexcept
{
    isc_blob_ctl& fields = control.Fields();
    ConvertedBlob blob = LoadState(fields);
    CLockedPages::Free(blob.address, blob.length);
    // Cleared words make a repeated Close or a late read see an empty blob instead of freed pages.
    StoreState(fields, {nullptr, 0, 0});
    return StatusOk;
}

}  // namespace

ISC_STATUS RunFilter(Conversion conversion, short action, isc_blob_ctl* passed, FilterFunction self,
                     std::size_t maxLength) noexcept
{
    if (passed == nullptr)
        return StatusConversionFailed;
    CBlobControl control(passed, self);
    switch (static_cast<FilterAction>(action)) {
    case FilterAction::Open:
        // RunFilter is noexcept, so a failed vector allocation must become a status here or it
        // would end the process.
        try {
            return Open(conversion, control, std::min(maxLength, kMaxBlobLength));
        } catch (const std::bad_alloc&) {
            return StatusConversionFailed;
        }
    case FilterAction::GetSegment:
        return GetSegment(control);
    case FilterAction::Close:
        return Close(control);
    case FilterAction::Create:
    case FilterAction::PutSegment:
        return StatusNotSupported;
    }
    // Reached by action numbers outside the enumeration, which are accepted without doing
    // anything.
    return StatusOk;
}

}  // namespace dbfilters
