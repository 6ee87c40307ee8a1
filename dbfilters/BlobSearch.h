// FindInBlob: the text search function's arguments and the reading of its
// blob, for the server's external-function call.
#pragma once

#include <ibase.h>

namespace dbfilters {

// The answers of the search function.
enum SearchResult : ISC_LONG {
    TextAbsent = 0,
    TextFound = 1,
};

// The length of the pieces the blob is read in.
constexpr unsigned short kBlobReadLength = 32767;

// Whether `text` (the server's variable-length string) occurs in the visible text of the HTML document in
// `blob` (the server's blob descriptor). No text is found everywhere; a NULL blob holds nothing. A failure to
// read or to hold the blob answers TextAbsent.
SearchResult FindInBlob(const PARAMVARY* text, const blobcallback* blob) noexcept;

}  // namespace dbfilters
