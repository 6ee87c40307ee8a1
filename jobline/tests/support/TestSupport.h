// Small stand-ins for the job line's surroundings in tests: a memory stream,
// an owner that records what it is told, and an undo buffer and storage.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "JobLine.h"

#include <map>
#include <string>
#include <vector>

namespace brask::test {

class CMemStream : public kv::ComImpl<CMemStream, IStream> {
public:
    CMemStream() = default;
    explicit CMemStream(std::vector<uint8_t> bytes) : m_Data(std::move(bytes)) {}
    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
    HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept override;
    HRESULT SetSize(ULARGE_INTEGER) noexcept override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) noexcept override { return S_OK; }
    HRESULT Revert() noexcept override { return S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT Stat(STATSTG* pstatstg, DWORD) noexcept override;
    HRESULT Clone(IStream**) noexcept override { return E_NOTIMPL; }

    std::vector<uint8_t>& Data() noexcept { return m_Data; }
    void Rewind() noexcept { m_Pos = 0; }
    size_t Position() const noexcept { return m_Pos; }

protected:
    ~CMemStream() override = default;

private:
    std::vector<uint8_t> m_Data;
    size_t m_Pos = 0;
};

// An owner that is not a line: it records the reports of its lines.
class CRecordingSite : public kv::ComImpl<CRecordingSite, ILineSite> {
public:
    struct Change {
        ULONG cookie;
        GUID line;
        int cell;
    };
    HRESULT OnCellDataChanged(ULONG dwCookie, GUID guidLineID, int iCellID) noexcept override
    {
        changes.push_back({dwCookie, guidLineID, iCellID});
        return S_OK;
    }
    HRESULT OnSubLineAdded(ULONG, GUID, int) noexcept override { return S_OK; }
    HRESULT OnSubLineRemoved(ULONG, IUnknown*, GUID) noexcept override
    {
        ++removed;
        return S_OK;
    }
    HRESULT OnSubLineMoved(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT OnLineLevelChanged(ULONG, GUID, GUID, GUID) noexcept override { return S_OK; }
    HRESULT GetLineTypeInfo(ULONG, GUID, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLineTypeInfoByName(ULONG, BSTR, ILineTypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetLevel(ULONG, int* piLevel) noexcept override
    {
        *piLevel = 0;
        return S_OK;
    }
    HRESULT GetHost(ULONG, IUnknown** ppHost) noexcept override
    {
        *ppHost = nullptr;
        return S_OK;
    }
    HRESULT GetMasterProperty(BSTR, _IData**) noexcept override { return E_FAIL; }
    HRESULT GetFormProperty(BSTR, _IData** ppData) noexcept override
    {
        *ppData = nullptr;
        return E_FAIL;
    }

    std::vector<int> Cells() const
    {
        std::vector<int> cells;
        for (const Change& c : changes)
            cells.push_back(c.cell);
        return cells;
    }

    std::vector<Change> changes;
    int removed = 0;

protected:
    ~CRecordingSite() override = default;
};

// One undo record per object ID, written and read from its start.
class CUndoRecord : public kv::ComImpl<CUndoRecord, IUndoBuffer> {
public:
    HRESULT NewObjectID(int* piID) noexcept override;
    HRESULT BeginObject(int iID) noexcept override;
    HRESULT Read(void* pv, ULONG cb) noexcept override;
    HRESULT ReadString(LPWSTR* ppwc) noexcept override;
    HRESULT Write(const void* pv, ULONG cb) noexcept override;
    HRESULT WriteString(LPCWSTR pwc) noexcept override;

    std::map<int, std::vector<uint8_t>> records;
    int nextID = 1;
    int current = 0;
    // Reading
    std::vector<uint8_t> reading;
    size_t readPos = 0;
    std::vector<std::u16string> strings;

protected:
    ~CUndoRecord() override = default;
};

class CUndoStore : public kv::ComImpl<CUndoStore, IUndoStorage> {
public:
    explicit CUndoStore(CUndoRecord* written) : m_Written(written) {}
    HRESULT HasObject(int iID) noexcept override;
    HRESULT OpenObject(int iID, IUndoBuffer** ppBuffer) noexcept override;
    int opened = 0;

protected:
    ~CUndoStore() override = default;

private:
    kv::ComPtr<CUndoRecord> m_Written;
};

// A new job line, as the class factory makes it.
kv::ComPtr<CJobLine> NewJobLine();
kv::ComPtr<CMemStream> SaveToStream(CJobLine* line, IDataCache* cache = nullptr);

}  // namespace brask::test
