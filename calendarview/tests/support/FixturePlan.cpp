// The fixture plan of the calendar view's tests.
#include "support/FixturePlan.h"

#include "common/testing/DataFakes.h"

#include <cstring>

namespace caltest {

using common::testing::NewFake;

namespace {

// Hands out a COM pointer with a reference for the caller to release. A null p still clears *out
// before E_FAIL, so a property without this kind of value never leaves a stale pointer behind.
template <class I>
HRESULT HandOut(I* p, I** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = p;
    if (!p)
        return E_FAIL;
    p->AddRef();
    return S_OK;
}

}  // namespace

// Fields without a parameter stay zero, the day of the week among them: it is not worked out from
// the date.
SYSTEMTIME Date(int year, int month, int day, int hour, int minute)
{
    SYSTEMTIME t{};
    t.wYear = WORD(year);
    t.wMonth = WORD(month);
    t.wDay = WORD(day);
    t.wHour = WORD(hour);
    t.wMinute = WORD(minute);
    return t;
}

kv::ComPtr<CFixtureData> CFixtureData::Int(int v)
{
    auto p = NewFake<CFixtureData>();
    p->m_int = v;
    return p;
}

kv::ComPtr<CFixtureData> CFixtureData::Text(std::u16string v)
{
    auto p = NewFake<CFixtureData>();
    p->m_text = std::move(v);
    return p;
}

kv::ComPtr<CFixtureData> CFixtureData::DateValue(const SYSTEMTIME& v)
{
    auto p = NewFake<CFixtureData>();
    p->m_date = v;
    return p;
}

HRESULT CFixtureData::get_Int(int* v) noexcept
{
    if (!v || !m_int)
        return E_FAIL;
    *v = *m_int;
    return S_OK;
}

HRESULT CFixtureData::get_String(BSTR* v) noexcept
{
    if (!v || !m_text)
        return E_FAIL;
    *v = kv::Bstr(*m_text).Detach();
    return S_OK;
}

HRESULT CFixtureData::GetValue(SYSTEMTIME* v) noexcept
{
    if (!v || !m_date)
        return E_FAIL;
    *v = *m_date;
    return S_OK;
}

kv::ComPtr<CFixtureLine> CFixtureLine::Make(const GUID& type)
{
    auto p = NewFake<CFixtureLine>();
    p->m_type = type;
    return p;
}

kv::ComPtr<CFixtureLine> CFixtureLine::Job(const GUID& type, const char16_t* number, const char16_t* name,
                                           const SYSTEMTIME* start, const SYSTEMTIME* finish)
{
    auto line = Make(type);
    // Each temporary data object lives to the end of the statement, by which time Cell has put it
    // into a ComPtr of the line's own.
    line->Cell(u"Number", CFixtureData::Text(number).Get())->Cell(u"Name", CFixtureData::Text(name).Get());
    // An empty date cell answers a date of year 0, as the host's empty dates do.
    line->Cell(u"StartDate", CFixtureData::DateValue(start ? *start : SYSTEMTIME{}).Get());
    line->Cell(u"FinishDate", CFixtureData::DateValue(finish ? *finish : SYSTEMTIME{}).Get());
    return line;
}

// Appends without looking for the name. GetCellByName takes the first match, so a second cell of
// the same name stays hidden behind the first. Returns the line itself so that calls can be
// chained.
CFixtureLine* CFixtureLine::Cell(const char16_t* name, _IData* data)
{
    m_cells.emplace_back(name, kv::ComPtr<_IData>(data));
    return this;
}

// A line must not end up below itself, or Collect would recurse without end.
CFixtureLine* CFixtureLine::Add(CFixtureLine* sub)
{
    m_subLines.emplace_back(sub);
    return this;
}

HRESULT CFixtureLine::GetType(GUID* type) noexcept
{
    if (!type)
        return E_INVALIDARG;
    *type = m_type;
    return S_OK;
}

HRESULT CFixtureLine::GetCellByName(BSTR name, ICell** cell) noexcept
{
    if (!cell || !name)
        return E_INVALIDARG;
    *cell = nullptr;
    // The length comes from the BSTR itself, and the comparison is exact, case included.
    const std::u16string_view wanted(name, SysStringLen(name));
    for (const auto& [cellName, data] : m_cells) {
        if (cellName == wanted) {
            return common::testing::DataCell::Make(0, data.Get(), cell);
        }
    }
    return E_INVALIDARG;
}

// Walks depth first, a line before its own sublines, and descends through lines of other types
// too. Say this line holds A1, with A2 below it, and B1, with A3 below it: asking for type A gives
// A1 alone at the first level, and A1, A2, A3 otherwise. The pointers are borrowed; no reference
// is taken here.
void CFixtureLine::Collect(const GUID& type, bool onlyFirstLevel, std::vector<IUnknown*>& out)
{
    for (const auto& sub : m_subLines) {
        if (sub->m_type == type)
            out.push_back(static_cast<ILine*>(sub.Get()));
        if (!onlyFirstLevel)
            sub->Collect(type, false, out);
    }
}

HRESULT CFixtureLine::GetSubLineCount(GUID type, int* count, int onlyFirstLevel) noexcept
{
    if (!count)
        return E_INVALIDARG;
    std::vector<IUnknown*> found;
    // The same walk as in GetSubLines, so the count agrees with the array for equal arguments.
    Collect(type, onlyFirstLevel != 0, found);
    *count = int(found.size());
    return S_OK;
}

HRESULT CFixtureLine::GetSubLines(GUID type, tagCAUNK* lines, int onlyFirstLevel) noexcept
{
    if (!lines)
        return E_INVALIDARG;
    std::vector<IUnknown*> found;
    Collect(type, onlyFirstLevel != 0, found);
    lines->cElems = ULONG(found.size());
    // The spare slot keeps the request above zero bytes when nothing matches; cElems holds the
    // true number. Three matches take four slots with cElems at 3. The caller releases each
    // element and frees the array with CoTaskMemFree.
    lines->pElems = static_cast<IUnknown**>(CoTaskMemAlloc(sizeof(IUnknown*) * (found.size() + 1)));
    for (size_t i = 0; i < found.size(); ++i) {
        found[i]->AddRef();
        lines->pElems[i] = found[i];
    }
    return S_OK;
}

HRESULT CFixtureProperty::GetDataCell(_IData** data) noexcept { return HandOut(m_cell.Get(), data); }

HRESULT CFixtureProperty::GetDataSet(ILine** line) noexcept { return HandOut(m_set.Get(), line); }

// The name must not be null, as it is assigned to a string; cell and set may be. The returned
// pointer stays valid while items holds the property.
CFixtureProperty* PropertyList::Add(const GUID& id, const char16_t* name, _IData* cell, ILine* set)
{
    auto p = NewFake<CFixtureProperty>();
    p->m_id = id;
    p->m_name = name;
    p->m_cell = cell;
    p->m_set = set;
    items.push_back(p);
    return p.Get();
}

// The first match wins. An unknown ID leaves *out untouched, so callers must go by the result, not
// by the pointer.
HRESULT PropertyList::ByID(const GUID& id, IProperty** out) const noexcept
{
    for (const auto& p : items)
        if (p->m_id == id)
            return HandOut<IProperty>(p.Get(), out);
    return E_INVALIDARG;
}

HRESULT PropertyList::ByName(LPCOLESTR name, IProperty** out) const noexcept
{
    // Testing the name here makes a null one match nothing and end in E_INVALIDARG.
    for (const auto& p : items)
        if (name && p->m_name == name)
            return HandOut<IProperty>(p.Get(), out);
    return E_INVALIDARG;
}

HRESULT CFixtureForm::GetMasterIDs(CAUUID* ids) noexcept
{
    if (!ids)
        return E_INVALIDARG;
    ids->cElems = ULONG(m_masters.size());
    // Sized with a spare slot as in GetSubLines. The elements are plain GUIDs, so the caller has
    // just the array to free.
    ids->pElems = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID) * (m_masters.size() + 1)));
    for (size_t i = 0; i < m_masters.size(); ++i)
        ids->pElems[i] = m_masters[i]->m_id;
    return S_OK;
}

