// DocumentTypeManager: the plan's types, kept in the plan file's storage
// "TypeManager" and in undo records.
#pragma once

#include "TypeInfos.h"

#include "common/UndoSlot.h"
#include "idl/Host.h"
#include "idl/Undo.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include <map>
#include <string_view>

namespace kvhost {

// Answers lookups of line, master and form types out of one shared catalogue, and takes that
// catalogue through storage and undo records. The category, type ID and count getters are one-line
// forwards that add a TypeKind to a shared private helper, so the three kinds cannot drift apart.
// Getters that return a typed info object have bodies of their own, since their out types differ.
// Loading, defining or undoing types can change the catalogue behind m_types, while the view
// managers sit beside it in a map of their own.
class CTypeManager : public kv::ComImpl<CTypeManager, ITypeManager2, IPersistStorage, IPersistUndo> {
public:
    HRESULT FinalConstruct() noexcept;
    void FinalRelease() noexcept;

    // ITypeManager2
    HRESULT Init() noexcept override;
    HRESULT SetSite(ITypeManagerSite* site) noexcept override;
    HRESULT EditTypeInfo(GUID id) noexcept override;
    HRESULT DefineTypes(LPCOLESTR catalogue) noexcept override;
    HRESULT RemoveType(int kind, GUID id) noexcept override;
    // The three families of category getters differ in the kind alone, so a change to how
    // categories are listed or found belongs in the private helper, not here.
    HRESULT GetLineCategoryIDs(CAUUID* ids) noexcept override { return CategoryIDs(TypeKind::Line, ids); }
    HRESULT GetLineCategoryInfo(GUID id, ICategoryInfo** out) noexcept override { return Category(TypeKind::Line, id, out); }
    HRESULT GetLineCategoryInfoByName(LPCOLESTR n, ICategoryInfo** out) noexcept override { return CategoryByName(TypeKind::Line, n, out); }
    HRESULT GetLineTypeIDsOfCategory(GUID c, CAUUID* ids) noexcept override { return IDsOfCategory(TypeKind::Line, c, ids); }
    HRESULT GetMasterCategoryIDs(CAUUID* ids) noexcept override { return CategoryIDs(TypeKind::Master, ids); }
    HRESULT GetMasterCategoryInfo(GUID id, ICategoryInfo** out) noexcept override { return Category(TypeKind::Master, id, out); }
    HRESULT GetMasterCategoryInfoByName(LPCOLESTR n, ICategoryInfo** out) noexcept override { return CategoryByName(TypeKind::Master, n, out); }
    HRESULT GetMasterTypeIDsOfCategory(GUID c, CAUUID* ids) noexcept override { return IDsOfCategory(TypeKind::Master, c, ids); }
    HRESULT GetFormCategoryIDs(CAUUID* ids) noexcept override { return CategoryIDs(TypeKind::Form, ids); }
    HRESULT GetFormCategoryInfo(GUID id, ICategoryInfo** out) noexcept override { return Category(TypeKind::Form, id, out); }
    HRESULT GetFormCategoryInfoByName(LPCOLESTR n, ICategoryInfo** out) noexcept override { return CategoryByName(TypeKind::Form, n, out); }
    HRESULT GetFormTypeIDsOfCategory(GUID c, CAUUID* ids) noexcept override { return IDsOfCategory(TypeKind::Form, c, ids); }
    // GUID_NULL stands in the place of a category, so a caller who passes GUID_NULL to
    // GetLineTypeIDsOfCategory gets the same answer as from this method. IDsOfCategory has to keep
    // that meaning for all three kinds.
    HRESULT GetLineTypeIDs(CAUUID* ids) noexcept override { return IDsOfCategory(TypeKind::Line, GUID_NULL, ids); }
    HRESULT GetLineTypeInfo(GUID id, ILineTypeInfo** out) noexcept override;
    HRESULT GetLineTypeInfoByName(LPCOLESTR name, ILineTypeInfo** out) noexcept override;
    HRESULT GetLineTypeCount(int* n) noexcept override { return Count(TypeKind::Line, n); }
    HRESULT GetLineTypeInfoByIndex(int i, ILineTypeInfo** out) noexcept override;
    HRESULT GetMasterTypeIDs(CAUUID* ids) noexcept override { return IDsOfCategory(TypeKind::Master, GUID_NULL, ids); }
    HRESULT GetMasterTypeInfo(GUID id, IMasterTypeInfo** out) noexcept override;
    HRESULT GetMasterTypeInfoByName(LPCOLESTR name, IMasterTypeInfo** out) noexcept override;
    HRESULT GetMasterTypeCount(int* n) noexcept override { return Count(TypeKind::Master, n); }
    HRESULT GetMasterTypeInfoByIndex(int i, IMasterTypeInfo** out) noexcept override;
    HRESULT GetFormTypeIDs(CAUUID* ids) noexcept override { return IDsOfCategory(TypeKind::Form, GUID_NULL, ids); }
    HRESULT GetFormTypeInfo(GUID id, IFormTypeInfo** out) noexcept override;
    HRESULT GetFormTypeInfoByName(LPCOLESTR name, IFormTypeInfo** out) noexcept override;
    HRESULT GetFormTypeCount(int* n) noexcept override { return Count(TypeKind::Form, n); }
    HRESULT GetFormTypeInfoByIndex(int i, IFormTypeInfo** out) noexcept override;
    HRESULT GetDocTypeInfo(IDocTypeInfo** out) noexcept override;
    HRESULT GetFormViewTypeManagerIDs(CAUUID* ids) noexcept override;
    HRESULT GetFormViewTypeManager(GUID id, IUnknown** out) noexcept override;

