/*
 * Saves and loads report templates and their parts through one set of Walk functions, each naming
 * the fields of a record in stream order. Writer and Reader offer the same methods, so the same
 * walk runs in either direction and a change to it changes both. Walks do not check single calls;
 * Save and Load ask Ok once at the end. Load fills a copy and hands it over only on success.
 */
#include "model/TemplateStream.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

#include <kvcom/text.h>

namespace reports {

namespace {

// The smallest size of each record in the stream, for the check of a count
// against the rest of the stream.
constexpr int64_t kMinComparison = 4 + 4 + 4 + 4;
// Version, ID, name length, value type and two list counts make 22 bytes, with the name and both
// lists empty.
constexpr int64_t kMinField = 4 + 2 + 4 + 4 + 4 + 4;
constexpr int64_t kMinCondition = 4 + kMinField + 4 + 4;
constexpr int64_t kMinColumn = 4 + 2 + 4;
constexpr int64_t kMinText = 4;
constexpr int64_t kMinPageDesign = 4 + 3 * 4 + 3 * 60;
// Counted without FilterKind, since a version-1 filter lacks it. These sizes must not exceed the
// smallest valid record, or good streams would be refused.
constexpr int64_t kMinFilter = 4 + 4 + 4 + 3 + 4;
// Comes to 527 bytes: the 4 after the version are the flags, 32 is the two times, and the last two
// are the name length and column count. RowTotals is left out because version 1 has none.
constexpr int64_t kMinTemplate = 4 + 4 + 2 * kMinPageDesign + 4 + kMinFilter + 60 + 4 + 32 + 4 + 4;

// Writes the fields in the order the walks below name them.
class Writer {
public:
    explicit Writer(IStream* stream) noexcept : m_out(stream) {}

    static constexpr bool kReading = false;
    // Returns the number it wrote, so the version tests in the walks take the branch for the
    // current layout.
    int32_t Version(int32_t current)
    {
        m_out.I32(current);
        return current;
    }
    void U8(uint8_t& v) { m_out.U8(v); }
    void U16(uint16_t& v) { m_out.U16(v); }
    void I32(int32_t& v) { m_out.I32(v); }
    void Time(SYSTEMTIME& t) { m_out.Time(t); }
    void Narrow(std::string& s)
    {
        // The length is in bytes, with no terminator written.
        m_out.I32(int32_t(s.size()));
        m_out.Raw(s.data(), s.size());
    }
    void Wide(std::u16string& s)
    {
        std::string narrow = kv::ToAnsi(s);
        Narrow(narrow);
    }
    // The size argument is there only to match Reader::List; writing needs no limit.
    template <class T, class Walk>
    void List(std::vector<T>& items, int64_t, Walk&& walk)
    {
        m_out.I32(int32_t(items.size()));
        for (T& item : items)
            walk(item);
    }
    bool Ok() const noexcept { return SUCCEEDED(m_out.Status()); }

private:
    common::ByteWriter m_out;
};

// Reads the same fields, refusing a count or length that the rest of the
// stream cannot hold before anything is allocated for it.
class Reader {
public:
    explicit Reader(IStream* stream) noexcept : m_in(stream), m_stream(stream)
    {
        STATSTG stat{};
        // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed here.
        if (!stream || FAILED(stream->Stat(&stat, STATFLAG_NONAME)))
            m_in.Fail(E_FAIL);
        m_size = int64_t(stat.cbSize.QuadPart);
    }

    static constexpr bool kReading = true;
    // Ignores the current number and returns the stored one, which decides whether the later
    // fields are read. A failed read gives 0, so no such field is expected.
    int32_t Version(int32_t)
    {
        int32_t v = 0;
        m_in.I32(v);
        return v;
    }
    void U8(uint8_t& v) { m_in.U8(v); }
    void U16(uint16_t& v) { m_in.U16(v); }
    void I32(int32_t& v) { m_in.I32(v); }
    void Time(SYSTEMTIME& t) { m_in.Time(t); }
    void Narrow(std::string& s)
    {
        int32_t n = 0;
        if (!Count(n, 1))
            return;
        // Read into a local string, so the target changes only when all the bytes have arrived.
        std::string text(size_t(n), '\0');
        if (m_in.Raw(text.data(), text.size()))
            s = std::move(text);
    }
    void Wide(std::u16string& s)
    {
        std::string narrow;
        Narrow(narrow);
        if (m_in.Ok())
            s = kv::FromAnsi(narrow);
    }
    template <class T, class Walk>
    void List(std::vector<T>& items, int64_t minItemSize, Walk&& walk)
    {
        int32_t n = 0;
        if (!Count(n, minItemSize))
            return;
        // Replaces the old items instead of adding to them. After a failure the loop stops and the
        // remaining items stay at their defaults.
        items.assign(size_t(n), T{});
        for (T& item : items) {
            if (!m_in.Ok())
                return;
            walk(item);
        }
    }
    bool Ok() const noexcept { return m_in.Ok(); }

