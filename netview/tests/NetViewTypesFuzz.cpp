/*
 * Feeds one byte string to the network view type readers: first to each record reader on its own,
 * each over a fresh stream, then to the loader of a whole set. A set that loads must also survive
 * being saved and loaded again, and a failure there aborts so that the fuzzer keeps the input.
 * With KV_FUZZ_MAIN defined the same routine serves as a libFuzzer target, whose initialiser can
 * write one valid stream as a starting seed.
 */
#include "NetViewTypesFuzz.h"

#include "types/NetViewTypeStreams.h"

#include "common/testing/MemoryStreams.h"

#include <cstdlib>
#include <vector>

namespace nodrel::test {

namespace {

// What was read whole writes back and reads again to the same lists.
void CheckRoundTrip(const CNetViewTypeSet& types)
{
    auto stream = common::testing::StreamOf({});
    if (FAILED(SaveNetViewTypes(stream.Get(), types)))
        std::abort();
    // The save leaves the stream position behind the bytes it wrote, so a load without the rewind
    // would start at the end.
    common::testing::Rewind(stream.Get());
    CNetViewTypeSet again;
    // Compares the lengths of the three lists, not the fields inside the types.
    if (FAILED(LoadNetViewTypes(stream.Get(), again)) || again.forms.size() != types.forms.size() ||
        again.objects.size() != types.objects.size() || again.links.size() != types.links.size())
        std::abort();
}

// The reader's outcome is not looked at, since arbitrary bytes may well be refused; a crash or a
// sanitizer report is what fails an input here.
template <class Record, class Read>
void ReadOne(const std::vector<uint8_t>& bytes, Read read)
{
    auto stream = common::testing::StreamOf(bytes);
    CNetStreamReader in(stream.Get());
    Record record;
    read(in, record);
}

}  // namespace

int FuzzNetViewTypes(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    ReadOne<CFormNetViewTypeData>(bytes, ReadFormViewType);
    ReadOne<CObjectNetViewTypeData>(bytes, ReadObjectViewType);
    ReadOne<CObjectCellNetViewTypeData>(bytes, ReadCellView);
    ReadOne<CLinkNetViewTypeData>(bytes, ReadLinkViewType);
    auto stream = common::testing::StreamOf(bytes);
    CNetViewTypeSet types;
    // Refused input is a normal result; the round trip applies to sets that loaded.
    if (SUCCEEDED(LoadNetViewTypes(stream.Get(), types)))
        CheckRoundTrip(types);
    return 0;
}

}  // namespace nodrel::test

#ifdef KV_FUZZ_MAIN
#include <cstdio>
#include <string>

namespace {

// With KV_FUZZ_SEEDS set, writes a "NetViewFrm" stream of one type of each
// kind as a seed.
void WriteSeed()
{
    const char* dir = std::getenv("KV_FUZZ_SEEDS");
    if (!dir)
        return;
    nodrel::CNetViewTypeSet types;
    types.forms.push_back(nodrel::NewFormViewType({}));
    types.objects.push_back(nodrel::NewObjectViewType({}));
    types.links.push_back(nodrel::NewLinkViewType({}));
    auto stream = common::testing::StreamOf({});
    nodrel::SaveNetViewTypes(stream.Get(), types);
    const std::vector<uint8_t> bytes = common::testing::AllBytes(stream.Get());
    if (FILE* f = std::fopen((std::string(dir) + "/one-of-each").c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    WriteSeed();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return nodrel::test::FuzzNetViewTypes(data, size);
}
#endif
