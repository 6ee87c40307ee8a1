// The identity of a line (its GUID), its owner, and the GUID index that the
// top line of a tree keeps of every line below it.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/serial.h>
#include <kvcom/text.h>

#include "LineGuidIndex.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/SubLineWalk.h"

#include <memory>
#include <new>
#include <utility>
#include <vector>

// The methods of ILine, _ILine, ISubLineWalk and IPersistUndo as every line class declares
// them: identity and owner come from CCacheableLine, the sub-lines from the
// class's CSubLineList m_SubLines under the rules its SubLineOwner() names,
// the rest is the class's own (IPersistUndo's GetClassID is ILine's).
#define KV_LINE_FACES                                                                                                     \
    HRESULT GetID(GUID* pID) noexcept override { return DoGetID(pID); }                                                   \
    HRESULT SetID(GUID guidID) noexcept override { return DoSetID(guidID); }                                              \
    HRESULT GetType(GUID* pTypeID) noexcept override;                                                                     \
    HRESULT GetTypeName(BSTR* pbstrName) noexcept override;                                                               \
    HRESULT SetSite(ILineSite* pLineSite, ULONG dwCookie) noexcept override { return DoSetSite(pLineSite, dwCookie); }    \
    HRESULT Init(ILineTypeInfo* pTypeInfo) noexcept override;                                                             \
    HRESULT GetLevel(int* piLevel) noexcept override;                                                                     \
    HRESULT GetHost(IUnknown** ppHost) noexcept override;                                                                 \
    HRESULT ExecuteScript(BSTR bstrName) noexcept override;                                                               \
    HRESULT GetCellIDs(tagCAL* pIDs) noexcept override;                                                                   \
    HRESULT GetCellEnum(IEnumCell** ppEnum) noexcept override;                                                            \
    HRESULT GetCellByID(int iCellID, ICell** ppCell) noexcept override;                                                   \
    HRESULT GetCellByName(BSTR bstrName, ICell** ppCell) noexcept override;                                               \
    HRESULT GetSubLineCount(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept override { return m_SubLines.GetSubLineCount(guidTypeID, piCount, bOnlyFirstLevel); } \
    HRESULT GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept override { return m_SubLines.GetSubLineIDs(guidTypeID, pIDs, bOnlyFirstLevel); } \
    HRESULT GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept override { return m_SubLines.GetSubLines(guidTypeID, pLines, bOnlyFirstLevel); } \
    HRESULT WalkSubLines(GUID guidTypeID, int bOnlyFirstLevel, PFN_VISIT_SUBLINE visit, void* context) noexcept override { return m_SubLines.WalkSubLines(guidTypeID, bOnlyFirstLevel, visit, context); } \
    HRESULT GetSubLine(GUID guidID, ILine** ppLine) noexcept override { const HRESULT hr = FindInCache(guidID, ppLine); return hr == S_FALSE ? m_SubLines.GetSubLine(guidID, ppLine) : hr; } \
    HRESULT InsertSubLine(INSERT_SUBLINE_STRUCT* pInsert) noexcept override { return m_SubLines.InsertSubLine(SubLineOwner(), pInsert); } \
    HRESULT RemoveSubLine(GUID guidID, ILine** ppLine) noexcept override { return m_SubLines.RemoveSubLine(SubLineOwner(), guidID, ppLine); } \
    HRESULT MoveSubLine(GUID guidID, GUID guidPosID, int iPos) noexcept override { return m_SubLines.MoveSubLine(SubLineOwner(), guidID, guidPosID, iPos); } \
    HRESULT ChangeLineLevel(GUID guidLineID, int bDir, int bTestOnly) noexcept override { return m_SubLines.ChangeLineLevel(SubLineOwner(), guidLineID, bDir, bTestOnly); } \
    HRESULT RemoveAllSubLines() noexcept override { return m_SubLines.RemoveAllSubLines(); } \
    HRESULT GetClassID(GUID* pClassID) noexcept override;                                                                 \
    HRESULT Load(IStream* pStream, IDataCache* pDataCache) noexcept override;                                             \
    HRESULT Save(IStream* pStream, IDataCache* pDataCache) noexcept override;                                             \
    HRESULT GetSubLineCountByTypeName(const OLECHAR* pwcTypeName, int* piCount, int bOnlyFirstLevel) noexcept override { return m_SubLines.GetSubLineCountByTypeName(SubLineOwner(), pwcTypeName, piCount, bOnlyFirstLevel); } \
    HRESULT GetSubLinesByTypeName(const OLECHAR* pwcTypeName, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept override { return m_SubLines.GetSubLinesByTypeName(SubLineOwner(), pwcTypeName, pLines, bOnlyFirstLevel); } \
    HRESULT OnCellDataChanged(ULONG dwCookie) noexcept override;                                                          \
    HRESULT CreateCell(int iID, BSTR bstrName, GUID clsidType, _IData* pData, int iFlags) noexcept override;              \
    HRESULT ForceRecalcCell(int iCellID) noexcept override;                                                               \
                                                                                                                          \
    HRESULT get_Cells(_ICells** ppCells) noexcept override;                                                               \
    HRESULT get_TypeName(BSTR* pbstrName) noexcept override;                                                              \
    HRESULT get_Parent(IDispatch** ppParent) noexcept override;                                                           \
    HRESULT get_SubLines(VARIANT varType, _ILines** ppLines) noexcept override { return m_SubLines.get_SubLines(SubLineOwner(), varType, ppLines); } \
    HRESULT AddSubLine(BSTR bstrTypeName, int iPos, VARIANT varPosLine, _ILine** ppNewLine) noexcept override { return m_SubLines.AddSubLine(SubLineOwner(), bstrTypeName, iPos, varPosLine, ppNewLine); } \
    HRESULT DelSubLine(_ILine* pDelLine) noexcept override { return m_SubLines.DelSubLine(SubLineOwner(), pDelLine); } \
                                                                                                                          \
    HRESULT GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept override;                                                 \
    HRESULT SetUndoID(int iID) noexcept override;                                                                         \
    HRESULT SaveUndo(IUndoBuffer* pBuffer, int iFlags) noexcept override;                                                 \
    HRESULT LoadUndo(IUndoStorage* pStorage, int iFlags) noexcept override;

namespace ostrel {

// Base of a line class T whose ILine face is reached by T::AsLine(). The index
// names lines without holding references: their parents keep them alive.
template <class T>
class CCacheableLine {
public:
    HRESULT DoGetID(GUID* pID) noexcept
    {
        if (!pID)
            return E_INVALIDARG;
        *pID = m_LineID;
        return S_OK;
    }

    HRESULT DoSetID(GUID guidID) noexcept
    {
        // A line found by its ID may be another now.
        kv::AdvanceSerial(kv::SharedSerial::LineTrees);
        HRESULT hr = S_OK;
        if (m_pLineSite) {
            kv::ComPtr<ILineCache> cache;
            if (m_pLineSite->QueryInterface(IID_ILineCache, cache.PutVoid()) == S_OK)
                hr = cache->ChangeLineID(m_LineID, guidID);
        }
        m_LineID = guidID;
        return hr;
    }

    HRESULT DoSetSite(ILineSite* pLineSite, ULONG dwCookie) noexcept
    {
        // The line's host changes.
        kv::AdvanceSerial(kv::SharedSerial::LineTrees);
        kv::ComPtr<ILineCache> oldCache;
        if (m_pLineSite)
            m_pLineSite->QueryInterface(IID_ILineCache, oldCache.PutVoid());
        m_pLineSite = pLineSite;
        m_dwCookie = dwCookie;
        if (!pLineSite)
            return oldCache ? oldCache->RemoveLine(Self()->AsLine()) : S_OK;

        kv::ComPtr<IUnknown> host;
        HRESULT hr = pLineSite->GetHost(dwCookie, &host);
        if (FAILED(hr))
            return hr;
        kv::ComPtr<ILine> hostLine;
        bool underLine = host && host->QueryInterface(IID_ILine, hostLine.PutVoid()) == S_OK;
        if (underLine) {
            kv::ComPtr<ILineCache> cache;
            if (pLineSite->QueryInterface(IID_ILineCache, cache.PutVoid()) != S_OK)
                return E_FAIL;
            hr = cache->AddLine(Self()->AsLine());
            if (FAILED(hr))
                return hr;
        }
        EnableCache(!underLine);
        return S_OK;
    }

    void EnableCache(bool bEnable) noexcept
    {
        if (bEnable == m_bCacheEnabled)
            return;
        m_Cache.reset();
        m_bCacheEnabled = false;
        m_bCacheComplete = false;
        if (!bEnable)
            return;
        // Only the top line of a tree keeps an index: the others hold none.
        try {
            m_Cache = std::make_unique<CLineIndex>();
        } catch (const std::bad_alloc&) {
            return;
        }
        m_bCacheEnabled = true;
        // The tree is walked once, without a reference taken: its lines' IDs
        // listed in a row, then entered in the room they need (a loaded
        // plan's top line holds tens of thousands, most of them not in the
        // processor's caches any more).
        struct SListing {
            std::vector<std::pair<GUID, ILine*>> lines;
            bool idFailed = false;
            bool outOfMemory = false;
        } listing;
        const PFN_VISIT_SUBLINE listLine = [](void* context, ILine* line) noexcept {
            if (!line)
                return true;  // left out, as the tree's list leaves it out
            auto* l = static_cast<SListing*>(context);
            GUID id{};
            if (FAILED(line->GetID(&id))) {
                l->idFailed = true;
                return false;
            }
            try {
                l->lines.emplace_back(id, line);
            } catch (const std::bad_alloc&) {
                l->outOfMemory = true;
                return false;
            }
            return true;
        };
        const HRESULT walked = Self()->WalkSubLines(GUID_NULL, 0, listLine, &listing);
        if (listing.idFailed || listing.outOfMemory) {
            // A line without its ID, or no room for the list: walked again,
            // counting, then entering each line as the walk meets it.
            std::vector<std::pair<GUID, ILine*>>().swap(listing.lines);
            EnterByWalks();
            return;
        }
        // A walk that failed enters nothing: the tree cannot be told whole.
        if (FAILED(walked))
            return;
        try {
            if (!listing.lines.empty())
                m_Cache->Reserve(listing.lines.size());
        } catch (const std::bad_alloc&) {
            // It grows as the lines are entered, or stays incomplete.
        }
        m_bCacheComplete = true;
        for (const auto& [id, line] : listing.lines)
            if (!Enter(id, line))
                break;
    }

    // S_OK with the line; E_INVALIDARG when the index holds every line of the
    // tree and none has this ID (the answer a walk would give); S_FALSE when
    // only a walk can tell (no index here, or one that may miss lines).
    HRESULT FindInCache(const GUID& id, ILine** ppLine) noexcept
    {
        if (!ppLine)
            return E_POINTER;
        if (!m_bCacheEnabled)
            return S_FALSE;
        if (ILine** found = m_Cache->Find(id)) {
            *ppLine = *found;
            (*ppLine)->AddRef();
            return S_OK;
        }
        if (!m_bCacheComplete)
            return S_FALSE;
        *ppLine = nullptr;
        return E_INVALIDARG;
    }

    HRESULT AddToCache(ILine* pLine) noexcept
    {
        if (!m_bCacheEnabled)
            return S_FALSE;
        if (!pLine)
            return E_INVALIDARG;
        GUID id{};
        pLine->GetID(&id);
        if (!Enter(id, pLine))
            return E_OUTOFMEMORY;
        tagCAUNK lines{};
        HRESULT hr = pLine->GetSubLines(GUID_NULL, &lines, 0);
        if (FAILED(hr)) {
            m_bCacheComplete = false;
            return hr;
        }
        return EnterAll(lines);
    }

    HRESULT RemoveFromCache(ILine* pLine) noexcept
    {
        if (!m_bCacheEnabled)
            return S_FALSE;
        if (!pLine)
            return E_INVALIDARG;
        GUID id{};
        pLine->GetID(&id);
        HRESULT hr = m_Cache->Erase(id) ? S_OK : E_FAIL;
        // Every line below leaves the index even when one of them is missing
        // from it: an entry left behind would name a line that is gone.
        tagCAUNK lines{};
        HRESULT hrSubs = pLine->GetSubLines(GUID_NULL, &lines, 0);
        if (FAILED(hrSubs))
            return hrSubs;
        for (ULONG i = 0; i < lines.cElems; ++i) {
            kv::ComPtr<ILine> line;
            GUID sub{};
            if (lines.pElems[i]->QueryInterface(IID_ILine, line.PutVoid()) != S_OK || FAILED(line->GetID(&sub)) ||
                !m_Cache->Erase(sub))
                hr = E_FAIL;
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        if (FAILED(hr))
            return hr;
        if (Self()->TypeNameIs(u"Работа"))
            kv::Trace("General", u"Rem(Cache): " + kv::FromUtf8(std::to_string(m_Cache->Size())));
        return S_OK;
    }

    HRESULT ChangeIDInCache(const GUID& guidOld, const GUID& guidNew) noexcept
    {
        if (!m_bCacheEnabled)
            return S_FALSE;
        ILine** found = m_Cache->Find(guidOld);
        if (!found) {
            // A line of the tree the index does not hold: its new ID is
            // found by the walk.
            m_bCacheComplete = false;
            return S_OK;
        }
        ILine* line = *found;
        m_Cache->Erase(guidOld);
        return Enter(guidNew, line) ? S_OK : E_OUTOFMEMORY;
    }

    bool CacheEnabled() const noexcept { return m_bCacheEnabled; }
    size_t CacheSize() const noexcept { return m_Cache ? m_Cache->Size() : 0; }
    // Whether a miss in the index is the answer (no walk of the tree).
    bool CacheComplete() const noexcept { return m_bCacheEnabled && m_bCacheComplete; }

protected:
    CCacheableLine() noexcept { CoCreateGuid(&m_LineID); }

    GUID m_LineID{};
    kv::ComPtr<ILineSite> m_pLineSite;
    ULONG m_dwCookie = 0;

private:
    T* Self() noexcept { return static_cast<T*>(this); }

    // The index's lines entered by two walks of the tree: one counting them
    // for the index's room, one entering them.
    void EnterByWalks() noexcept
    {
        size_t count = 0;
        const PFN_VISIT_SUBLINE countLine = [](void* context, ILine* line) noexcept {
            if (line)
                ++*static_cast<size_t*>(context);
            return true;
        };
        if (FAILED(Self()->WalkSubLines(GUID_NULL, 0, countLine, &count)))
            return;
        try {
            if (count)
                m_Cache->Reserve(count);
        } catch (const std::bad_alloc&) {
            // It grows as the lines are entered, or stays incomplete.
        }
        m_bCacheComplete = true;
        const PFN_VISIT_SUBLINE enterLine = [](void* context, ILine* line) noexcept {
            if (!line)
                return true;  // left out, as the tree's list leaves it out
            auto* self = static_cast<CCacheableLine*>(context);
            GUID id{};
            if (FAILED(line->GetID(&id))) {
                self->m_bCacheComplete = false;
                return false;
            }
            return self->Enter(id, line);
        };
        if (FAILED(Self()->WalkSubLines(GUID_NULL, 0, enterLine, this)))
            m_bCacheComplete = false;
    }

    // Names `line` by `id`. Two lines of one ID: the later one is named, and
    // the other is found by the walk from then on.
    bool Enter(const GUID& id, ILine* line) noexcept
    {
        try {
            auto [value, fresh] = m_Cache->TryEmplace(id, line);
            if (!fresh && *value != line) {
                m_bCacheComplete = false;
                *value = line;
            }
            return true;
        } catch (const std::bad_alloc&) {
            m_bCacheComplete = false;
            return false;
        }
    }

    // Enters every element of the array and frees it.
    HRESULT EnterAll(tagCAUNK& lines) noexcept
    {
        HRESULT hr = S_OK;
        for (ULONG i = 0; i < lines.cElems; ++i) {
            kv::ComPtr<ILine> line;
            if (SUCCEEDED(hr)) {
                GUID id{};
                if (lines.pElems[i]->QueryInterface(IID_ILine, line.PutVoid()) != S_OK || FAILED(line->GetID(&id)))
                    hr = E_FAIL;
                else if (!Enter(id, line.Get()))
                    hr = E_OUTOFMEMORY;
            }
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        lines = {};
        if (FAILED(hr))
            m_bCacheComplete = false;
        return hr;
    }

    // Open addressing, the ID and the line side by side: a lookup reads one
    // slot, however large the tree.
    using CLineIndex = CLineGuidIndex;
    bool m_bCacheEnabled = false;
    // Every line below is in the index, so a miss needs no walk. Set when
    // the index is built from the whole tree; cleared for good by anything
    // that may leave a line of the tree out (a failed insert or listing, two
    // lines of one ID, a renamed line the index did not hold).
    bool m_bCacheComplete = false;
    std::unique_ptr<CLineIndex> m_Cache;  // set while the cache is enabled
};

}  // namespace ostrel