    // A count read as a signed 32-bit number: refused when negative or when
    // that many items of at least minItemSize bytes overrun the stream.
    bool Count(int32_t& n, int64_t minItemSize)
    {
        if (!m_in.I32(n))
            return false;
        // Multiplied in 64 bits, so a large count cannot wrap round to a small size. With 99 bytes
        // left, 10 columns of at least 10 bytes are refused.
        if (n < 0 || int64_t(n) * minItemSize > Remaining())
            return m_in.Fail(STG_E_DOCFILECORRUPT);
        return true;
    }

private:
    // A seek by zero from the current position reports the position without moving it. If it
    // fails, 0 is returned and every count above 0 is refused.
    int64_t Remaining() const noexcept
    {
        ULARGE_INTEGER at{};
        if (FAILED(m_stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &at)))
            return 0;
        return m_size - int64_t(at.QuadPart);
    }

    common::ByteReader m_in;
    // Held without a reference of its own, so the stream has to outlive the reader.
    IStream* m_stream;
    int64_t m_size = 0;
};

// A font record's 60 bytes, field by field.
template <class Io>
void Walk(Io& io, SFontRecord& f)
{
    // The order of the pointers is the order in the stream, so it must not be changed.
    for (int32_t* v : {&f.lfHeight, &f.lfWidth, &f.lfEscapement, &f.lfOrientation, &f.lfWeight})
        io.I32(*v);
    for (uint8_t* v : {&f.lfItalic, &f.lfUnderline, &f.lfStrikeOut, &f.lfCharSet, &f.lfOutPrecision,
                       &f.lfClipPrecision, &f.lfQuality, &f.lfPitchAndFamily})
        io.U8(*v);
    for (char& c : f.lfFaceName) {
        // Goes through a byte because U8 takes a uint8_t reference; only reading needs to copy the
        // result back.
        uint8_t b = uint8_t(c);
        io.U8(b);
        if constexpr (Io::kReading)
            c = char(b);
    }
}

template <class Io>
void Walk(Io& io, CompareOption& c)
{
    // The version is read but not tested: this record has a single layout.
    io.Version(1);
    io.Wide(c.Text);
    io.I32(c.Code);
    io.I32(c.OperandCount);
}

template <class Io>
void Walk(Io& io, FilterField& f)
{
    io.Version(1);
    io.U16(f.FieldID);
    io.Wide(f.FieldName);
    io.I32(f.ValueType);
    io.List(f.Operators, kMinComparison, [&](CompareOption& c) { Walk(io, c); });
    io.List(f.ValueList, kMinText, [&](std::u16string& s) { io.Wide(s); });
}

template <class Io>
void Walk(Io& io, FilterCondition& c)
{
    io.Version(1);
    Walk(io, c.Field);
    io.Wide(c.Operand1);
    io.Wide(c.Operand2);
}

template <class Io>
void Walk(Io& io, ReportFilter& f)
{
    const int32_t version = io.Version(2);
    io.List(f.Group1, kMinCondition, [&](FilterCondition& c) { Walk(io, c); });
    io.List(f.Group2, kMinCondition, [&](FilterCondition& c) { Walk(io, c); });
    io.U8(f.BothGroups);
    io.U8(f.Group1AllOf);
    io.U8(f.Group2AllOf);
    io.Narrow(f.Caption);
    // Version 1 has no FilterKind.
    if (version == 2)
        io.I32(f.FilterKind);
}

template <class Io>
void Walk(Io& io, ReportColumn& c)
{
    io.Version(1);
    io.U16(c.ColumnID);
    io.Narrow(c.Caption);
}

template <class Io>
void Walk(Io& io, PageDesign& d)
{
    // The stream order is left, center, right, while the struct declares center last.
    io.Version(1);
    io.Narrow(d.LeftText);
    io.Narrow(d.CenterText);
    io.Narrow(d.RightText);
    Walk(io, d.LeftFont);
    Walk(io, d.CenterFont);
    Walk(io, d.RightFont);
}

template <class Io>
void Walk(Io& io, CReportTemplate& t)
{
    const int32_t version = io.Version(2);
    io.U8(t.WholeProject);
    io.U8(t.FirstParamEachPage);
    io.U8(t.ColumnTotals);
    io.U8(t.FilterOn);
    // The footer comes before the header in the stream; as both have the same layout, a swap would
    // go unnoticed on loading.
    Walk(io, t.Footer);
    Walk(io, t.Header);
    io.I32(t.TimeInterval);
    Walk(io, t.Filter);
    Walk(io, t.Font);
    io.I32(t.RowKind);
    io.Time(t.PeriodStart);
    io.Time(t.PeriodEnd);
    io.Narrow(t.Name);
    io.List(t.Columns, kMinColumn, [&](ReportColumn& c) { Walk(io, c); });
    // Version 1 has no RowTotals.
    if (version >= 2)
        io.U8(t.RowTotals);
}

template <class T>
HRESULT Save(IStream* stream, const T& record) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    // These functions are noexcept, so an exception from an allocation that got past Guarded would
    // end the program.
    return common::Guarded([&] {
        Writer out(stream);
        Walk(out, const_cast<T&>(record));  // the writer only reads the fields
        return out.Ok() ? S_OK : E_FAIL;
    });
}

