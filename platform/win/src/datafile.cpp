// The resource container: a file of named resources that the layer reads as
// data (FORMATS.md beside this folder). Every count, length and offset is
// checked against the bytes there are before it is used.
#include "datafile.h"

#include "common/files/SafeFile.h"

#include <kvcom/text.h>
#include <kvwin/resource.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// Reads and writes a little-endian container: a magic, an entry count, a directory of type, name,
// offset and size, then the data. Opening loads the whole file, lets Parse check it and build a
// table of pointers into the loaded bytes, registers that table and keeps the Container in one
// process-wide list. The module handle is the Container's own address, so closing looks it up in
// that list, unregisters the table and frees the Container. The writer produces the same layout
// from an array of resources.
constexpr char kMagic[8] = {'K', 'v', 'R', 'e', 's', 'C', '1', '\0'};
constexpr size_t kMaxFileSize = 64u << 20;
constexpr uint32_t kMaxEntries = 4096;
constexpr uint16_t kMaxNameLength = 255;
constexpr DWORD kErrorBadFormat = 11;
constexpr DWORD kErrorFileNotFound = 2;

// A resource name or type: a number (MAKEINTRESOURCE) or a text.
struct Name {
    // Used only while text is empty. ReadName refuses 0, because MAKEINTRESOURCEW(0) would be a
    // null pointer.
    WORD id = 0;
    std::u16string text;
    LPCWSTR Pointer() const { return text.empty() ? MAKEINTRESOURCEW(id) : text.c_str(); }
};

// One opened container: the file's bytes and the table that points into them.
struct Container {
    std::vector<unsigned char> bytes;
    // The table points into these strings and into bytes, so none of them may change once Parse
    // has filled it.
    std::vector<Name> types, names;
    std::vector<KvResource> table;
};

std::vector<std::unique_ptr<Container>>& Containers()
{
    // Allocated once and never destroyed, so a close during program exit still finds the list.
    static auto* v = new std::vector<std::unique_ptr<Container>>();
    return *v;
}

