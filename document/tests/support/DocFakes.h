// Stand-ins for the host's forms, masters, form types, outer objects and
// change items: just enough to watch the form manager and the document work.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include "DocTypes.h"
#include "common/ByteIO.h"
#include "common/testing/DataFakes.h"
#include "common/testing/RecordingUndo.h"

#include <map>
#include <string>
#include <vector>

namespace doc::test {

// Ties the fakes together: RegisterFakes registers the form under it, the fake form type names it,
// and CFakeForm reports it from GetClassID, so a saved form can be created again by class ID.
inline constexpr CLSID CLSID_TestForm = kv::MakeGuid("7C1D2E3F-4A5B-4C6D-8E7F-901A2B3C4D01");

// What the fakes did, in order ("script Plan OnLoad", "recalc Plan", ...).
std::vector<std::string>& Log();

// Registers the fake form and outer-objects classes in this process (once).
void RegisterFakes();

// A master that has an identity and logs the scripts run on it. Its name shows up only in the log,
// since GetName returns E_NOTIMPL.
class CFakeMaster : public kv::ComImpl<CFakeMaster, IMaster, IDispatch> {
public:
    // A random ID for each instance lets CFakeForm::GetMaster tell apart masters of the same name.
    explicit CFakeMaster(std::string name) : m_Name(std::move(name)) { CoCreateGuid(&m_ID); }
    HRESULT GetID(GUID* id) noexcept override { return *id = m_ID, S_OK; }
    HRESULT SetID(GUID id) noexcept override { return m_ID = id, S_OK; }
    HRESULT GetType(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR*) noexcept override { return E_NOTIMPL; }
    HRESULT SetName(LPCOLESTR) noexcept override { return E_NOTIMPL; }
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT Init(IMasterTypeInfo*, int) noexcept override { return E_NOTIMPL; }
    // Accepts the site but keeps no reference to it, unlike CFakeForm::SetSite.
    HRESULT SetSite(IMasterSite*, ULONG) noexcept override { return S_OK; }
    HRESULT GetPropertyIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByID(GUID, IProperty**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByName(LPCOLESTR, IProperty**) noexcept override { return E_NOTIMPL; }
    HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects* objects) noexcept override;
    // Succeeds without a log line; only the form's own Recalc is recorded.
    HRESULT Recalc(IUnknown*) noexcept override { return S_OK; }
    HRESULT GetTypeInfo(IMasterTypeInfo**) noexcept override { return E_NOTIMPL; }

protected:
    ~CFakeMaster() override = default;

private:
    GUID m_ID{};
    std::string m_Name;
};

// A form whose storage holds its GUID, its name and its master names.
class CFakeForm : public kv::ComImpl<CFakeForm, IForm, IPersistStorage, IPersistUndo, IDispatch> {
public:
    // A new form has its own ID from the start; SetID, Load and LoadUndo replace it.
    CFakeForm() { CoCreateGuid(&m_ID); }
    std::string Name() const;
    // Load calls this too, adding to the masters already there, so it should run on a fresh form.
    void AddMaster(const std::string& name);
    // A borrowed pointer: no reference is added, so it is good only while the form keeps this
    // site.
    IUnknown* Site() const noexcept { return m_Site.Get(); }
    // A line tree kept in the form's storage as stream "Lines".
    kv::ComPtr<ILine> lines;
    // The cookie given to the last SetSite, or 0 before any.
    ULONG Cookie() const noexcept { return m_Cookie; }

