// Small stand-ins for the job line's surroundings in tests: an owner that
// records what it is told; memory streams and the undo driver come from
// common_testing.
#pragma once

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvstorage/storage.h>

#include "JobLine.h"
#include "common/testing/MemoryStreams.h"

#include <map>
#include <string>
#include <vector>

namespace brask::test {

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

// A new job line, as the class factory makes it.
kv::ComPtr<CJobLine> NewJobLine();
// Inserts sub as the last sub-line of line, without notifying anyone.
HRESULT AppendSubLine(CJobLine* line, ILine* sub);
// The line's stream in a memory stream, positioned at its start.
kv::ComPtr<IStream> SaveToStream(CJobLine* line, IDataCache* cache = nullptr);

using common::testing::Contents;
using common::testing::Position;
using common::testing::StreamOf;

}  // namespace brask::test
