/*
 * Collects a blob segment by segment into one string and passes it with the search text to
 * ContainsVisibleText. Missing arguments are answered before anything is read.
 */
#include "BlobSearch.h"

#include "HtmlTextSearch.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace dbfilters {

namespace {

// The whole blob, read with the server's segment reader until it reports no more.
std::string ReadBlob(const blobcallback& blob)
{
    std::string content;
    if (blob.blob_total_length > 0)
        content.reserve(static_cast<std::size_t>(blob.blob_total_length));
    std::vector<ISC_UCHAR> buffer(kBlobReadLength);
    ISC_USHORT got = 0;
    while (blob.blob_get_segment(blob.blob_handle, buffer.data(), kBlobReadLength, &got) != 0) {
        std::size_t delivered = std::min<std::size_t>(got, kBlobReadLength);
        content.append(reinterpret_cast<const char*>(buffer.data()), delivered);
        // Reset so that a call which leaves the length untouched adds no old bytes again.
        got = 0;
    }
    return content;
}

}  // namespace

SearchResult FindInBlob(const PARAMVARY* text, const blobcallback* blob) noexcept
{
    // Tested before the blob, so a null text with a null blob answers TextFound.
    if (text == nullptr)
        return TextFound;
    if (blob == nullptr || blob->blob_handle == nullptr || blob->blob_get_segment == nullptr)
        return TextAbsent;
    // An exception must not leave this noexcept function; failed allocations derive from
    // std::exception.
    try {
        std::string document = ReadBlob(*blob);
        std::string_view pattern(reinterpret_cast<const char*>(text->vary_string), text->vary_length);
        return ContainsVisibleText(document, pattern) ? TextFound : TextAbsent;
    } catch (const std::exception&) {
        return TextAbsent;
    }
}

}  // namespace dbfilters
