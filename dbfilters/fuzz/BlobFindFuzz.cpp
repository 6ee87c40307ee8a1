// libFuzzer entry: random documents and search texts through BlobFind. The
// first byte gives the length of the search text (up to 63 bytes, 0xFF for no
// text), the rest after the text is the document.
#include "Exports.h"
#include "support/ServerDoubles.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace dbfilters::test;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const bool noText = data[0] == 0xFF;
    const std::size_t textLength = noText ? 0 : std::min<std::size_t>(data[0] & 63, size - 1);
    std::string text(reinterpret_cast<const char*>(data + 1), textLength);
    std::string document(reinterpret_cast<const char*>(data + 1 + textLength), size - 1 - textLength);
    FakeBlob blob(document);
    VaryingText varying(text);
    ISC_LONG found = BlobFind(noText ? nullptr : varying.Get(), blob.Descriptor());
    if (found != 0 && found != 1)
        std::abort();
    return 0;
}
