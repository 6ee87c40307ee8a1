/*
 * Forwards the server's calls without logic of its own; each filter hands over its own address,
 * which CBlobControl compares with the block's callback to tell the layout.
 */
#include "Exports.h"

#include "BlobFilter.h"
#include "BlobSearch.h"

ISC_STATUS ZipZembra(short action, isc_blob_ctl* control)
{
    return dbfilters::RunFilter(dbfilters::Conversion::Compress, action, control, &ZipZembra);
}

ISC_STATUS UnZipZembra(short action, isc_blob_ctl* control)
{
    return dbfilters::RunFilter(dbfilters::Conversion::Expand, action, control, &UnZipZembra);
}

ISC_LONG BlobFind(PARAMVARY* text, blobcallback* blob)
{
    return dbfilters::FindInBlob(text, blob);
}
