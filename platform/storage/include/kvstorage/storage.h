// Structured storage: compound files (storages holding streams and further
// storages) on disk and on memory, memory streams, movable global memory and
// the persistence interfaces that objects use to save themselves into them.
//
// Interfaces keep their documented slot order and IIDs. Compound files are
// written in the published compound-file format (version 3, 512-byte
// sectors); versions 3 and 4 are read. Every error is an STG_E_ code from
// <kvcom/types.h>; nothing here throws.
#pragma once

#include <kvcom/unknown.h>

// ---------------------------------------------------------------------------
// Flags.

// Access, sharing and creation modes (grfMode).
#define STGM_DIRECT 0x00000000L
#define STGM_TRANSACTED 0x00010000L
#define STGM_SIMPLE 0x08000000L
#define STGM_READ 0x00000000L
#define STGM_WRITE 0x00000001L
#define STGM_READWRITE 0x00000002L
#define STGM_SHARE_DENY_NONE 0x00000040L
#define STGM_SHARE_DENY_READ 0x00000030L
#define STGM_SHARE_DENY_WRITE 0x00000020L
#define STGM_SHARE_EXCLUSIVE 0x00000010L
#define STGM_PRIORITY 0x00040000L
#define STGM_DELETEONRELEASE 0x04000000L
#define STGM_NOSCRATCH 0x00100000L
#define STGM_CREATE 0x00001000L
#define STGM_CONVERT 0x00020000L
#define STGM_FAILIFTHERE 0x00000000L
#define STGM_NOSNAPSHOT 0x00200000L
#define STGM_DIRECT_SWMR 0x00400000L

// Commit flags.
#define STGC_DEFAULT 0
#define STGC_OVERWRITE 1
#define STGC_ONLYIFCURRENT 2
#define STGC_DANGEROUSLYCOMMITMERELYTODISKCACHE 4
#define STGC_CONSOLIDATE 8

// Element types (STATSTG::type).
#define STGTY_STORAGE 1
#define STGTY_STREAM 2
#define STGTY_LOCKBYTES 3
#define STGTY_PROPERTY 4

// Seek origins.
#define STREAM_SEEK_SET 0
#define STREAM_SEEK_CUR 1
#define STREAM_SEEK_END 2

// Stat flags.
#define STATFLAG_DEFAULT 0
#define STATFLAG_NONAME 1
#define STATFLAG_NOOPEN 2

// Region lock types.
#define LOCK_WRITE 1
#define LOCK_EXCLUSIVE 2
#define LOCK_ONLYONCE 4

// MoveElementTo flags.
#define STGMOVE_MOVE 0
#define STGMOVE_COPY 1
#define STGMOVE_SHALLOWCOPY 2

// Global memory allocation flags.
#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GMEM_SHARE 0x2000
#define GMEM_DDESHARE GMEM_SHARE
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Names to leave out of a copy or an open: a null-terminated array of names.
typedef OLECHAR** SNB;

// What Stat reports about a storage, a stream or a byte array. pwcsName is
// allocated with CoTaskMemAlloc (the caller frees it) unless STATFLAG_NONAME.
struct STATSTG {
    LPOLESTR pwcsName;
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

// ---------------------------------------------------------------------------
// Interfaces.

// Read answers S_FALSE (with the count read) when fewer bytes than asked
// remain; Write answers STG_E_ACCESSDENIED on a read-only stream.
struct ISequentialStream : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0C733A30-2A1C-11CE-ADE5-00AA0044773D");
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept = 0;
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept = 0;
};

struct IStream : ISequentialStream {
    KV_INTERFACE_ID(ISequentialStream, "0000000C-0000-0000-C000-000000000046");
    virtual HRESULT Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) noexcept = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER libNewSize) noexcept = 0;
    virtual HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                           ULARGE_INTEGER* pcbWritten) noexcept = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) noexcept = 0;
    virtual HRESULT Revert() noexcept = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept = 0;
    virtual HRESULT Clone(IStream** ppstm) noexcept = 0;
};
typedef IStream* LPSTREAM;

