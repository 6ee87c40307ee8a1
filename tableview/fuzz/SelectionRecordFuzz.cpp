// libFuzzer entry over the selection record reader: whatever it reads whole
// must write and read back the same, and then take clicks and Ctrl+clicks
// (items from the rest of the input) without breaking its rules.
#include "TableSelection.h"

#include <kvcom/ptr.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using tavrin::CTableSelection;
using tavrin::SSelItem;

kv::ComPtr<IStream> SelectionStreamOf(const uint8_t* data, size_t size)
{
    kv::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return nullptr;
    ULONG written = 0;
    if (size && FAILED(stream->Write(data, ULONG(size), &written)))
        return nullptr;
    LARGE_INTEGER zero{};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    kv::ComPtr<IStream> in = SelectionStreamOf(data, size);
    if (!in)
        return 0;
    CTableSelection selection;
    if (FAILED(selection.Load(in.Get())))
        return 0;
    kv::ComPtr<IStream> out = SelectionStreamOf(nullptr, 0);
    if (!out || FAILED(selection.Save(out.Get())))
        std::abort();
    LARGE_INTEGER zero{};
    out->Seek(zero, STREAM_SEEK_SET, nullptr);
    CTableSelection again;
    if (FAILED(again.Load(out.Get())) || again.Kind() != selection.Kind() || again.Items() != selection.Items() ||
        !(again.Current() == selection.Current()))
        std::abort();
    // The bytes after the record as clicks: a flag byte and three small IDs.
    ULARGE_INTEGER at{};
    in->Seek(zero, STREAM_SEEK_CUR, &at);
    for (size_t i = size_t(at.QuadPart); i + 4 <= size; i += 4) {
        const SSelItem item{int8_t(data[i + 1]) % 3, int8_t(data[i + 2]) % 3, int8_t(data[i + 3]) % 3};
        if (data[i] & 1)
            selection.Toggle(item);
        else
            selection.Select(item);
        selection.IsSelected(item);
    }
    return 0;
}
