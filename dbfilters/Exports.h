// The library's exports, as the database server calls them: the blob filters
// ZipZembra and UnZipZembra and the text search function BlobFind.
#pragma once

#include <ibase.h>

#define ZEMBRA_EXPORT extern "C" __attribute__((visibility("default")))

// Filters: an action of the server's filter protocol and a control block in, a server status out.
ZEMBRA_EXPORT ISC_STATUS ZipZembra(short action, isc_blob_ctl* control);
ZEMBRA_EXPORT ISC_STATUS UnZipZembra(short action, isc_blob_ctl* control);
// 1 when `text` occurs in the visible text of the HTML document in `blob`, else 0.
ZEMBRA_EXPORT ISC_LONG BlobFind(PARAMVARY* text, blobcallback* blob);
