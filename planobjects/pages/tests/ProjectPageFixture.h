// What the project page tests share: the plan of PageTest with a third,
// top-level job, a base plan line and resource lines made through the host.
#pragma once

#include "PageTest.h"

#include "idl/Host.h"
#include "idl/ResourceData.h"
#include "recalc/CellAccess.h"

#include <kvwin/commctrl.h>

namespace osgard::pages::test {

// Gives the project page tests their access to the host's object model, under the page that the
// base fixture opens. Free functions turn objects into IDs and back, append lines, find a data
// set's root by property name and read a list view's cells; they return a zero or null value when
// the object asked for is absent. ProjectPageTest adds a third job to the plan and uses MasterSet
// and AddLine to build a base plan. A test that needs one adds it before opening the form, so that
// activation can read it.
inline GUID IdOf(IUnknown* object)
{
    GUID id{};
    kv::ComPtr<ILine> line;
    if (object && SUCCEEDED(object->QueryInterface(ILine::iid, line.PutVoid())) && line)
        line->GetID(&id);
    return id;
}

// Wraps an ID in a data object, for calls that take an IUnknown in place of a plain GUID.
inline kv::ComPtr<IUnknown> GuidObject(const GUID& id)
{
    kv::ComPtr<IGuidData> guid;
    CoCreateInstance(CLSID_GuidData, nullptr, CLSCTX_ALL, IGuidData::iid, guid.PutVoid());
    if (guid)
        guid->SetGUID(id);
    return guid.As<IUnknown>();
}

// A plain line of `type` appended under `holder`.
inline kv::ComPtr<ILine> AddLine(ILine* holder, ITypeManager2* types, const char16_t* type)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    // Creates, initialises and inserts the line in one call; the last flag asks for it back
    // through `ppRetLine`, without which the function would return null.
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_RETURN_LINE;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types;
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    if (holder)
        holder->InsertSubLine(&s);
    return line;
}

// Null when there is no master or no property of that name, so callers check the result before
// using it.
inline kv::ComPtr<ILine> MasterSet(IMaster* master, const char16_t* name)
{
    kv::ComPtr<IProperty> property;
    kv::ComPtr<ILine> root;
    if (master && SUCCEEDED(master->GetPropertyByName(name, property.GetAddressOf())) && property)
        property->GetDataSet(root.GetAddressOf());
    return root;
}

// The texts of a list view's rows, `columns` a row.
inline std::vector<std::vector<std::u16string>> ListTexts(HWND list, int columns)
{
    std::vector<std::vector<std::u16string>> rows;
    const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int r = 0; r < count; ++r) {
        rows.emplace_back();
        for (int c = 0; c < columns; ++c) {
            // Room for 127 characters and the terminator; a longer cell text comes back cut off.
            char16_t text[128] = {};
            LVITEMW item{};
            item.iSubItem = c;
            item.pszText = text;
            item.cchTextMax = 128;
            SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(r), reinterpret_cast<LPARAM>(&item));
            rows.back().push_back(text);
        }
    }
    return rows;
}

inline SYSTEMTIME Day(int year, int month, int day, int hour = 0, int minute = 0)
{
    return recalctest::Date(year, month, day, hour, minute);
}

template <class Page>
class ProjectPageTest : public PageTest<Page> {
protected:
    void SetUp() override
    {
        PageTest<Page>::SetUp();
        // Added without a parent, so it is both a top-level job and a leaf. Its two days end
        // before the group's five, and the plan's finish does not move.
        third = this->plan.AddJob(u"Отделка", u"2");
        ASSERT_TRUE(third);
        this->plan.Commit();
    }
    std::u16string Text(int id) { return kv::win::GetField(this->dlg, id); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(this->dlg, id)) != FALSE; }
    // The explicit vector picks the overload for plain IUnknown objects; the form is no job line.
    void OpenForm() { this->Open(std::vector<IUnknown*>{this->plan.form.Get()}); }
    // A base plan of one line, the root holding the dates and the cost.
    void AddBasePlan(const SYSTEMTIME& start, const SYSTEMTIME& finish, double cost)
    {
        kv::ComPtr<ILine> root = MasterSet(this->plan.master.Get(), u"БазовыйПлан");
        ASSERT_TRUE(root);
        // The line only has to exist below the root; the figures go into the root's own cells.
        ASSERT_TRUE(AddLine(root.Get(), this->plan.types.Get(), u"Базовый план работы"));
        ASSERT_EQ(PutCellDate(root.Get(), u"BasePlan_StartDate", &start), S_OK);
        ASSERT_EQ(PutCellDate(root.Get(), u"BasePlan_FinishDate", &finish), S_OK);
        ASSERT_EQ(PutCellDouble(root.Get(), u"BasePlan_Cost", cost), S_OK);
    }

    kv::ComPtr<IPlanJobLine> third;
};

}  // namespace osgard::pages::test