HRESULT CFixtureForm::GetMaster(GUID id, IMaster** master) noexcept
{
    for (const auto& m : m_masters)
        if (m->m_id == id)
            return HandOut<IMaster>(m.Get(), master);
    return E_INVALIDARG;
}

// Links the parts by shared references: the property holds the same data set line that the plan
// keeps, so jobs added later are reached through the form as well.
FixturePlan::FixturePlan()
{
    form = NewFake<CFixtureForm>();
    master = NewFake<CFixtureMaster>();
    master->m_id = kv::MakeGuid("D406F913-8EA2-4F54-AB17-628D5E403F8A");
    dataSet = CFixtureLine::Make(kJobType);
    // Given a set but no cell, so GetDataCell on this property answers E_FAIL.
    master->m_props.Add(GUID{}, u"РаботыРесурсы", nullptr, dataSet.Get());
    form->m_masters.push_back(master);
}

CFixtureLine* FixturePlan::AddJob(const char16_t* number, const char16_t* name, const SYSTEMTIME* start,
                                  const SYSTEMTIME* finish)
{
    auto job = CFixtureLine::Job(kJobType, number, name, start, finish);
    dataSet->Add(job.Get());
    // The data set keeps the job alive after the local pointer goes, so the caller may add further
    // cells or sublines through it.
    return job.Get();
}

}  // namespace caltest
