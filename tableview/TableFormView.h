// The table view's state over its model: the master views it shows, the site
// it lives in and the data form it shows, with the lookups of model elements
// by ID and by GUID and the way from them to the data form's masters, line
// sets and lines. Every host object obtained on the way is released before a
// call returns; only out-parameters keep a reference.
#pragma once

#include "idl/FormView.h"
#include "idl/Host.h"
#include "model/MasterView.h"

#include <kvcom/ptr.h>
#include <kvcom/types.h>

#include <memory>
#include <vector>

namespace tavrin {

class CTableFormView {
public:
    CTableFormView() = default;
    virtual ~CTableFormView() = default;
    CTableFormView(const CTableFormView&) = delete;
    CTableFormView& operator=(const CTableFormView&) = delete;

    void SetSite(IViewWindowSite* site) noexcept { site_ = site; }
    IViewWindowSite* GetSite() const noexcept { return site_.Get(); }
    void SetDataFormID(const GUID& id) noexcept { dataFormId_ = id; }
    const GUID& GetDataFormID() const noexcept { return dataFormId_; }
    // Percent; 100 at first.
    int GetZoom() const noexcept { return zoom_; }
    void SetZoom(int zoom) noexcept { zoom_ = zoom; }
    std::vector<std::unique_ptr<model::CMasterView>>& MasterViews() noexcept { return masterViews_; }

    // The site's document as IQMDocument: E_INVALIDARG for a null out, E_FAIL
    // without a site, E_NOINTERFACE when the site gives no such document.
    HRESULT GetDocument(IQMDocument** out) const noexcept;
    // The view's data form through the document's form manager; E_INVALIDARG
    // for a null out, else the first failing call's answer.
    HRESULT GetDataForm(IForm** out) const noexcept;

    int GetMasterViewCount() const noexcept { return int(masterViews_.size()); }
    int IndexOfMasterView(const GUID& masterId) const noexcept;
    int IndexOfMasterViewByID(int masterViewId) const noexcept;
    model::CMasterView* FindMasterView(const GUID& masterId) const noexcept;
    model::CMasterView* FindMasterViewByID(int masterViewId) const noexcept;
    model::CLineView* FindLineViewByIDs(int masterViewId, int lineViewId) const noexcept;
    // The line view of lineId in the master view of masterId, from the front
    // or from the back (GUID_NULL: the header or the closing row).
    model::CLineView* FindLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept;
    model::CLineView* FindLastLineViewByGUIDs(const GUID& masterId, const GUID& lineId) const noexcept;
    model::SCellView* FindCellViewByIDs(int masterViewId, int lineViewId, int viewCellId) const noexcept;
    // Each value x zoom / 100, rounded.
    void ScaleRect(RECT* rect) const noexcept;

    // The form's master of a master view; true when it exists. With out
    // given, out receives it with one reference.
    bool GetMasterObject(const model::CMasterView* masterView, IMaster** out) const noexcept;
    bool GetMasterObjectByID(int masterViewId, IMaster** out) const noexcept;
    // The root line of the master's line set, with one reference.
    bool GetDataSet(const model::CMasterView* masterView, ILine** out) const noexcept;
    // The line IDs the master view of masterId shows: the root line's first
    // when the master view shows it, then every sub-line at every depth.
    void CollectLineIDs(std::vector<GUID>& out, const GUID& masterId) const;
    // The data line of lineId in the master's line set; out untouched when
    // there is none.
    void GetLineObject(const model::CMasterView* masterView, ILine** out, const GUID& lineId) const noexcept;
    // GetLineObject with every master view in turn until out is set; the
    // caller passes out null.
    void FindLineObject(ILine** out, const GUID& lineId) const noexcept;

private:
    kv::ComPtr<IViewWindowSite> site_;
    GUID dataFormId_{};
    int zoom_ = 100;
    std::vector<std::unique_ptr<model::CMasterView>> masterViews_;
};

}  // namespace tavrin
