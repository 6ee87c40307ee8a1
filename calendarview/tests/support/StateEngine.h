// A print engine for the calendar view's stored state: it keeps a four-byte
// block of its own ("PENG") in the view's stream and counts its undo calls.
#pragma once

#include "idl/FormView.h"
#include "idl/Undo.h"

#include <kvcom/object.h>

#include <cstring>

namespace caltest {

// An engine that keeps a four-byte block of its own in the view's stream.
class CCalStateEngine : public kv::ComImpl<CCalStateEngine, IPrintEngine, IPersistUndo> {
public:
    // IPersistUndo: the engine's own record is one byte.
    HRESULT GetClassID(GUID* id) noexcept override { return *id = GUID{}, S_OK; }
    HRESULT GetUndoID(IUndoBuffer* buffer, int* id) noexcept override
    {
        if (undoID == 0 && buffer)
            buffer->NewObjectID(&undoID);
        *id = undoID;
        return S_OK;
    }
    HRESULT SetUndoID(int id) noexcept override { return undoID = id, S_OK; }
    HRESULT SaveUndo(IUndoBuffer*, int) noexcept override { return ++undoSaves, S_OK; }
    HRESULT LoadUndo(IUndoStorage*, int) noexcept override { return ++undoLoads, S_OK; }
    int undoID = 0, undoSaves = 0, undoLoads = 0;

    HRESULT Init(int) noexcept override { return S_OK; }
    HRESULT SetSite(IPrintSupportSite*) noexcept override { return S_OK; }
    HRESULT CanPrint() noexcept override { return S_OK; }
    HRESULT GetPaperSize(int*) noexcept override { return E_NOTIMPL; }
    HRESULT SetPaperSize(const int*) noexcept override { return E_NOTIMPL; }
    HRESULT SetOrientation(int) noexcept override { return E_NOTIMPL; }
    HRESULT GetUserMargins(RECT*) noexcept override { return E_NOTIMPL; }
    HRESULT SetUserMargins(const RECT*) noexcept override { return E_NOTIMPL; }
    HRESULT GetPrintScale(double*, double*) noexcept override { return E_NOTIMPL; }
    HRESULT SetPrintScale(double, double) noexcept override { return E_NOTIMPL; }
    HRESULT PageSetup(HWND) noexcept override { return E_NOTIMPL; }
    HRESULT Print(HWND, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT PrintPreview(HWND, int) noexcept override { return E_NOTIMPL; }
    HRESULT LoadSettings(IStream* stream) noexcept override
    {
        char block[4] = {};
        ULONG read = 0;
        if (FAILED(stream->Read(block, 4, &read)) || read != 4 || std::memcmp(block, "PENG", 4) != 0)
            return E_FAIL;
        ++loads;
        return S_OK;
    }
    HRESULT SaveSettings(IStream* stream) noexcept override
    {
        ULONG written = 0;
        return stream->Write("PENG", 4, &written);
    }

    int loads = 0;

protected:
    ~CCalStateEngine() override = default;
};

}  // namespace caltest
