// The job line's sub-lines: an ordered list with a type index, kept by the
// rules every line follows, except that job lines count sub-lines by type
// name without asking them and take only job lines from scripts.
#include "JobLine.h"


#include "idl/Host.h"
#include "line/LineColl.h"

#include <kvcom/module.h>
#include <kvcom/text.h>

#include <cstring>

namespace brask {

namespace {

GUID IdOf(ILine* line) noexcept
{
    GUID id{};
    if (line)
        line->GetID(&id);
    return id;
}

bool IsJobTypeName(const OLECHAR* name) noexcept
{
    const std::u16string_view n(name, kv::StrLen(name));
    return n.empty() || kv::EqualsNoCase(n, kJobLineTypeName);
}

// Appends a counted array's elements to a vector and frees the array.
template <class T, class CA>
void Drain(CA& ca, std::vector<T>& out)
{
    for (ULONG i = 0; i < ca.cElems; ++i)
        out.push_back(ca.pElems[i]);
    CoTaskMemFree(ca.pElems);
    ca.pElems = nullptr;
    ca.cElems = 0;
}

template <class T, class CA>
HRESULT Publish(const std::vector<T>& items, CA* out) noexcept
{
    if (items.empty())
        return S_OK;
    out->pElems = static_cast<T*>(CoTaskMemAlloc(sizeof(T) * items.size()));
    if (!out->pElems)
        return E_OUTOFMEMORY;
    std::memcpy(static_cast<void*>(out->pElems), items.data(), sizeof(T) * items.size());
    out->cElems = ULONG(items.size());
    return S_OK;
}

void ReleaseAll(std::vector<IUnknown*>& items) noexcept
{
    for (IUnknown* u : items)
        u->Release();
    items.clear();
}

}  // namespace

void CJobLine::RebuildTypeIndex() noexcept
{
    m_TypeIndex.clear();
    for (size_t i = 0; i < m_SubLines.size(); ++i) {
        GUID type{};
        m_SubLines[i].line->GetType(&type);
        STypeIndex& entry = m_TypeIndex[type];
        ++entry.count;
        entry.positions.push_back(int(i));
    }
}

int CJobLine::FindDirect(const GUID& id) noexcept
{
    for (size_t i = 0; i < m_SubLines.size(); ++i)
        if (IdOf(m_SubLines[i].line) == id)
            return int(i);
    return -1;
}

void CJobLine::ClearSubLines() noexcept
{
    for (SSubLine& s : m_SubLines)
        s.line->SetSite(nullptr, 0);
    m_SubLines.clear();
    RebuildTypeIndex();
}

HRESULT CJobLine::GetSubLineCount(GUID guidTypeID, int* piCount, int bOnlyFirstLevel) noexcept
{
    if (!piCount)
        return E_INVALIDARG;
    int count = 0;
    if (guidTypeID == GUID_NULL) {
        count = int(m_SubLines.size());
    } else {
        auto it = m_TypeIndex.find(guidTypeID);
        count = it == m_TypeIndex.end() ? 0 : it->second.count;
    }
    if (!bOnlyFirstLevel) {
        for (SSubLine& s : m_SubLines) {
            int n = 0;
            if (SUCCEEDED(s.line->GetSubLineCount(guidTypeID, &n, 0)))
                count += n;
        }
    }
    *piCount = count;
    return S_OK;
}

HRESULT CJobLine::GetSubLineIDs(GUID guidTypeID, tagCAUUID* pIDs, int bOnlyFirstLevel) noexcept
{
    if (!pIDs)
        return E_INVALIDARG;
    CoTaskMemFree(pIDs->pElems);
    pIDs->pElems = nullptr;
    pIDs->cElems = 0;
    try {
        std::vector<GUID> ids;
        for (SSubLine& s : m_SubLines) {
            GUID type{};
            s.line->GetType(&type);
            if (guidTypeID == GUID_NULL || type == guidTypeID)
                ids.push_back(IdOf(s.line));
            if (!bOnlyFirstLevel) {
                tagCAUUID sub{};
                if (SUCCEEDED(s.line->GetSubLineIDs(guidTypeID, &sub, 0)))
                    Drain(sub, ids);
            }
        }
        return Publish(ids, pIDs);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CJobLine::GetSubLines(GUID guidTypeID, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept
{
    if (!pLines)
        return E_INVALIDARG;
    CoTaskMemFree(pLines->pElems);
    pLines->pElems = nullptr;
    pLines->cElems = 0;
    std::vector<IUnknown*> lines;
    try {
        for (SSubLine& s : m_SubLines) {
            GUID type{};
            s.line->GetType(&type);
            if (guidTypeID == GUID_NULL || type == guidTypeID) {
                s.line->AddRef();
                lines.push_back(s.line.Get());
            }
            if (!bOnlyFirstLevel) {
                tagCAUNK sub{};
                if (SUCCEEDED(s.line->GetSubLines(guidTypeID, &sub, 0)))
                    Drain(sub, lines);
            }
        }
        HRESULT hr = Publish(lines, pLines);
        if (FAILED(hr))
            ReleaseAll(lines);
        return hr;
    } catch (const std::bad_alloc&) {
        ReleaseAll(lines);
        return E_OUTOFMEMORY;
    }
}

HRESULT CJobLine::GetSubLine(GUID guidID, ILine** ppLine) noexcept
{
    if (!ppLine)
        return E_POINTER;
    *ppLine = nullptr;
    if (FindInCache(guidID, ppLine) == S_OK)
        return S_OK;
    if (m_SubLines.empty())
        return E_INVALIDARG;
    for (SSubLine& s : m_SubLines) {
        if (IdOf(s.line) == guidID) {
            *ppLine = s.line.Get();
            (*ppLine)->AddRef();
            return S_OK;
        }
        if (s.line->GetSubLine(guidID, ppLine) == S_OK)
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CJobLine::GetSubLineCountByTypeName(const OLECHAR* pwcTypeName, int* piCount, int bOnlyFirstLevel) noexcept
{
    if (!pwcTypeName || !piCount)
        return E_INVALIDARG;
    // Every direct sub-line of a job line counts as a job.
    int count = IsJobTypeName(pwcTypeName) ? int(m_SubLines.size()) : 0;
    if (!bOnlyFirstLevel) {
        for (SSubLine& s : m_SubLines) {
            int n = 0;
            if (SUCCEEDED(s.line->GetSubLineCountByTypeName(pwcTypeName, &n, 0)))
                count += n;
        }
    }
    *piCount = count;
    return S_OK;
}

HRESULT CJobLine::GetSubLinesByTypeName(const OLECHAR* pwcTypeName, tagCAUNK* pLines, int bOnlyFirstLevel) noexcept
{
    if (!pwcTypeName || !pLines)
        return E_INVALIDARG;
    CoTaskMemFree(pLines->pElems);
    pLines->pElems = nullptr;
    pLines->cElems = 0;
    const bool counts = IsJobTypeName(pwcTypeName);
    std::vector<IUnknown*> lines;
    try {
        for (SSubLine& s : m_SubLines) {
            if (counts) {
                IUnknown* unk = nullptr;
                s.line->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unk));
                if (unk)
                    lines.push_back(unk);
            }
            if (!bOnlyFirstLevel) {
                tagCAUNK sub{};
                if (SUCCEEDED(s.line->GetSubLinesByTypeName(pwcTypeName, &sub, 0)))
                    Drain(sub, lines);
            }
        }
        HRESULT hr = Publish(lines, pLines);
        if (FAILED(hr))
            ReleaseAll(lines);
        return hr;
    } catch (const std::bad_alloc&) {
        ReleaseAll(lines);
        return E_OUTOFMEMORY;
    }
}

HRESULT CJobLine::InsertSubLine(INSERT_SUBLINE_STRUCT* pISS) noexcept
{
    if (!pISS)
        return E_INVALIDARG;
    try {
        // 1. The position, found before anything is created.
        size_t at = m_SubLines.size();
        if (pISS->iFlags & ISS_INSERT) {
            if (pISS->iPos == ISP_FIRST) {
                at = 0;
            } else if ((pISS->iPos == ISP_BEFORE || pISS->iPos == ISP_AFTER) && pISS->guidPosLineID != GUID_NULL) {
                const int pos = FindDirect(pISS->guidPosLineID);
                if (pos >= 0) {
                    at = size_t(pos) + (pISS->iPos == ISP_AFTER ? 1 : 0);
                } else {
                    kv::ComPtr<ILine> posLine;
                    if (GetSubLine(pISS->guidPosLineID, &posLine) != S_OK)
                        return E_FAIL;
                    kv::ComPtr<IUnknown> host;
                    posLine->GetHost(&host);
                    // Only a job line takes a request aimed below it.
                    kv::ComPtr<IPlanJobLine> hostJob;
                    if (!host || host->QueryInterface(IID_IPlanJobLine, hostJob.PutVoid()) != S_OK)
                        return E_FAIL;
                    return hostJob->InsertSubLine(pISS);
                }
            }
        }

        // 2. Type information, from the given type manager or the own owner.
        kv::ComPtr<ILineTypeInfo> typeInfo;
        if (pISS->pTypeMgr) {
            if (pISS->guidLineTypeID != GUID_NULL)
                pISS->pTypeMgr->GetLineTypeInfo(pISS->guidLineTypeID, &typeInfo);
            else if (pISS->pwcLineTypeName)
                pISS->pTypeMgr->GetLineTypeInfoByName(pISS->pwcLineTypeName, &typeInfo);
        } else if (m_pLineSite) {
            if (pISS->guidLineTypeID != GUID_NULL) {
                m_pLineSite->GetLineTypeInfo(m_dwCookie, pISS->guidLineTypeID, &typeInfo);
            } else if (pISS->pwcLineTypeName) {
                kv::Bstr name(pISS->pwcLineTypeName);
                m_pLineSite->GetLineTypeInfoByName(m_dwCookie, name, &typeInfo);
            }
        }

        // 3. The line.
        kv::ComPtr<ILine> line;
        if (pISS->iFlags & ISS_CREATE) {
            CLSID clsid = pISS->clsid;
            if (clsid == GUID_NULL) {
                if (!typeInfo)
                    return E_FAIL;
                HRESULT hr = typeInfo->GetCLSID(&clsid);
                if (FAILED(hr))
                    return hr;
            }
            HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ILine, line.PutVoid());
            if (FAILED(hr))
                return hr;
        } else {
            if (!pISS->pLine)
                return E_FAIL;
            line = pISS->pLine;
        }
        if (pISS->iFlags & ISS_INIT) {
            if (!typeInfo)
                return E_FAIL;
            HRESULT hr = line->Init(typeInfo);
            if (FAILED(hr))
                return hr;
        }
        if (pISS->iFlags & ISS_LOAD) {
            if (!pISS->pStream)
                return E_FAIL;
            HRESULT hr = line->Load(pISS->pStream, pISS->pDataCache);
            if (FAILED(hr))
                return hr;
            if (pISS->iFlags & ISS_NEW_IDS) {
                GUID id{};
                CoCreateGuid(&id);
                line->SetID(id);
                tagCAUUID ids{};
                if (SUCCEEDED(line->GetSubLineIDs(GUID_NULL, &ids, 0))) {
                    for (ULONG i = 0; i < ids.cElems; ++i) {
                        kv::ComPtr<ILine> sub;
                        if (line->GetSubLine(ids.pElems[i], &sub) == S_OK) {
                            CoCreateGuid(&id);
                            sub->SetID(id);
                        }
                    }
                    CoTaskMemFree(ids.pElems);
                }
            }
        }
        if (pISS->iFlags & ISS_INSERT) {
            SSubLine entry;
            entry.line = line;
            line->QueryInterface(IID_IPersistUndo, entry.undo.PutVoid());
            m_SubLines.insert(m_SubLines.begin() + std::ptrdiff_t(at), std::move(entry));
            m_bModified = 1;
            RebuildTypeIndex();
            line->SetSite(SiteObjectAsLineSite(), ULONG(reinterpret_cast<uintptr_t>(line.Get())));
            if ((pISS->iFlags & ISS_NOTIFY) && m_pLineSite)
                m_pLineSite->OnSubLineAdded(m_dwCookie, IdOf(line), pISS->iFlags);
        }
        // A sub-line of a job line runs no "OnCreate" script.
        if (pISS->iFlags & ISS_RETURN_ID)
            pISS->guidRetID = IdOf(line);
        if ((pISS->iFlags & ISS_RETURN_LINE) && pISS->ppRetLine)
            *pISS->ppRetLine = line.Detach();
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CJobLine::AppendSubLineFromStream(const CLSID& clsid, IStream* pStream, IDataCache* pDataCache) noexcept
{
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_CREATE | ISS_LOAD | ISS_INSERT;
    iss.clsid = clsid;
    iss.pStream = pStream;
    iss.pDataCache = pDataCache;
    iss.iPos = ISP_LAST;
    return InsertSubLine(&iss);
}

HRESULT CJobLine::RemoveSubLine(GUID guidID, ILine** ppLine) noexcept
{
    const int pos = FindDirect(guidID);
    if (pos >= 0) {
        kv::ComPtr<ILine> line = m_SubLines[size_t(pos)].line;
        line->SetSite(nullptr, 0);
        m_SubLines.erase(m_SubLines.begin() + pos);
        m_bModified = 1;
        RebuildTypeIndex();
        if (m_pLineSite) {
            m_pLineSite->OnSubLineRemoved(m_dwCookie, line.Get(), m_LineID);
            tagCAUNK sub{};
            if (SUCCEEDED(line->GetSubLines(GUID_NULL, &sub, 0))) {
                for (ULONG i = 0; i < sub.cElems; ++i) {
                    m_pLineSite->OnSubLineRemoved(m_dwCookie, sub.pElems[i], GUID_NULL);
                    sub.pElems[i]->Release();
                }
                CoTaskMemFree(sub.pElems);
            }
        }
        if (ppLine)
            *ppLine = line.Detach();
        return S_OK;
    }
    for (size_t i = 0; i < m_SubLines.size(); ++i) {
        kv::ComPtr<ILine> child = m_SubLines[i].line;
        if (child->RemoveSubLine(guidID, ppLine) == S_OK)
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT CJobLine::MoveSubLine(GUID guidID, GUID guidPosID, int iPos) noexcept
{
    const int from = FindDirect(guidID);
    if (from < 0)
        return E_INVALIDARG;
    const size_t n = m_SubLines.size();
    const GUID oldPos = size_t(from) + 1 < n ? IdOf(m_SubLines[size_t(from) + 1].line) : GUID_NULL;
    size_t target = n;
    if (iPos == ISP_FIRST) {
        target = 0;
    } else if (iPos == ISP_BEFORE || iPos == ISP_AFTER) {
        const int p = guidPosID == GUID_NULL ? -1 : FindDirect(guidPosID);
        if (p < 0)
            return E_INVALIDARG;
        target = size_t(p) + (iPos == ISP_AFTER ? 1 : 0);
    }
    if (target == size_t(from) || target == size_t(from) + 1)
        return S_OK;
    const GUID newPos = target < n ? IdOf(m_SubLines[target].line) : GUID_NULL;
    SSubLine entry = std::move(m_SubLines[size_t(from)]);
    m_SubLines.erase(m_SubLines.begin() + from);
    if (target > size_t(from))
        --target;
    m_SubLines.insert(m_SubLines.begin() + std::ptrdiff_t(target), std::move(entry));
    m_bModified = 1;
    RebuildTypeIndex();
    if (m_pLineSite)
        m_pLineSite->OnSubLineMoved(m_dwCookie, guidID, oldPos, newPos);
    return S_OK;
}

HRESULT CJobLine::ChangeLineLevel(GUID guidLineID, int bDir, int bTestOnly) noexcept
{
    const int pos = FindDirect(guidLineID);
    kv::ComPtr<ILine> newParent;
    if (bDir) {
        if (pos <= 0)
            return E_FAIL;
        if (bTestOnly)
            return S_OK;
        newParent = m_SubLines[size_t(pos) - 1].line;
    } else {
        int level = 0;
        if (!m_pLineSite || FAILED(GetLevel(&level)) || level <= 0 || pos < 0)
            return E_FAIL;
        kv::ComPtr<IUnknown> host;
        m_pLineSite->GetHost(m_dwCookie, &host);
        // Only a job line may take a sub-line of a job line one level up.
        kv::ComPtr<IPlanJobLine> hostJob;
        if (!host || host->QueryInterface(IID_IPlanJobLine, hostJob.PutVoid()) != S_OK)
            return E_FAIL;
        if (bTestOnly)
            return S_OK;
        newParent = hostJob.Get();
    }
    kv::ComPtr<ILine> line = m_SubLines[size_t(pos)].line;
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = line.Get();
    if (bDir) {
        iss.iPos = ISP_LAST;
    } else {
        iss.iPos = ISP_AFTER;
        iss.guidPosLineID = m_LineID;
    }
    if (FAILED(newParent->InsertSubLine(&iss)))
        return E_FAIL;
    const int now = FindDirect(guidLineID);
    if (now >= 0)
        m_SubLines.erase(m_SubLines.begin() + now);
    m_bModified = 1;
    RebuildTypeIndex();
    if (m_pLineSite) {
        m_pLineSite->OnLineLevelChanged(m_dwCookie, guidLineID, m_LineID, IdOf(newParent));
        tagCAUUID ids{};
        if (SUCCEEDED(line->GetSubLineIDs(GUID_NULL, &ids, 0))) {
            for (ULONG i = 0; i < ids.cElems; ++i)
                m_pLineSite->OnLineLevelChanged(m_dwCookie, ids.pElems[i], GUID_NULL, GUID_NULL);
            CoTaskMemFree(ids.pElems);
        }
    }
    return S_OK;
}

HRESULT CJobLine::RemoveAllSubLines() noexcept
{
    std::vector<SSubLine> lines = std::move(m_SubLines);
    m_SubLines.clear();
    for (SSubLine& s : lines) {
        s.line->RemoveAllSubLines();
        s.line->SetSite(nullptr, 0);
    }
    RebuildTypeIndex();
    return S_OK;
}

// ---------------------------------------------------------------------------
// Script faces of the sub-lines.

HRESULT CJobLine::get_SubLines(VARIANT varType, _ILines** ppLines) noexcept
{
    if (!ppLines)
        return E_POINTER;
    *ppLines = nullptr;
    if (varType.vt != VT_I2 && varType.vt != VT_BSTR)
        return DISP_E_BADVARTYPE;
    try {
        std::vector<kv::ComPtr<ILine>> lines;
        for (SSubLine& s : m_SubLines)
            lines.push_back(s.line);
        // A bad index is answered without error information.
        return kv::CreateInstance<ostrel::CLineColl>(IID__ILines, reinterpret_cast<void**>(ppLines), std::move(lines),
                                                     false);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT CJobLine::AddSubLine(BSTR bstrTypeName, int iPos, VARIANT varPosLine, _ILine** ppNewLine) noexcept
{
    if (ppNewLine)
        *ppNewLine = nullptr;
    if (!m_pLineSite)
        return E_FAIL;
    kv::ComPtr<ILineTypeInfo> typeInfo;
    HRESULT hr = m_pLineSite->GetLineTypeInfoByName(m_dwCookie, bstrTypeName, &typeInfo);
    if (FAILED(hr))
        return hr;
    if (!typeInfo)
        return E_FAIL;
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_ON_CREATE | ISS_RETURN_LINE;
    typeInfo->GetTypeID(&iss.guidLineTypeID);
    iss.pwcLineTypeName = bstrTypeName;
    if (varPosLine.vt == VT_DISPATCH && varPosLine.pdispVal) {
        kv::ComPtr<ILine> pos;
        if (varPosLine.pdispVal->QueryInterface(IID_ILine, pos.PutVoid()) == S_OK)
            iss.guidPosLineID = IdOf(pos);
    }
    iss.iPos = iPos;
    ILine* created = nullptr;
    iss.ppRetLine = &created;
    hr = InsertSubLine(&iss);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<ILine> hold;
    hold.Attach(created);
    if (ppNewLine && hold)
        hold->QueryInterface(IID__ILine, reinterpret_cast<void**>(ppNewLine));
    return S_OK;
}

HRESULT CJobLine::DelSubLine(_ILine* pDelLine) noexcept
{
    if (!pDelLine)
        return E_POINTER;
    kv::ComPtr<IPlanJobLine> job;
    if (pDelLine->QueryInterface(IID_IPlanJobLine, job.PutVoid()) != S_OK)
        return E_FAIL;
    GUID id{};
    job->GetID(&id);
    return RemoveSubLine(id, nullptr);
}

}  // namespace brask