// Reads little-endian fields; the first read past the end makes every later one fail.
struct Reader {
    const std::vector<unsigned char>& bytes;
    size_t at = 0;
    bool ok = true;
    // Subtracts instead of adding so that at + n can't overflow: with 10 bytes and at = 8, asking
    // for 4 tests 2 >= 4 and fails.
    bool Has(size_t n) const { return ok && at <= bytes.size() && bytes.size() - at >= n; }
    uint16_t U16()
    {
        if (!Has(2))
            return ok = false, 0;
        uint16_t v = uint16_t(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return v;
    }
    uint32_t U32()
    {
        // Two statements fix the order, low half first; the operands of a single | may be
        // evaluated in either order.
        uint32_t low = U16();
        uint32_t high = U16();
        return low | (high << 16);
    }
    // A length-prefixed text, or a number after a zero length.
    Name ReadName()
    {
        Name name;
        uint16_t length = U16();
        if (length == 0) {
            name.id = U16();
            ok = ok && name.id != 0;
            return name;
        }
        if (length > kMaxNameLength || !Has(size_t(length) * 2))
            return ok = false, name;
        for (uint16_t i = 0; i < length; ++i)
            name.text.push_back(char16_t(U16()));
        // Pointer() hands the text out as a NUL-terminated string, so an inner NUL would cut the
        // name short.
        ok = ok && name.text.find(u'\0') == std::u16string::npos;
        return name;
    }
};

bool Parse(Container& c)
{
    Reader r{c.bytes};
    if (!r.Has(sizeof kMagic) || std::memcmp(c.bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    r.at = sizeof kMagic;
    uint32_t count = r.U32();
    // The limit is tested before the count sizes the reserves below.
    if (!r.ok || count > kMaxEntries)
        return false;
    struct Span {
        uint32_t offset, size;
    };
    std::vector<Span> spans;
    c.types.reserve(count);
    c.names.reserve(count);
    for (uint32_t i = 0; i < count && r.ok; ++i) {
        c.types.push_back(r.ReadName());
        c.names.push_back(r.ReadName());
        uint32_t offset = r.U32();
        uint32_t size = r.U32();
        spans.push_back(Span{offset, size});
    }
    if (!r.ok)
        return false;
    size_t directoryEnd = r.at;
    // Offsets count from the start of the file and may not reach back into the directory. In a
    // 100-byte file, offset 90 with size 20 fails because only 10 bytes remain; offset 100 with
    // size 0 passes.
    for (const Span& s : spans)
        if (s.offset < directoryEnd || s.offset > c.bytes.size() || c.bytes.size() - s.offset < s.size)
            return false;
    // The pointers go into vectors that no longer grow.
    for (uint32_t i = 0; i < count; ++i)
        c.table.push_back(KvResource{c.types[i].Pointer(), c.names[i].Pointer(), c.bytes.data() + spans[i].offset,
                                     spans[i].size});
    return true;
}

void WriteU16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void WriteU32(std::string& out, uint32_t v)
{
    WriteU16(out, uint16_t(v & 0xFFFF));
    WriteU16(out, uint16_t(v >> 16));
}

bool WriteName(std::string& out, LPCWSTR name)
{
    // A null name also lands here, as id 0, and is refused. The zero length written first is what
    // tells ReadName that a number follows.
    if (IS_INTRESOURCE(name)) {
        WORD id = WORD(reinterpret_cast<ULONG_PTR>(name));
        WriteU16(out, 0);
        WriteU16(out, id);
        return id != 0;
    }
    std::u16string_view text(name);
    if (text.empty() || text.size() > kMaxNameLength)
        return false;
    WriteU16(out, uint16_t(text.size()));
    for (char16_t ch : text)
        WriteU16(out, uint16_t(ch));
    return true;
}

}  // namespace

namespace kvw {

HMODULE OpenDataContainer(const std::string& path) noexcept
{
    try {
        // Only a regular file is read: a pipe at the name is refused, never waited on.
        common::FileFault fault;
        const auto bytes = common::ReadWholeFile(path, kMaxFileSize, &fault);
        if (!bytes) {
            SetLastError(fault.error == EFBIG ? kErrorBadFormat : kErrorFileNotFound);
            return nullptr;
        }
        auto c = std::make_unique<Container>();
        c->bytes.assign(bytes->begin(), bytes->end());
        if (!Parse(*c)) {
            SetLastError(kErrorBadFormat);
            return nullptr;
        }
        // The Container sits on the heap behind a unique_ptr, so this address stays the same when
        // the list grows.
        auto module = reinterpret_cast<HMODULE>(c.get());
        KvRegisterResources(module, c->table.data(), c->table.size());
        Containers().push_back(std::move(c));
        return module;
    } catch (...) {
        SetLastError(kErrorBadFormat);
        return nullptr;
    }
}

bool CloseDataContainer(HMODULE module) noexcept
{
    auto& v = Containers();
    // Only addresses are compared and module is never dereferenced, so a handle from elsewhere
    // just gives false.
    auto it = std::find_if(v.begin(), v.end(), [&](const auto& c) { return reinterpret_cast<HMODULE>(c.get()) == module; });
    if (it == v.end())
        return false;
    // Unregistering comes first, since the table and what it points at die with the Container in
    // the erase.
    KvUnregisterResources(module);
    v.erase(it);
    return true;
}

}  // namespace kvw

extern "C" BOOL KvWriteResourceContainer(const char* path, const KvResource* resources, size_t count) noexcept
{
    if (!path || (count && !resources) || count > kMaxEntries)
        return FALSE;
    try {
        std::string directory(kMagic, sizeof kMagic);
        WriteU32(directory, uint32_t(count));
        // The data follow the directory, whose size is known before any offset.
        size_t directorySize = directory.size();
        // This pass checks the names and measures the directory, so the next one can ignore
        // WriteName's result and write final offsets.
        for (size_t i = 0; i < count; ++i) {
            std::string entry;
            if (!WriteName(entry, resources[i].type) || !WriteName(entry, resources[i].name))
                return FALSE;
            // The 8 bytes are the offset and size fields. Two entries with numeric types and names
            // take 16 bytes each, so after the 12-byte header the data start at 44.
            directorySize += entry.size() + 8;
        }
        std::string data;
        for (size_t i = 0; i < count; ++i) {
            WriteName(directory, resources[i].type);
            WriteName(directory, resources[i].name);
            WriteU32(directory, uint32_t(directorySize + data.size()));
            WriteU32(directory, resources[i].size);
            data.append(static_cast<const char*>(resources[i].data), resources[i].size);
        }
        // This also covers the 32-bit casts above: an offset too large for them means a total over
        // the limit, and nothing is written.
        if (directory.size() + data.size() > kMaxFileSize)
            return FALSE;
        common::OutputFile out(path);
        out.Write(directory.data(), directory.size());
        out.Write(data.data(), data.size());
        return out.Commit() ? TRUE : FALSE;
    } catch (...) {
        return FALSE;
    }
}