// Reads into a copy, so that a record that fails leaves the target whole.
template <class T>
HRESULT Load(IStream* stream, T& record) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return common::Guarded([&] {
        Reader in(stream);
        // Starts from the caller's record and not from a blank one, so a field that an older
        // version lacks keeps the value it had.
        T copy = record;
        Walk(in, copy);
        // A more specific code set inside the reader, such as the one for a corrupt count, reaches
        // the caller as E_FAIL.
        if (!in.Ok())
            return E_FAIL;
        record = std::move(copy);
        return S_OK;
    });
}

}  // namespace

// These pairs fix the record type, which selects the Walk overload at compile time.
HRESULT SaveReportTemplate(IStream* s, const CReportTemplate& t) noexcept { return Save(s, t); }
HRESULT LoadReportTemplate(IStream* s, CReportTemplate& t) noexcept { return Load(s, t); }
HRESULT SaveReportColumn(IStream* s, const ReportColumn& c) noexcept { return Save(s, c); }
HRESULT LoadReportColumn(IStream* s, ReportColumn& c) noexcept { return Load(s, c); }
HRESULT SavePageDesign(IStream* s, const PageDesign& d) noexcept { return Save(s, d); }
HRESULT LoadPageDesign(IStream* s, PageDesign& d) noexcept { return Load(s, d); }
HRESULT SaveReportFilter(IStream* s, const ReportFilter& f) noexcept { return Save(s, f); }
HRESULT LoadReportFilter(IStream* s, ReportFilter& f) noexcept { return Load(s, f); }
HRESULT SaveFilterCondition(IStream* s, const FilterCondition& c) noexcept { return Save(s, c); }
HRESULT LoadFilterCondition(IStream* s, FilterCondition& c) noexcept { return Load(s, c); }
HRESULT SaveFilterField(IStream* s, const FilterField& f) noexcept { return Save(s, f); }
HRESULT LoadFilterField(IStream* s, FilterField& f) noexcept { return Load(s, f); }
HRESULT SaveCompareOption(IStream* s, const CompareOption& c) noexcept { return Save(s, c); }
HRESULT LoadCompareOption(IStream* s, CompareOption& c) noexcept { return Load(s, c); }

HRESULT SaveTemplateList(IStream* stream, const std::vector<CReportTemplate>& list) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return common::Guarded([&] {
        Writer out(stream);
        out.List(const_cast<std::vector<CReportTemplate>&>(list), kMinTemplate,
                 [&](CReportTemplate& t) { Walk(out, t); });
        return out.Ok() ? S_OK : E_FAIL;
    });
}

HRESULT LoadTemplateList(IStream* stream, std::vector<CReportTemplate>& list) noexcept
{
    if (!stream)
        return E_INVALIDARG;
    return common::Guarded([&] {
        // One reader serves the whole list, so each count and length is checked against what is
        // left of the entire stream.
        Reader in(stream);
        int32_t n = 0;
        // With 5000 bytes left, 9 templates (4743 bytes) pass and 10 (5270 bytes) are refused
        // before the list is touched.
        if (!in.Count(n, kMinTemplate))
            return E_FAIL;
        list.assign(size_t(n), CReportTemplate{});
        for (CReportTemplate& t : list) {
            // Copied from a default template, so a version-1 record ends up with RowTotals 0, and
            // a record that breaks off midway is not stored half read.
            CReportTemplate copy = t;
            Walk(in, copy);
            if (!in.Ok())
                return E_FAIL;
            t = std::move(copy);
        }
        return S_OK;
    });
}

}  // namespace reports