namespace kv {

// A stream that lends room at its position: a writer of many small fields
// lays them out in place and commits them with one call. ReserveRoom answers
// room for at least min(want, kMostLent) bytes; it stays valid until the
// next call on the stream. CommitRoom takes the first n bytes of that room as
// written at the position.
struct IStreamRoom : IUnknown {
    KV_INTERFACE_ID(IUnknown, "7F8E175E-508F-4CA5-8C0A-12CEBCFBC6A1");
    static constexpr ULONG kMostLent = 4096;
    virtual HRESULT ReserveRoom(ULONG want, uint8_t** room, ULONG* count) noexcept = 0;  // 3
    virtual void CommitRoom(ULONG n) noexcept = 0;                                       // 4
};

}  // namespace kv

struct IEnumSTATSTG : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0000000D-0000-0000-C000-000000000046");
    virtual HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* pceltFetched) noexcept = 0;
    virtual HRESULT Skip(ULONG celt) noexcept = 0;
    virtual HRESULT Reset() noexcept = 0;
    virtual HRESULT Clone(IEnumSTATSTG** ppenum) noexcept = 0;
};

struct IStorage : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0000000B-0000-0000-C000-000000000046");
    virtual HRESULT CreateStream(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                 IStream** ppstm) noexcept = 0;
    virtual HRESULT OpenStream(const OLECHAR* pwcsName, void* reserved1, DWORD grfMode, DWORD reserved2,
                               IStream** ppstm) noexcept = 0;
    virtual HRESULT CreateStorage(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved1, DWORD reserved2,
                                  IStorage** ppstg) noexcept = 0;
    virtual HRESULT OpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                DWORD reserved, IStorage** ppstg) noexcept = 0;
    virtual HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude,
                           IStorage* pstgDest) noexcept = 0;
    virtual HRESULT MoveElementTo(const OLECHAR* pwcsName, IStorage* pstgDest, const OLECHAR* pwcsNewName,
                                  DWORD grfFlags) noexcept = 0;
    virtual HRESULT Commit(DWORD grfCommitFlags) noexcept = 0;
    virtual HRESULT Revert() noexcept = 0;
    virtual HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3,
                                 IEnumSTATSTG** ppenum) noexcept = 0;
    virtual HRESULT DestroyElement(const OLECHAR* pwcsName) noexcept = 0;
    virtual HRESULT RenameElement(const OLECHAR* pwcsOldName, const OLECHAR* pwcsNewName) noexcept = 0;
    virtual HRESULT SetElementTimes(const OLECHAR* pwcsName, const FILETIME* pctime, const FILETIME* patime,
                                    const FILETIME* pmtime) noexcept = 0;
    virtual HRESULT SetClass(REFCLSID clsid) noexcept = 0;
    virtual HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) noexcept = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept = 0;
};
typedef IStorage* LPSTORAGE;

// A byte array a compound file lives on (memory or anything else).
struct ILockBytes : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0000000A-0000-0000-C000-000000000046");
    virtual HRESULT ReadAt(ULARGE_INTEGER ulOffset, void* pv, ULONG cb, ULONG* pcbRead) noexcept = 0;
    virtual HRESULT WriteAt(ULARGE_INTEGER ulOffset, const void* pv, ULONG cb, ULONG* pcbWritten) noexcept = 0;
    virtual HRESULT Flush() noexcept = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER cb) noexcept = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER libOffset, ULARGE_INTEGER cb, DWORD dwLockType) noexcept = 0;
    virtual HRESULT Stat(STATSTG* pstatstg, DWORD grfStatFlag) noexcept = 0;
};

struct IPersist : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0000010C-0000-0000-C000-000000000046");
    virtual HRESULT GetClassID(CLSID* pClassID) noexcept = 0;
};

struct IPersistStream : IPersist {
    KV_INTERFACE_ID(IPersist, "00000109-0000-0000-C000-000000000046");
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT Load(IStream* pStm) noexcept = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) noexcept = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) noexcept = 0;
};

struct IPersistStreamInit : IPersist {
    KV_INTERFACE_ID(IPersist, "7FD52380-4E07-101B-AE2D-08002B2EC713");
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT Load(IStream* pStm) noexcept = 0;
    virtual HRESULT Save(IStream* pStm, BOOL fClearDirty) noexcept = 0;
    virtual HRESULT GetSizeMax(ULARGE_INTEGER* pcbSize) noexcept = 0;
    virtual HRESULT InitNew() noexcept = 0;
};

