// The identity of a line (its GUID), its owner, and the GUID index that the
// top line of a tree keeps of every line below it.
#pragma once

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include "idl/QMDataSetLibrary.h"

#include <map>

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
        m_bCacheEnabled = bEnable;
        m_Cache.clear();
        if (!bEnable)
            return;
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
        auto it = m_Cache.find(id);
        if (it == m_Cache.end())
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
            m_Cache[id] = pLine;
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
        if (m_Cache.erase(id) == 0)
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
                    FAILED(line->GetID(&sub)) || m_Cache.erase(sub) == 0)
                    hr = E_FAIL;
            }
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        if (FAILED(hr))
            return hr;
        if (Self()->TypeNameIs(u"Работа"))
            kv::Trace("General", u"Rem(Cache): " + kv::FromUtf8(std::to_string(m_Cache.size())));
        return S_OK;
    }

    HRESULT ChangeIDInCache(const GUID& guidOld, const GUID& guidNew) noexcept
    {
        if (!m_bCacheEnabled)
            return S_FALSE;
        auto it = m_Cache.find(guidOld);
        if (it == m_Cache.end())
            return S_OK;
        ILine* line = it->second;
        m_Cache.erase(it);
        m_Cache[guidNew] = line;
        return S_OK;
    }

    bool CacheEnabled() const noexcept { return m_bCacheEnabled; }
    size_t CacheSize() const noexcept { return m_Cache.size(); }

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
                    m_Cache[id] = line.Get();
                else
                    hr = E_FAIL;
            }
            lines.pElems[i]->Release();
        }
        CoTaskMemFree(lines.pElems);
        lines = {};
        return hr;
    }

    bool m_bCacheEnabled = false;
    std::map<GUID, ILine*> m_Cache;
};

}  // namespace ostrel
