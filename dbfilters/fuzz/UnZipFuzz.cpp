// libFuzzer entry: any bytes as a stored blob that UnZipZembra expands,
// handed out by a fake source in segments whose length the first byte picks,
// in either control-block layout, and read back in pieces of a length the
// second byte picks. The result is bounded by a limit of 16 MiB here.
#include "BlobFilter.h"
#include "Exports.h"
#include "support/ServerDoubles.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace dbfilters;
using namespace dbfilters::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const Layout layout = data[0] & 1 ? Layout::Shifted : Layout::Documented;
    const std::size_t segmentLength = 1 + (data[0] >> 1) * 512;
    // 1 to 65,535 bytes a read (255 * 257 + 1 would wrap to a read of nothing).
    const auto pieceLength = static_cast<unsigned short>(std::min(1 + data[1] * 257, 65535));
    std::string stored(reinterpret_cast<const char*>(data + 2), size - 2);
    std::vector<std::string> segments;
    for (std::size_t at = 0; at < stored.size(); at += segmentLength)
        segments.push_back(stored.substr(at, segmentLength));

    FakeSource source(layout, segments);
    TestFilter unzip(&UnZipZembra, layout, source.Passed());
    ISC_STATUS status = RunFilter(Conversion::Expand, isc_blob_filter_open, unzip.Passed(), &UnZipZembra, 16 << 20);
    if (status != StatusOk && status != StatusConversionFailed)
        std::abort();
    std::size_t total = 0;
    std::vector<Piece> pieces = unzip.ReadPieces(pieceLength, 20000);
    for (const Piece& piece : pieces) {
        if (piece.overran)
            std::abort();
        total += piece.bytes.size();
    }
    const bool readToTheEnd = pieces.back().bytes.empty();
    if (status == StatusOk && readToTheEnd && total != static_cast<std::size_t>(unzip.Fields().ctl_total_length))
        std::abort();
    unzip.Call(isc_blob_filter_close);
    return 0;
}
