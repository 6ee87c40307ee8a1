// The identity of a line (its GUID), its owner, and the GUID index that the
// top line of a tree keeps of every line below it.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include "common/GuidHash.h"
#include "idl/QMDataSetLibrary.h"

#include <memory>
#include <unordered_map>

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
    HRESULT GetSubLine(GUID guidID, ILine** ppLine) noexcept override { return FindInCache(guidID, ppLine) == S_OK ? S_OK : m_SubLines.GetSubLine(guidID, ppLine); } \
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
        if (!bEnable)
            return;
        // Only the top line of a tree keeps an index: the others hold none.
        try {
            m_Cache = std::make_unique<CLineIndex>();
        } catch (const std::bad_alloc&) {
            return;
        }
        m_bCacheEnabled = true;
        tagCAUNK lines{};
        if (SUCCEEDED(Self()->AsLine()->GetSubLines(GUID_NULL, &lines, 0)))
            EnterAll(lines);
    }

    HRESULT FindInCache(const GUID& id, ILine** ppLine) noexcept
    {
        if (!ppLine)
            return E_POINTER;
        if (!m_bCacheEnabled)
            return S_FALSE;
        auto it = m_Cache->find(id);
        if (it == m_Cache->end())
            return E_INVALIDARG;
        *ppLine = it->second;
        (*ppLine)->AddRef();
        return S_OK;
    }

    HRESULT AddToCache(ILine* pLine) noexcept
    {
        if (!m_bCacheEnabled)
            return S_FALSE;
        if (!pLine)
            return E_INVALIDARG;
        try {
            GUID id{};
            pLine->GetID(&id);
            (*m_Cache)[id] = pLine;
            tagCAUNK lines{};
            HRESULT hr = pLine->GetSubLines(GUID_NULL, &lines, 0);
            if (FAILED(hr))
                return hr;
            return EnterAll(lines);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT RemoveFromCache(ILine* pLine) noexcept
    {
        if (!m_bCacheEnabled)
            return S_FALSE;
        if (!pLine)
            return E_INVALIDARG;
        GUID id{};
        pLine->GetID(&id);
        if (m_Cache->erase(id) == 0)
            return E_FAIL;
        tagCAUNK lines{};
        HRESULT hr = pLine->GetSubLines(GUID_NULL, &lines, 0);
        if (FAILED(hr))
            return hr;
        hr = S_OK;
        for (ULONG i = 0; i < lines.cElems; ++i) {
            kv::ComPtr<ILine> line;
            if (SUCCEEDED(hr)) {
                GUID sub{};
                if (lines.pElems[i]->QueryInterface(IID_ILine, line.PutVoid()) != S_OK ||
                    FAILED(line->GetID(&sub)) || m_Cache->erase(sub) == 0)
                    hr = E_FAIL;
            }
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        if (FAILED(hr))
            return hr;
        if (Self()->TypeNameIs(u"Работа"))
            kv::Trace("General", u"Rem(Cache): " + kv::FromUtf8(std::to_string(m_Cache->size())));
        return S_OK;
    }

    HRESULT ChangeIDInCache(const GUID& guidOld, const GUID& guidNew) noexcept
    {
        if (!m_bCacheEnabled)
            return S_FALSE;
        auto it = m_Cache->find(guidOld);
        if (it == m_Cache->end())
            return S_OK;
        ILine* line = it->second;
        m_Cache->erase(it);
        try {
            (*m_Cache)[guidNew] = line;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    bool CacheEnabled() const noexcept { return m_bCacheEnabled; }
    size_t CacheSize() const noexcept { return m_Cache ? m_Cache->size() : 0; }

protected:
    CCacheableLine() noexcept { CoCreateGuid(&m_LineID); }

    GUID m_LineID{};
    kv::ComPtr<ILineSite> m_pLineSite;
    ULONG m_dwCookie = 0;

private:
    T* Self() noexcept { return static_cast<T*>(this); }

    // Enters every element of the array and frees it.
    HRESULT EnterAll(tagCAUNK& lines) noexcept
    {
        HRESULT hr = S_OK;
        for (ULONG i = 0; i < lines.cElems; ++i) {
            kv::ComPtr<ILine> line;
            if (SUCCEEDED(hr)) {
                GUID id{};
                if (lines.pElems[i]->QueryInterface(IID_ILine, line.PutVoid()) == S_OK && SUCCEEDED(line->GetID(&id)))
                    (*m_Cache)[id] = line.Get();
                else
                    hr = E_FAIL;
            }
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        lines = {};
        return hr;
    }

    // Hashed: a lookup by GUID takes constant time however large the tree.
    using CLineIndex = std::unordered_map<GUID, ILine*, common::GuidHash>;
    bool m_bCacheEnabled = false;
    std::unique_ptr<CLineIndex> m_Cache;  // set while the cache is enabled
};

}  // namespace ostrel