struct IPersistStorage : IPersist {
    KV_INTERFACE_ID(IPersist, "0000010A-0000-0000-C000-000000000046");
    virtual HRESULT IsDirty() noexcept = 0;
    virtual HRESULT InitNew(IStorage* pStg) noexcept = 0;
    virtual HRESULT Load(IStorage* pStg) noexcept = 0;
    virtual HRESULT Save(IStorage* pStgSave, BOOL fSameAsLoad) noexcept = 0;
    virtual HRESULT SaveCompleted(IStorage* pStgNew) noexcept = 0;
    virtual HRESULT HandsOffStorage() noexcept = 0;
};

inline constexpr IID IID_ISequentialStream = ISequentialStream::iid;
inline constexpr IID IID_IStream = IStream::iid;
inline constexpr IID IID_IStorage = IStorage::iid;
inline constexpr IID IID_IEnumSTATSTG = IEnumSTATSTG::iid;
inline constexpr IID IID_ILockBytes = ILockBytes::iid;
inline constexpr IID IID_IPersist = IPersist::iid;
inline constexpr IID IID_IPersistStream = IPersistStream::iid;
inline constexpr IID IID_IPersistStreamInit = IPersistStreamInit::iid;
inline constexpr IID IID_IPersistStorage = IPersistStorage::iid;

// ---------------------------------------------------------------------------
// Functions.
extern "C" {

// Global memory. A GMEM_MOVEABLE block is a handle that GlobalLock turns
// into its address; a GMEM_FIXED block is its own address. GlobalFree
// answers null on success and the handle itself on failure.
KV_EXPORT HGLOBAL GlobalAlloc(UINT uFlags, SIZE_T dwBytes) noexcept;
KV_EXPORT HGLOBAL GlobalReAlloc(HGLOBAL hMem, SIZE_T dwBytes, UINT uFlags) noexcept;
KV_EXPORT LPVOID GlobalLock(HGLOBAL hMem) noexcept;
KV_EXPORT BOOL GlobalUnlock(HGLOBAL hMem) noexcept;
KV_EXPORT SIZE_T GlobalSize(HGLOBAL hMem) noexcept;
KV_EXPORT HGLOBAL GlobalFree(HGLOBAL hMem) noexcept;

// Compound files on disk. Names are UTF-16 paths (converted to UTF-8).
// StgCreateDocfile with a null name creates a temporary file that is removed
// on the last release. StgOpenStorage answers STG_E_FILENOTFOUND for a
// missing file and STG_E_FILEALREADYEXISTS for a file that is not a compound
// file. A root opened for writing writes its file on Commit and on its last
// release, through a temporary file renamed over the old one.
KV_EXPORT HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD reserved,
                                   IStorage** ppstgOpen) noexcept;
KV_EXPORT HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                 DWORD reserved, IStorage** ppstgOpen) noexcept;
// S_OK for a compound file, S_FALSE for any other file, STG_E_FILENOTFOUND.
KV_EXPORT HRESULT StgIsStorageFile(const OLECHAR* pwcsName) noexcept;
KV_EXPORT HRESULT StgIsStorageILockBytes(ILockBytes* plkbyt) noexcept;

// Compound files on a byte array.
KV_EXPORT HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD reserved,
                                               IStorage** ppstgOpen) noexcept;
KV_EXPORT HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority, DWORD grfMode,
                                             SNB snbExclude, DWORD reserved, IStorage** ppstgOpen) noexcept;

// Memory byte arrays and streams over a movable global block; a null block
// allocates a new one. fDeleteOnRelease frees the block with the object.
KV_EXPORT HRESULT CreateILockBytesOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease,
                                            ILockBytes** pplkbyt) noexcept;
KV_EXPORT HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, IStream** ppstm) noexcept;
KV_EXPORT HRESULT GetHGlobalFromStream(IStream* pstm, HGLOBAL* phglobal) noexcept;
KV_EXPORT HRESULT GetHGlobalFromILockBytes(ILockBytes* plkbyt, HGLOBAL* phglobal) noexcept;

// The class ID of a storage; and of a stream, as 16 bytes at its position.
KV_EXPORT HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid) noexcept;
KV_EXPORT HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid) noexcept;
KV_EXPORT HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid) noexcept;
KV_EXPORT HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid) noexcept;

}  // extern "C"
