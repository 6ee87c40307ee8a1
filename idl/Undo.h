// Undo contract between stateful objects and the host's undo driver.
// These interfaces belong to no type library; every library that takes part in
// undo includes this header.
#pragma once

#include <kvcom/unknown.h>

struct IUndoBuffer;
struct IUndoStorage;

// Flag bits of IPersistUndo::SaveUndo / LoadUndo.
inline constexpr int UNDO_SAVE_IF_MODIFIED = 0x1;  // SaveUndo: write only when changed since the last record
inline constexpr int UNDO_BEGIN_OBJECT = 0x4;      // SaveUndo: BeginObject(undo ID) before writing
inline constexpr int UNDO_LOAD_ALWAYS = 0x8;       // LoadUndo: read even when HasObject does not report one

struct IPersistUndo : IUnknown {
    KV_INTERFACE_ID(IUnknown, "77124B5E-30DE-4A9D-8D12-4F822A7AB7DF");
    virtual HRESULT GetClassID(GUID* pClassID) noexcept = 0;
    virtual HRESULT GetUndoID(IUndoBuffer* pBuffer, int* piID) noexcept = 0;
    virtual HRESULT SetUndoID(int iID) noexcept = 0;
    virtual HRESULT SaveUndo(IUndoBuffer* pBuffer, int iFlags) noexcept = 0;
    virtual HRESULT LoadUndo(IUndoStorage* pStorage, int iFlags) noexcept = 0;
};

// The undo driver's record buffer. ReadString hands out text that stays owned
// by the buffer: readers copy it.
struct IUndoBuffer : IUnknown {
    KV_INTERFACE_ID(IUnknown, "F84061B8-6216-438A-863D-38818C962105");
    virtual HRESULT NewObjectID(int* piID) noexcept = 0;
    virtual HRESULT BeginObject(int iID) noexcept = 0;
    virtual HRESULT Read(void* pv, ULONG cb) noexcept = 0;
    virtual HRESULT ReadString(LPWSTR* ppwc) noexcept = 0;
    virtual HRESULT Write(const void* pv, ULONG cb) noexcept = 0;
    virtual HRESULT WriteString(LPCWSTR pwc) noexcept = 0;
};

struct IUndoStorage : IUnknown {
    KV_INTERFACE_ID(IUnknown, "79728DE7-26CC-4876-9637-E01545A762E8");
    virtual HRESULT HasObject(int iID) noexcept = 0;  // S_OK when a record is stored for the ID
    virtual HRESULT OpenObject(int iID, IUndoBuffer** ppBuffer) noexcept = 0;
};

inline constexpr IID IID_IPersistUndo = IPersistUndo::iid;
inline constexpr IID IID_IUndoBuffer = IUndoBuffer::iid;
inline constexpr IID IID_IUndoStorage = IUndoStorage::iid;