    HRESULT GetID(GUID* id) noexcept override { return *id = m_ID, S_OK; }
    HRESULT SetID(GUID id) noexcept override { return m_ID = id, S_OK; }
    HRESULT GetType(GUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetTypeInfo(IFormTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetName(BSTR* name) noexcept override;
    HRESULT SetName(LPCOLESTR name) noexcept override;
    HRESULT GetFlags(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetHost(IUnknown**) noexcept override { return E_NOTIMPL; }
    HRESULT Init(IFormTypeInfo* info, int flags) noexcept override;
    HRESULT SetSite(IUnknown* site, ULONG cookie) noexcept override;
    HRESULT Recalc(IUnknown* context) noexcept override;
    HRESULT ExecuteScript(LPCOLESTR name, IOuterObjects* objects) noexcept override;
    HRESULT GetMasterIndex(GUID, int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetMasterCount(int* count) noexcept override { return *count = int(m_Masters.size()), S_OK; }
    HRESULT GetMasterIDs(CAUUID* ids) noexcept override;
    HRESULT GetMaster(GUID id, IMaster** master) noexcept override;
    HRESULT InsertMaster(INSERT_MASTER_STRUCT*) noexcept override { return E_NOTIMPL; }
    HRESULT RemoveMaster(GUID, IMaster**) noexcept override { return E_NOTIMPL; }
    HRESULT MoveMaster(GUID, GUID, int) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyIDs(CAUUID*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyCount(int*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByID(GUID, IProperty**) noexcept override { return E_NOTIMPL; }
    HRESULT GetPropertyByName(LPCOLESTR, IProperty**) noexcept override { return E_NOTIMPL; }

    // The same class ID the form is registered under, so a container that stores it can create a
    // CFakeForm on load.
    HRESULT GetClassID(CLSID* clsid) noexcept override { return *clsid = CLSID_TestForm, S_OK; }
    // For IPersistStorage S_OK means changed, S_FALSE unchanged. The form thus reports itself
    // changed at every query, even straight after a save.
    HRESULT IsDirty() noexcept override { return S_OK; }
    HRESULT InitNew(IStorage*) noexcept override { return S_OK; }
    HRESULT Load(IStorage* stg) noexcept override;
    HRESULT Save(IStorage* stg, BOOL) noexcept override;
    // Save and Load use the storage only during the call and keep no pointer to it, so this and
    // HandsOffStorage have nothing to do.
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }

    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override;
    // Gives a newly created form the ID of an earlier one, so that LoadUndo opens that form's
    // record.
    HRESULT SetUndoID(int id) noexcept override { return m_UndoID = id, S_OK; }
    HRESULT SaveUndo(IUndoBuffer* buffer, int flags) noexcept override;
    HRESULT LoadUndo(IUndoStorage* storage, int flags) noexcept override;

protected:
    ~CFakeForm() override = default;

private:
    GUID m_ID{};
    // Kept in UTF-16 as the interfaces pass it; Name() converts it to UTF-8 for the log and the
    // stored text.
    std::u16string m_Name;
    // Parallel to m_MasterNames: entry i of both describes the same master, and AddMaster extends
    // them together.
    std::vector<kv::ComPtr<CFakeMaster>> m_Masters;
    std::vector<std::string> m_MasterNames;
    kv::ComPtr<IUnknown> m_Site;
    ULONG m_Cookie = 0;
    // 0 means that no undo ID has been given yet; GetUndoID then asks the buffer for one.
    int m_UndoID = 0;
};

// The result carries just enough for CFakeForm::Init to name a form and for a caller to find the
// class to create.
kv::ComPtr<IFormTypeInfo> MakeFormType(const std::u16string& name);

// A change item of the given kind about a form, and a context handing items out.
kv::ComPtr<IEventItem> MakeItem(int kind, const GUID& form);
// Takes over the vector, and the context's references keep the items alive; Next gives them out in
// vector order.
kv::ComPtr<IChangeContext> MakeContext(std::vector<kv::ComPtr<IEventItem>> items);

// The undo driver: records by object ID, strings inline.
using CUndoDriver = common::testing::RecordingUndo;

// Returns a pointer to the concrete class, so tests can reach members outside the COM interfaces,
// such as CFakeForm::AddMaster and Site.
template <class T, class... A>
kv::ComPtr<T> Make(A&&... args)
{
    return common::testing::NewFake<T>(std::forward<A>(args)...);
}

}  // namespace doc::test
