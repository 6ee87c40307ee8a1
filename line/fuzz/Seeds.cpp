// Starts the line stream fuzzer's corpus: with KV_FUZZ_SEEDS set, writes the
// streams of a small tree of typed lines into that folder, once as plain
// stream (first byte 0) and once through the fuzz target's data cache
// (first byte 1), as the fuzz entry reads them.
#include "Line.h"
#include "support/TestObjects.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using namespace ostrel::test;

kv::ComPtr<ILine> NewLine(const TypeDef& type)
{
    kv::ComPtr<ILine> line;
    ostrel::CreateLine(&line);
    if (line)
        line->Init(MakeTypeInfo(type));
    return line;
}

void WriteSeed(const std::string& path, uint8_t encoding, ILine* line, IDataCache* cache)
{
    auto out = StreamOf({});
    if (FAILED(line->Save(out, cache)))
        return;
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(&encoding, 1, 1, f);
        const std::vector<uint8_t> bytes = Contents(out);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
}

void WriteSeeds(const std::string& dir)
{
    TypeDef job;
    job.typeID = kJobType;
    job.name = u"Работа";
    job.cells = {{100, u"Volume", 5, 1}, {101, u"Name", 0, 0}};
    job.scripts = {{u"OnCreate", u""}};
    TypeDef resource;
    resource.typeID = kResourceType;
    resource.name = u"Машина";
    resource.cells = {{5, u"Rate", 1, 1}};

    kv::ComPtr<ILine> top = NewLine(job);
    kv::ComPtr<ILine> sub = NewLine(resource);
    if (!top || !sub)
        return;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_INSERT;
    s.pLine = sub;
    s.iPos = ISP_LAST;
    top->InsertSubLine(&s);

    // The same cache contents as the fuzz entry's, so that indexes agree.
    auto cache = Make<CDataCache>();
    cache->guids = {CLSID_TestIntData, CLSID_QMLine, kJobType, kResourceType};
    cache->texts = {u"", u"Работа", u"Volume", u"OnCreate"};
    WriteSeed(dir + "/seed-plain", 0, top, nullptr);
    WriteSeed(dir + "/seed-cached", 1, top, cache);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    RegisterTestClasses();
    if (const char* dir = std::getenv("KV_FUZZ_SEEDS"); dir && *dir)
        WriteSeeds(dir);
    return 0;
}