    // IPersistStorage / IPersistUndo
    HRESULT GetClassID(CLSID* clsid) noexcept override;
    // S_OK means "changed" in the COM contract, so a container that asks first will save this
    // object each time. No change flag has to be kept up to date.
    HRESULT IsDirty() noexcept override { return S_OK; }
    HRESULT InitNew(IStorage*) noexcept override { return S_OK; }
    HRESULT Load(IStorage* stg) noexcept override;
    HRESULT Save(IStorage* stg, BOOL sameAsLoad) noexcept override;
    // This class has no field for a storage, so there is none to take up again here or to let go
    // of in HandsOffStorage.
    HRESULT SaveCompleted(IStorage*) noexcept override { return S_OK; }
    HRESULT HandsOffStorage() noexcept override { return S_OK; }
    HRESULT GetUndoID(IUndoBuffer* buf, int* id) noexcept override;
    HRESULT SetUndoID(int id) noexcept override;
    // As a root of CUndoDriver this is called with UNDO_BEGIN_OBJECT, and from the second step on
    // also with UNDO_SAVE_IF_MODIFIED. A failure returned here drops the whole checkpoint.
    HRESULT SaveUndo(IUndoBuffer* buf, int flags) noexcept override;
    // CUndoDriver passes itself as the storage. It answers only while the move is running, so the
    // pointer is of no use after the return.
    HRESULT LoadUndo(IUndoStorage* st, int flags) noexcept override;

    // Returned by value: the caller shares ownership and can go on reading its catalogue even if
    // m_types is replaced meanwhile.
    CataloguePtr Types() const noexcept { return m_types; }

protected:
    ~CTypeManager() override = default;

private:
    HRESULT CategoryIDs(TypeKind k, CAUUID* ids) noexcept;
    HRESULT Category(TypeKind k, GUID id, ICategoryInfo** out) noexcept;
    HRESULT CategoryByName(TypeKind k, LPCOLESTR name, ICategoryInfo** out) noexcept;
    HRESULT IDsOfCategory(TypeKind k, GUID category, CAUUID* ids) noexcept;
    HRESULT Count(TypeKind k, int* n) noexcept;
    // Has no result to report a failure with, so whatever can fail must be done before the call.
    void Replace(CataloguePtr c) noexcept;
    // Fills a map of the caller's, which lets the caller keep the present managers if the load
    // fails.
    HRESULT LoadViewManagers(IStorage* stg, std::map<GUID, kv::ComPtr<IUnknown>>& out) noexcept;
    void EnsureViewManagers() noexcept;
    // Loads the table view types shipped for the plan form into a new table
    // view type manager.
    // A view kind's manager new to the plan starts with the shipped types.
    void LoadShippedViews(IUnknown* manager, std::string_view xmlText) noexcept;

    CataloguePtr m_types;
    // Not counted, because a reference to the owner's site would form a cycle that keeps both
    // alive. The pointer is good only as long as that document is.
    ITypeManagerSite* m_site = nullptr;  // the document owns us and its site
    common::UndoSlot m_undo;
    // An empty map alone could not tell "listed, none found" from "not listed yet".
    bool m_viewManagersListed = false;
    // Each entry holds a reference until it is erased. The pointers are plain IUnknown, so a user
    // has to query for the interface it needs.
    std::map<GUID, kv::ComPtr<IUnknown>> m_viewManagers;  // by CLSID, in CLSID order
};

}  // namespace kvhost
