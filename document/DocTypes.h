// Interfaces the document library uses from its neighbours: the host's
// contracts, storage, and the GUI framework's status bar for progress.
#pragma once

#include <kvcom/ole.h>
#include <kvcom/unknown.h>
#include <kvstorage/storage.h>

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/Undo.h"

namespace doc {

// The GUI framework's status bar class and its progress indicators, as far
// as load and save progress uses them. Without the class nothing is shown.
inline constexpr CLSID CLSID_QMStatusBar = kv::MakeGuid("E37F8CC5-2BAE-40D5-A6B8-A883114CA53F");

struct IGUIProgressBar : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3F0B5D52-7C1E-4B8A-9E21-6A4C0D8F1B31");
    virtual HRESULT SetRange(int lower, int upper) noexcept = 0;
    virtual HRESULT StepIt() noexcept = 0;
};

struct IGUIStatusBar : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3F0B5D52-7C1E-4B8A-9E21-6A4C0D8F1B30");
    virtual HRESULT GetProgressBar(IGUIProgressBar** ppBar) noexcept = 0;
};

}  // namespace doc
