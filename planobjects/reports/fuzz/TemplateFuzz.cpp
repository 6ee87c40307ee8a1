// libFuzzer entry: any bytes read as a template file's stream (a count and
// template records) and as one template record.
#include "model/TemplateStream.h"

#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <cstdint>
#include <cstring>

namespace {

kv::ComPtr<IStream> StreamOf(const uint8_t* data, size_t size)
{
    kv::ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)))
        return nullptr;
    ULONG written = 0;
    stream->Write(data, ULONG(size), &written);
    stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr);
    return stream;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (kv::ComPtr<IStream> stream = StreamOf(data, size)) {
        std::vector<reports::CReportTemplate> list;
        reports::LoadTemplateList(stream, list);
    }
    if (kv::ComPtr<IStream> stream = StreamOf(data, size)) {
        reports::CReportTemplate t;
        reports::LoadReportTemplate(stream, t);
    }
    return 0;
}
