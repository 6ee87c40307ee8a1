// Compound-file storages and streams: the COM objects over the tree of
// cfb.h, the roots on files and on byte arrays, and the Stg* functions.
#include "cfb.h"

#include "common/files/SafeFile.h"
#include "internal.h"

#include <kvstorage/image.h>

#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::storage {

using cfb::Node;
using cfb::NodePtr;

namespace {

// ---------------------------------------------------------------------------
// Sharing of files between roots of this process.

DWORD AccessBits(DWORD mode)  // 1 read, 2 write
{
    // The low two bits hold a number, not flags: STGM_READ is 0, STGM_WRITE 1 and STGM_READWRITE
    // 2. The default serves STGM_READ; the value 3 is refused by CheckRootMode before a mode gets
    // here.
    switch (mode & 3) {
    case STGM_WRITE: return 2;
    case STGM_READWRITE: return 3;
    default: return 1;
    }
}
// Uses the same bits as AccessBits, so that the two results can be ANDed. Sharing is also a number
// within 0x70, and a mode that names no sharing denies nothing.
DWORD DeniedBits(DWORD mode)
{
    switch (mode & 0x70) {
    case STGM_SHARE_EXCLUSIVE: return 3;
    case STGM_SHARE_DENY_WRITE: return 2;
    case STGM_SHARE_DENY_READ: return 1;
    default: return 0;
    }
}

std::mutex g_shareMutex;
// One entry for each registered root, keyed by ShareKey. A multimap, because several roots may
// have the same file open in modes that agree.
std::multimap<std::string, DWORD>& OpenFiles()
{
    // Left alive for the whole process, so a root released during static destruction can still
    // take its entry out.
    static auto* m = new std::multimap<std::string, DWORD>;
    return *m;
}

// Resolves links and relative parts, so that two spellings of one file meet under one key. A path
// that cannot be resolved is used as it is written.
std::string ShareKey(const std::string& path)
{
    char buf[PATH_MAX];
    if (realpath(path.c_str(), buf))
        return buf;
    return path;
}

// Registers an open of a file; false when it conflicts with an open one.
bool AcquireShare(const std::string& key, DWORD mode)
{
    // The test and the new entry happen under one lock; otherwise two threads could both find the
    // file free.
    std::lock_guard lock(g_shareMutex);
    auto range = OpenFiles().equal_range(key);
    // Both directions count: what the open root denies against what the new one wants, and the
    // reverse. An open reader with STGM_SHARE_DENY_WRITE denies 2, so a new STGM_READWRITE, which
    // wants 3, is refused.
    for (auto it = range.first; it != range.second; ++it)
        if ((DeniedBits(it->second) & AccessBits(mode)) || (DeniedBits(mode) & AccessBits(it->second)))
            return false;
    OpenFiles().emplace(key, mode);
    return true;
}
// The mode must be the one given to AcquireShare. Entries with equal key and mode are
// interchangeable, so removing the first match is enough.
void ReleaseShare(const std::string& key, DWORD mode)
{
    std::lock_guard lock(g_shareMutex);
    auto range = OpenFiles().equal_range(key);
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == mode) {
            // One entry belongs to one root, so the search stops here; erase has also ended the
            // iterator.
            OpenFiles().erase(it);
            return;
        }
}

// An error without a storage code of its own gets the caller's fallback, which says whether it was
// reading or writing that failed.
HRESULT ErrnoResult(int e, HRESULT fallback)
{
    switch (e) {
    case ENOENT: return STG_E_FILENOTFOUND;
    case ENOTDIR: return STG_E_PATHNOTFOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return STG_E_ACCESSDENIED;
    case EROFS: return STG_E_DISKISWRITEPROTECTED;
    case ENOSPC:
    case EFBIG:
    case EDQUOT: return STG_E_MEDIUMFULL;
    case EMFILE:
    case ENFILE: return STG_E_TOOMANYOPENFILES;
    case ENOMEM: return E_OUTOFMEMORY;
    default: return fallback;
    }
}

// Reads a whole regular file; a pipe at the name is refused, never waited on.
HRESULT ReadFile(const std::string& path, std::vector<uint8_t>& out)
{
    try {
        common::InputFile in(path);
        if (in.Fault().mode)
            return STG_E_ACCESSDENIED;
        if (!in.IsOpen())
            return ErrnoResult(in.Fault().error, STG_E_READFAULT);
        auto bytes = in.ReadAll();
        if (!bytes)
            return STG_E_READFAULT;
        // Set only after the whole file was read, so a failure leaves out untouched.
        out = std::move(*bytes);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Replaces a file so that a reader sees either the old or the new content,
// through the shared writer: a private temporary file put in place whole, a
// path that is a symbolic link keeping the link (its target is replaced),
// the old file's mode and owner kept, nothing left behind by a kill.
HRESULT ReplaceFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const common::FileFault fault = common::ReplaceFile(path, bytes.data(), bytes.size());
    if (!fault)
        return S_OK;
    if (fault.mode)
        return STG_E_ACCESSDENIED;
    // A missing folder is passed on as ENOENT and so becomes STG_E_FILENOTFOUND.
    return ErrnoResult(fault.missingFolder ? ENOENT : fault.error, STG_E_WRITEFAULT);
}

// ---------------------------------------------------------------------------
// The file (or byte array) behind one root and everything opened below it.
struct Doc {
    std::string path;  // empty for a byte array
    // The key and mode as given to AcquireShare, kept so that the destructor releases that same
    // entry.
    std::string shareKey;
    DWORD shareMode = 0;
    // Set once AcquireShare has succeeded. Without this flag, a root that was refused would remove
    // another root's entry when its Doc is destroyed.
    bool shared = false;
    bool deleteOnRelease = false;
    // Where Save writes when path is empty; the reference keeps the array alive as long as the
    // Doc.
    ComPtr<ILockBytes> lockBytes;
    std::u16string name;
    NodePtr tree;  // the content as last committed to the root
    // Changes that Save has not written yet. A direct root writes them on its last release.
    bool dirty = false;
    bool inMemory = false;  // no file and no byte array behind: the tree is the content
    // Streams written straight into the file open at placeFd (StgPlaceStreams),
    // for a root made by StgCreateDocfileInMemory.
    bool built = false;
    // Stored as the caller passed it, and not closed by the destructor. It is -1 until
    // StgPlaceStreams sets it.
    int placeFd = -1;
    std::vector<StreamPlace> places;

    // Runs when the last storage or stream sharing this Doc has gone, so a file that is to be
    // deleted stays as long as anything is open on it.
    ~Doc()
    {
        if (shared)
            ReleaseShare(shareKey, shareMode);
        if (deleteOnRelease && !path.empty())
            ::unlink(path.c_str());
    }

    // Writes the whole image anew from the tree. The dirty flag falls on success only, so after a
    // failure a later Commit, or the release of a direct root, tries again.
    HRESULT Save(Node& root) noexcept
    {
        // There is nothing behind to write to; callers get the content through StgWriteImage or
        // StgWriteImageRuns.
        if (inMemory) {
            dirty = false;
            return S_OK;
        }
        std::vector<uint8_t> bytes;
        HRESULT hr = cfb::Write(root, bytes);
        if (FAILED(hr))
            return hr;
        try {
            if (!path.empty())
                hr = ReplaceFile(path, bytes);
            else
                hr = SaveToLockBytes(bytes);
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr))
            dirty = false;
        return hr;
    }

    // Sets the size first, so that an image shorter than the last one leaves no old bytes behind
    // it.
    HRESULT SaveToLockBytes(const std::vector<uint8_t>& bytes) noexcept
    {
        ULARGE_INTEGER size;
        size.QuadPart = bytes.size();
        HRESULT hr = lockBytes->SetSize(size);
        if (FAILED(hr))
            return hr;
        uint64_t done = 0;
        while (done < bytes.size()) {
            // ILockBytes counts in 32 bits, so pieces of at most 1 GiB are written: 2.5 GiB take
            // at least three calls. The array may also take less than asked, and the next call
            // goes on from there.
            ULONG chunk = ULONG(std::min<uint64_t>(bytes.size() - done, 1u << 30));
            ULONG put = 0;
            ULARGE_INTEGER at;
            at.QuadPart = done;
            hr = lockBytes->WriteAt(at, bytes.data() + done, chunk, &put);
            if (FAILED(hr))
                return hr;
            // Success with nothing written would repeat the same call for ever.
            if (put == 0)
                return STG_E_WRITEFAULT;
            done += put;
        }
        return lockBytes->Flush();
    }
};

// Keeps an element marked as open for as long as an object (and its
// clones) works on it.
struct OpenMark {
    NodePtr node;
    // While the count is not 0, the element cannot be opened again, renamed, moved, replaced or
    // destroyed through its storage.
    explicit OpenMark(NodePtr n) : node(std::move(n)) { ++node->openCount; }
    ~OpenMark() { --node->openCount; }
    // A copy would lower the count twice for one raise.
    OpenMark(const OpenMark&) = delete;
    OpenMark& operator=(const OpenMark&) = delete;
};

// Compared as a number: STGM_WRITE is 1 and STGM_READWRITE is 2, so a test of one bit would miss
// one of them.
bool Writable(DWORD mode) { return (mode & 3) == STGM_WRITE || (mode & 3) == STGM_READWRITE; }

HRESULT CheckRootMode(DWORD mode)
{
    // 3 is no access mode, and the sharing values end at STGM_SHARE_DENY_NONE, 0x40, so 0x50 to
    // 0x70 are refused. Leaving the sharing out passes here, unlike for a child.
    if ((mode & 3) == 3 || (mode & 0x70) > STGM_SHARE_DENY_NONE)
        return STG_E_INVALIDFLAG;
    return S_OK;
}

// Elements inside a storage are opened exclusively, one object at a time.
HRESULT CheckChildMode(DWORD mode)
{
    // The caller has to state STGM_SHARE_EXCLUSIVE; a mode that names no sharing is refused too.
    if ((mode & 3) == 3 || (mode & 0x70) != STGM_SHARE_EXCLUSIVE)
        return STG_E_INVALIDFLAG;
    // These flags are known but not supported for an element, hence a different answer from that
    // for a malformed mode.
    if (mode & (STGM_DELETEONRELEASE | STGM_PRIORITY | STGM_CONVERT))
        return STG_E_INVALIDFUNCTION;
    return S_OK;
}

void FillStat(const Node& n, std::u16string_view name, DWORD mode, STATSTG& st)
{
    // Resets the whole structure, so the name is null until the caller sets it with CopyStatName.
    st = STATSTG{};
    st.type = n.isStorage ? STGTY_STORAGE : STGTY_STREAM;
    st.cbSize.QuadPart = n.isStorage ? 0 : n.data.size();
    st.mtime = n.mtime;
    st.ctime = n.ctime;
    st.grfMode = mode;
    st.clsid = n.clsid;
    st.grfStateBits = n.stateBits;
    (void)name;
}

// Compares nodes by address, not by name, and searches the whole subtree, the top included.
bool Contains(const Node& tree, const Node* target)
{
    if (&tree == target)
        return true;
    for (const auto& c : tree.children)
        if (Contains(*c, target))
            return true;
    return false;
}

// Names excluded from an open: streams become empty, storages empty.
void EmptyExcluded(Node& work, SNB snb)
{
    // Must run on a private copy. The callers refuse an exclusion list without STGM_TRANSACTED,
    // because on a direct storage this would empty the real elements.
    if (!snb)
        return;
    // The list is an array of name pointers ended by a null one. Names that are not found are
    // passed over, and only elements directly in this storage are looked at.
    for (OLECHAR** p = snb; *p; ++p) {
        if (NodePtr n = work.Find(std::u16string_view(*p))) {
            for (auto& c : n->children)
                c->MarkDead();
            n->children.clear();
            n->data.Clear();
        }
    }
}

// A null list excludes nothing. Names are compared by CompareNames, as when looking for an element
// among its siblings.
bool Excluded(SNB snb, std::u16string_view name)
{
    if (!snb)
        return false;
    for (OLECHAR** p = snb; *p; ++p)
        if (cfb::CompareNames(*p, name) == 0)
            return true;
    return false;
}

class CStorage;

// Recognises storages of this library among the IStorage pointers passed in.
struct IKvStorageSelf : IUnknown {
    KV_INTERFACE_ID(IUnknown, "3E0C8A71-5B2D-4F6A-8C19-7D4E2B90A5C3");
    // A borrowed pointer without a reference of its own; it holds as long as the caller keeps the
    // storage it asked.
    virtual CStorage* Self() noexcept = 0;
};

// ---------------------------------------------------------------------------
// A stream lends room at its position in its own bytes (kv::IStreamRoom):
// a writer of many small fields lays them out there, and they are copied once.
class CStream final : public ComImpl<CStream, IStream, kv::IStreamRoom> {
public:
    // m_node is taken from m_mark in the initialiser list, so m_mark has to stay declared before
    // m_node.
    CStream(ComPtr<IStorage> parent, std::shared_ptr<Doc> doc, std::shared_ptr<OpenMark> mark, DWORD mode,
            uint64_t pos)
        : m_parent(std::move(parent)), m_doc(std::move(doc)), m_mark(std::move(mark)), m_node(m_mark->node),
          m_mode(mode), m_pos(pos)
    {
    }

    HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override
    {
        if (pcbRead)
            *pcbRead = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        // A node is dead once its element was destroyed, replaced or reverted away. The stream
        // object lives on, but refuses to work on it.
        if (m_node->dead)
            return STG_E_REVERTED;
        const auto& d = m_node->data;
        // The position may lie past the end, where the subtraction would wrap, so that case is
        // tested first. With 100 bytes, position 90 and cb 20, n is 10.
        ULONG n = m_pos >= d.size() ? 0 : ULONG(std::min<uint64_t>(cb, d.size() - m_pos));
        // Content that still lies in a file can fail to read; the position and the count then stay
        // as they were.
        if (n && !d.Read(m_pos, static_cast<uint8_t*>(pv), n))
            return STG_E_READFAULT;
        m_pos += n;
        if (pcbRead)
            *pcbRead = n;
        return n == cb ? S_OK : S_FALSE;
    }

    HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override
    {
        if (pcbWritten)
            *pcbWritten = 0;
        if (!pv && cb)
            return STG_E_INVALIDPOINTER;
        if (m_node->dead)
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        // Before any change, so that writing nothing past the end neither lengthens the stream nor
        // marks the file as changed.
        if (cb == 0)
            return S_OK;
        uint64_t end = m_pos + cb;
        if (end > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        try {
            m_node->data.Write(m_pos, static_cast<const uint8_t*>(pv), cb);
        } catch (const std::bad_alloc&) {
            // Both exceptions have to end here: leaving a noexcept method would terminate the
            // process.
            return E_OUTOFMEMORY;
        } catch (const cfb::ReadFault&) {
            return STG_E_READFAULT;
        }
        m_pos = end;
        // Without this a direct root would not save on its last release.
        m_doc->dirty = true;
        if (pcbWritten)
            *pcbWritten = cb;
        return S_OK;
    }

    // The first half of a pair: the caller puts its bytes into the room and then calls CommitRoom
    // with how many it used. The position and the dirty flag do not change until then.
    HRESULT ReserveRoom(ULONG want, uint8_t** room, ULONG* count) noexcept override
    {
        if (!room || !count)
            return E_POINTER;
        *room = nullptr;
        *count = 0;
        if (m_node->dead)
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        // The request is cut to kMostLent, and count reports what the content really offers, so
        // the caller has to go by count and not by want.
        want = std::min(want, kMostLent);
        if (m_pos + want > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        size_t n = 0;
        uint8_t* p = nullptr;
        try {
            p = m_node->data.Room(m_pos, want, n);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const cfb::ReadFault&) {
            return STG_E_READFAULT;
        }
        // A stream written into a file, or past its end, writes with Write.
        if (!p)
            return E_NOTIMPL;
        *room = p;
        *count = ULONG(std::min<uint64_t>({n, kMaxStreamSize - m_pos, ULONG_MAX}));
        return S_OK;
    }

    // Takes n on trust: it must not exceed the count lent, and no Seek, Read or Write of this
    // stream may come in between, because the room is identified by the current position.
    void CommitRoom(ULONG n) noexcept override
    {
        if (n == 0)
            return;
        m_node->data.Took(m_pos, n);
        m_pos += n;
        m_doc->dirty = true;
    }

    HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPos) noexcept override
    {
        if (m_node->dead)
            return STG_E_REVERTED;
        uint64_t to;
        // Past the end is allowed and does not lengthen the stream.
        if (!SeekTarget(m_pos, m_node->data.size(), move, origin, to))
            return STG_E_INVALIDFUNCTION;
        m_pos = to;
        if (newPos)
            newPos->QuadPart = to;
        return S_OK;
    }

    // The position stays where it is, even when the stream becomes shorter than it; a read there
    // then gives nothing.
    HRESULT SetSize(ULARGE_INTEGER size) noexcept override
    {
        if (m_node->dead)
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        if (size.QuadPart > kMaxStreamSize)
            return STG_E_MEDIUMFULL;
        try {
            m_node->data.Resize(size.QuadPart);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const cfb::ReadFault&) {
            return STG_E_READFAULT;
        }
        m_doc->dirty = true;
        return S_OK;
    }

    HRESULT CopyTo(IStream* pstm, ULARGE_INTEGER cb, ULARGE_INTEGER* pcbRead,
                   ULARGE_INTEGER* pcbWritten) noexcept override
    {
        if (!pstm)
            return STG_E_INVALIDPOINTER;
        if (m_node->dead)
            return STG_E_REVERTED;
        uint64_t r, w;
        // Goes through this stream's own Read, so the position moves on by the bytes read. Both
        // counts are set before the copy can fail, so they can be passed on after an error too.
        HRESULT hr = CopyStreamRange(this, pstm, cb.QuadPart, r, w);
        if (pcbRead)
            pcbRead->QuadPart = r;
        if (pcbWritten)
            pcbWritten->QuadPart = w;
        return hr;
    }

    // Streams are always direct: their changes belong to the enclosing storage.
    HRESULT Commit(DWORD) noexcept override { return m_node->dead ? STG_E_REVERTED : S_OK; }
    HRESULT Revert() noexcept override { return m_node->dead ? STG_E_REVERTED : S_OK; }
    HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }
    HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return STG_E_INVALIDFUNCTION; }

    HRESULT Stat(STATSTG* st, DWORD flag) noexcept override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (m_node->dead)
            return STG_E_REVERTED;
        // Filled in before the name is copied: if that copy fails, the name is null and the other
        // fields are valid.
        FillStat(*m_node, m_node->name, m_mode, *st);
        return CopyStatName(m_node->name, flag, st->pwcsName);
    }

    HRESULT Clone(IStream** pp) noexcept override
    {
        if (!pp)
            return STG_E_INVALIDPOINTER;
        *pp = nullptr;
        if (m_node->dead)
            return STG_E_REVERTED;
        // The clone shares the mark, so the element counts as opened once and stays marked until
        // the last of them is gone. It starts at this position and moves independently from there.
        return CreateObjectAs<CStream>(pp, m_parent, m_doc, m_mark, m_mode, m_pos);
    }

protected:
    ~CStream() override = default;

private:
    ComPtr<IStorage> m_parent;  // keeps the tree and the root alive
    std::shared_ptr<Doc> m_doc;
    std::shared_ptr<OpenMark> m_mark;
    NodePtr m_node;
    DWORD m_mode;
    uint64_t m_pos;
};

// ---------------------------------------------------------------------------
class CEnumSTATSTG final : public ComImpl<CEnumSTATSTG, IEnumSTATSTG> {
public:
    // The name is kept apart from st, whose pwcsName stays null here: each caller of Next gets a
    // copy of its own to free.
    struct Item {
        std::u16string name;
        STATSTG st;
    };
    // The list is const and shared by clones. It is the snapshot EnumElements took, so later
    // changes to the storage do not show up in it.
    CEnumSTATSTG(std::shared_ptr<const std::vector<Item>> items, size_t pos) : m_items(std::move(items)), m_pos(pos) {}

    HRESULT Next(ULONG celt, STATSTG* rgelt, ULONG* fetched) noexcept override
    {
        if (fetched)
            *fetched = 0;
        if (!rgelt)
            return STG_E_INVALIDPOINTER;
        // For a single element, S_OK or S_FALSE already tells whether it came; for more, the
        // caller needs the count.
        if (celt > 1 && !fetched)
            return STG_E_INVALIDPARAMETER;
        ULONG n = 0;
        while (n < celt && m_pos < m_items->size()) {
            const Item& it = (*m_items)[m_pos];
            rgelt[n] = it.st;
            if (FAILED(CopyStatName(it.name, STATFLAG_DEFAULT, rgelt[n].pwcsName))) {
                // Undoes this whole call: the names already copied are freed and the position goes
                // back by n, so a repeated call gives the same elements. Entry n needs no freeing,
                // as CopyStatName left its name null.
                for (ULONG k = 0; k < n; ++k) {
                    CoTaskMemFree(rgelt[k].pwcsName);
                    rgelt[k].pwcsName = nullptr;
                }
                m_pos -= n;
                return E_OUTOFMEMORY;
            }
            ++n;
            ++m_pos;
        }
        if (fetched)
            *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    HRESULT Skip(ULONG celt) noexcept override
    {
        // The position never passes the end, so this cannot wrap. With 5 items at position 3,
        // Skip(4) finds 2 left, stops at the end and answers S_FALSE.
        size_t left = m_items->size() - m_pos;
        if (celt > left) {
            m_pos = m_items->size();
            return S_FALSE;
        }
        m_pos += celt;
        return S_OK;
    }
    HRESULT Reset() noexcept override
    {
        m_pos = 0;
        return S_OK;
    }
    HRESULT Clone(IEnumSTATSTG** pp) noexcept override
    {
        if (!pp)
            return STG_E_INVALIDPOINTER;
        *pp = nullptr;
        return CreateObjectAs<CEnumSTATSTG>(pp, m_items, m_pos);
    }

protected:
    ~CEnumSTATSTG() override = default;

private:
    std::shared_ptr<const std::vector<Item>> m_items;
    size_t m_pos;
};

// ---------------------------------------------------------------------------
// A storage. A direct storage works on its element of the tree; a transacted
// one works on a private copy that Commit writes back to the element and
// Revert throws away. The root writes the file on Commit and, when direct,
// on its last release.
class CStorage final : public ComImpl<CStorage, IStorage, IKvStorageSelf> {
public:
    // Root.
    CStorage(std::shared_ptr<Doc> doc, DWORD mode) : m_doc(std::move(doc)), m_mode(mode), m_root(true)
    {
        // A root works on the Doc's own tree node, so whatever reaches m_base is what Save and the
        // image functions write.
        m_base = m_doc->tree;
        m_work = (mode & STGM_TRANSACTED) ? cfb::DeepCopy(*m_base) : m_base;
    }
    // Element of a parent storage.
    CStorage(ComPtr<IStorage> parent, std::shared_ptr<Doc> doc, NodePtr node, DWORD mode)
        : m_parent(std::move(parent)), m_doc(std::move(doc)), m_mode(mode), m_root(false)
    {
        // Marks the element before the node is moved into m_base. From here on no second object
        // can be opened on it.
        m_mark = std::make_unique<OpenMark>(node);
        m_base = std::move(node);
        m_work = (mode & STGM_TRANSACTED) ? cfb::DeepCopy(*m_base) : m_base;
    }

    void FinalRelease() noexcept
    {
        // A release cannot report a result, so a caller that must know whether the file was
        // written has to call Commit first. A transacted root does not save here: what was not
        // committed is lost.
        if (m_root && !Transacted() && Writable(m_mode) && m_doc->dirty && !m_base->dead)
            (void)m_doc->Save(*m_base);
        // The private copy goes with this object. In a direct storage both pointers name the same
        // node, which lives on in the tree.
        if (m_work != m_base)
            m_work->MarkDead();
    }

    CStorage* Self() noexcept override { return this; }
    bool IsRoot() const noexcept { return m_root; }
    // The tree as this storage's own callers see it, uncommitted changes included.
    Node& Work() { return *m_work; }
    std::shared_ptr<Doc>& GetDoc() { return m_doc; }

    HRESULT CreateStream(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStream** ppstm) noexcept override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        NodePtr node;
        HRESULT hr = CreateElement(name, mode, false, node);
        if (FAILED(hr))
            return hr;
        // Done before the stream is handed out, so that its first byte already goes to its place
        // in the file. The list is empty unless StgPlaceStreams was called on the root.
        if (!m_doc->places.empty())
            PlaceStream(*node);
        return OpenStreamObject(node, mode, ppstm);
    }

    // A new stream the root was asked to place in a file is placed there.
    void PlaceStream(Node& stream) noexcept
    {
        try {
            // The path runs from below the root down to the stream: the loop climbs the parents
            // and puts each name in front, leaving out the root's own. A stream b in a storage a
            // gives a, b.
            std::vector<std::u16string> path{stream.name};
            for (const CStorage* s = this; s && !s->m_root; s = s->m_parent ? Ours(s->m_parent.Get()) : nullptr)
                path.insert(path.begin(), s->m_base->name);
            for (const StreamPlace& place : m_doc->places)
                if (place.path.size() == path.size() &&
                    std::equal(path.begin(), path.end(), place.path.begin(),
                               [](const std::u16string& a, const std::u16string& b) {
                                   return cfb::CompareNames(a, b) == 0;
                               })) {
                    // Its room ends where the next place begins: a stream
                    // never writes over another one's bytes.
                    uint64_t room = UINT64_MAX - place.offset;
                    // With places at 512, 4096 and 10000, the one at 4096 gets 5904 bytes, and the
                    // last one is bounded only by the largest offset. Two places at the same
                    // offset leave each other no room.
                    for (const StreamPlace& other : m_doc->places)
                        if (&other != &place && other.offset >= place.offset)
                            room = std::min(room, other.offset - place.offset);
                    stream.data.Place(m_doc->placeFd, place.offset, room);
                    return;
                }
        } catch (const std::bad_alloc&) {
            // The stream is written in memory as any other.
        }
    }

    HRESULT OpenStream(const OLECHAR* name, void* reserved1, DWORD mode, DWORD, IStream** ppstm) noexcept override
    {
        if (!ppstm)
            return STG_E_INVALIDPOINTER;
        *ppstm = nullptr;
        if (reserved1)
            return STG_E_INVALIDPARAMETER;
        NodePtr node;
        HRESULT hr = FindForOpen(name, mode, false, node);
        if (FAILED(hr))
            return hr;
        return OpenStreamObject(node, mode, ppstm);
    }

    HRESULT CreateStorage(const OLECHAR* name, DWORD mode, DWORD, DWORD, IStorage** ppstg) noexcept override
    {
        if (!ppstg)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        NodePtr node;
        HRESULT hr = CreateElement(name, mode, true, node);
        if (FAILED(hr))
            return hr;
        return OpenStorageObject(node, mode, nullptr, ppstg);
    }

    HRESULT OpenStorage(const OLECHAR* name, IStorage* priority, DWORD mode, SNB exclude, DWORD,
                        IStorage** ppstg) noexcept override
    {
        if (!ppstg)
            return STG_E_INVALIDPOINTER;
        *ppstg = nullptr;
        if (priority)
            return STG_E_INVALIDFUNCTION;
        if (exclude && !(mode & STGM_TRANSACTED))
            return STG_E_INVALIDFUNCTION;
        NodePtr node;
        HRESULT hr = FindForOpen(name, mode, true, node);
        if (FAILED(hr))
            return hr;
        return OpenStorageObject(node, mode, exclude, ppstg);
    }

    HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* dest) noexcept override
    {
        if (!dest)
            return STG_E_INVALIDPOINTER;
        if (ciidExclude && !rgiidExclude)
            return STG_E_INVALIDPOINTER;
        if (Dead())
            return STG_E_REVERTED;
        // Other interface ids in the list have no effect.
        bool skipStorages = false, skipStreams = false;
        for (DWORD i = 0; i < ciidExclude; ++i) {
            skipStorages |= rgiidExclude[i] == IID_IStorage;
            skipStreams |= rgiidExclude[i] == IID_IStream;
        }
        // Only storages of this library can be checked this way; for any other Ours gives null and
        // the copy goes ahead.
        if (CStorage* d = Ours(dest); d && Contains(*m_work, &d->Work()))
            return STG_E_ACCESSDENIED;  // a storage cannot be copied into itself
        try {
            // Copied from a snapshot, because dest may lie in the same tree, and its changes must
            // not disturb the walk over these children.
            NodePtr snapshot = cfb::DeepCopy(*m_work);
            return CopyInto(*snapshot, dest, skipStorages, skipStreams, snbExclude, true);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT MoveElementTo(const OLECHAR* name, IStorage* dest, const OLECHAR* newName,
                          DWORD flags) noexcept override
    {
        if (!name || !newName)
            return STG_E_INVALIDNAME;
        if (!dest)
            return STG_E_INVALIDPOINTER;
        if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY)
            return STG_E_INVALIDFLAG;
        if (Dead())
            return STG_E_REVERTED;
        // A copy needs no write access to this storage; a move does, as it ends by deleting the
        // source.
        if (flags == STGMOVE_MOVE && !Writable(m_mode))
            return STG_E_ACCESSDENIED;
        NodePtr node = m_work->Find(name);
        if (!node)
            return STG_E_FILENOTFOUND;
        if (node->openCount)
            return STG_E_ACCESSDENIED;
        if (CStorage* d = Ours(dest); d && Contains(*node, &d->Work()))
            return STG_E_ACCESSDENIED;
        try {
            NodePtr copy = cfb::DeepCopy(*node);
            HRESULT hr;
            // Without STGM_CREATE, so a storage of this library refuses a newName that is already
            // there instead of replacing it.
            DWORD childMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
            if (copy->isStorage) {
                ComPtr<IStorage> target;
                hr = dest->CreateStorage(newName, childMode, 0, 0, &target);
                if (SUCCEEDED(hr))
                    hr = CopyInto(*copy, target.Get(), false, false, nullptr, true);
                if (SUCCEEDED(hr))
                    hr = target->Commit(STGC_DEFAULT);
            } else {
                ComPtr<IStream> target;
                hr = dest->CreateStream(newName, childMode, 0, 0, &target);
                if (SUCCEEDED(hr))
                    hr = WriteBytes(target.Get(), copy->data);
            }
            if (FAILED(hr))
                return hr;
            // The source goes last, once the copy is complete, so an error up to here leaves it in
            // place.
            if (flags == STGMOVE_MOVE)
                return DestroyElement(name);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Commit(DWORD) noexcept override
    {
        if (Dead())
            return STG_E_REVERTED;
        // A storage opened for reading has nothing to commit, and that counts as success.
        if (!Writable(m_mode))
            return S_OK;
        try {
            if (Transacted()) {
                // Writes into the existing node instead of exchanging the pointer, because the
                // parent's list of children, or the Doc's tree for a root, refers to that same
                // node.
                cfb::AssignContent(*m_base, *m_work);
                m_doc->dirty = true;
            }
            // A storage below the root gets no further than its parent's working tree. Its changes
            // reach the file once each transacted storage above has committed and the root saves.
            if (m_root)
                return m_doc->Save(*m_base);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT Revert() noexcept override
    {
        if (Dead())
            return STG_E_REVERTED;
        // A direct storage has no earlier state to go back to; it answers success and undoes
        // nothing.
        if (!Transacted())
            return S_OK;
        try {
            // Elements opened from the discarded copy are marked first, so that their objects
            // answer STG_E_REVERTED instead of writing into nodes that have left the tree. The
            // copy's own node stays alive, and this storage remains usable.
            for (auto& c : m_work->children)
                c->MarkDead();
            cfb::AssignContent(*m_work, *m_base);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG** ppenum) noexcept override
    {
        if (!ppenum)
            return STG_E_INVALIDPOINTER;
        *ppenum = nullptr;
        if (Dead())
            return STG_E_REVERTED;
        try {
            auto items = std::make_shared<std::vector<CEnumSTATSTG::Item>>();
            // A copy of the list is sorted, so the order of the children in the tree does not
            // change.
            std::vector<NodePtr> kids = m_work->children;
            std::sort(kids.begin(), kids.end(),
                      [](const NodePtr& a, const NodePtr& b) { return cfb::CompareNames(a->name, b->name) < 0; });
            items->reserve(kids.size());
            for (const auto& c : kids) {
                CEnumSTATSTG::Item it{c->name, {}};
                // The name in st stays null; Next makes a copy of the item's name for each caller.
                FillStat(*c, c->name, 0, it.st);
                items->push_back(std::move(it));
            }
            return CreateObjectAs<CEnumSTATSTG>(
                ppenum, std::shared_ptr<const std::vector<CEnumSTATSTG::Item>>(std::move(items)), size_t(0));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT DestroyElement(const OLECHAR* name) noexcept override
    {
        if (!name)
            return STG_E_INVALIDNAME;
        if (Dead())
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        auto& ch = m_work->children;
        auto it = std::find_if(ch.begin(), ch.end(),
                               [&](const NodePtr& c) { return cfb::CompareNames(c->name, name) == 0; });
        if (it == ch.end())
            return STG_E_FILENOTFOUND;
        // An element in use stays: its objects would otherwise be left on a dead node.
        if ((*it)->openCount)
            return STG_E_ACCESSDENIED;
        (*it)->MarkDead();
        // Comes after the mark above, because erase drops the list's reference and ends the
        // iterator.
        ch.erase(it);
        Touch();
        return S_OK;
    }

    HRESULT RenameElement(const OLECHAR* oldName, const OLECHAR* newName) noexcept override
    {
        if (!oldName || !newName)
            return STG_E_INVALIDNAME;
        if (Dead())
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        std::u16string_view nn(newName);
        if (!cfb::IsValidName(nn))
            return STG_E_INVALIDNAME;
        NodePtr node = m_work->Find(oldName);
        if (!node)
            return STG_E_FILENOTFOUND;
        NodePtr other = m_work->Find(nn);
        // Finding the element itself is no conflict, so a new name that compares equal to the old
        // one but is spelt differently passes.
        if (other && other != node)
            return STG_E_FILEALREADYEXISTS;
        if (node->openCount)
            return STG_E_ACCESSDENIED;
        try {
            // The new string is built before it is assigned, so running out of memory leaves the
            // old name in place.
            node->name = std::u16string(nn);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        Touch();
        return S_OK;
    }

    HRESULT SetElementTimes(const OLECHAR* name, const FILETIME* pctime, const FILETIME*,
                            const FILETIME* pmtime) noexcept override
    {
        if (Dead())
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        // A null name means this storage itself. The access time is accepted but not kept.
        NodePtr node = name ? m_work->Find(name) : m_work;
        if (!node)
            return STG_E_FILENOTFOUND;
        if (pctime)
            node->ctime = *pctime;
        if (pmtime)
            node->mtime = *pmtime;
        // Set directly and not through Touch, which would replace a modification time just given
        // to this storage with the current time.
        m_doc->dirty = true;
        return S_OK;
    }

    HRESULT SetClass(REFCLSID clsid) noexcept override
    {
        if (Dead())
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        m_work->clsid = clsid;
        m_doc->dirty = true;
        return S_OK;
    }

    HRESULT SetStateBits(DWORD bits, DWORD mask) noexcept override
    {
        if (Dead())
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        // Bits outside the mask keep their value: state 1100, bits 0011 and mask 0110 in binary
        // give 1000 | 0010 = 1010.
        m_work->stateBits = (m_work->stateBits & ~mask) | (bits & mask);
        m_doc->dirty = true;
        return S_OK;
    }

    HRESULT Stat(STATSTG* st, DWORD flag) noexcept override
    {
        if (!st)
            return STG_E_INVALIDPOINTER;
        if (Dead())
            return STG_E_REVERTED;
        // Describes the working tree, so a transacted storage reports a class or state that is not
        // committed yet.
        FillStat(*m_work, {}, m_mode, *st);
        if (m_root && m_doc->path.empty() && !(flag & STATFLAG_NONAME))
            return S_OK;  // a storage on a byte array has no name
        // A root answers with the name it was opened by, kept in the Doc, and not with the name of
        // its node.
        return CopyStatName(m_root ? std::u16string_view(m_doc->name) : std::u16string_view(m_work->name), flag,
                            st->pwcsName);
    }

protected:
    ~CStorage() override = default;

private:
    ComPtr<IStorage> m_parent;  // keeps the parent (and so the root) alive
    std::shared_ptr<Doc> m_doc;
    // Null for the root, which is no element of a parent.
    std::unique_ptr<OpenMark> m_mark;
    // The committed content, shared with the parent's tree or the Doc.
    NodePtr m_base;
    // What the methods read and change: the same node as m_base in a direct storage, a deep copy
    // in a transacted one.
    NodePtr m_work;
    DWORD m_mode;
    bool m_root;

    bool Transacted() const { return (m_mode & STGM_TRANSACTED) != 0; }
    // Both have to be asked: when a parent reverts or replaces this element, m_base dies while a
    // transacted copy is still unmarked.
    bool Dead() const { return m_base->dead || m_work->dead; }
    // For changes to the list of children: create, destroy and rename. Writing to a stream sets
    // only the dirty flag and leaves the storage's time alone.
    void Touch()
    {
        m_work->mtime = cfb::Now();
        m_doc->dirty = true;
    }

    // Null for a storage that is not from this library. The reference gained by the query is
    // dropped again, so the result holds only as long as the caller keeps p.
    static CStorage* Ours(IStorage* p)
    {
        IKvStorageSelf* self = nullptr;
        if (FAILED(p->QueryInterface(IKvStorageSelf::iid, reinterpret_cast<void**>(&self))))
            return nullptr;
        CStorage* s = self->Self();
        self->Release();
        return s;
    }

    // Writes a stream's bytes run by run, straight from where they lie in
    // memory; bytes still in a file are read piece by piece.
    static HRESULT WriteBytes(IStream* to, const cfb::Content& data)
    {
        static const uint8_t kZeros[4096] = {};
        constexpr uint64_t kPiece = 64 * 1024;
        // Allocated on first need, as content in memory is written without a buffer.
        std::unique_ptr<uint8_t[]> piece;
        uint64_t done = 0;
        while (done < data.size()) {
            uint64_t run = 0;
            const uint8_t* p = nullptr;
            if (!data.Resident()) {
                if (!piece)
                    piece.reset(new uint8_t[kPiece]);
                // 150000 bytes still in a file go as 65536, 65536 and 18928.
                run = std::min(kPiece, data.size() - done);
                if (!data.Read(done, piece.get(), run))
                    return STG_E_READFAULT;
                p = piece.get();
            } else if (!(p = data.Run(done, 1u << 30, run))) {
                // Run found no stored bytes for this stretch, so zeros are written in its place,
                // at most 4096 at a time: a gap of 10000 goes as 4096, 4096 and 1808.
                p = kZeros;
                run = std::min<uint64_t>(run, sizeof kZeros);
            }
            ULONG put = 0;
            HRESULT hr = to->Write(p, ULONG(run), &put);
            if (FAILED(hr))
                return hr;
            // The target may take less than offered, and the loop goes on from there; if it takes
            // nothing, the loop would never end.
            if (put == 0)
                return STG_E_WRITEFAULT;
            done += put;
        }
        return S_OK;
    }

    // Copies the content of src into dest through dest's interface: streams
    // replace streams of the same name, storages merge into storages.
    static HRESULT CopyInto(const Node& src, IStorage* dest, bool skipStorages, bool skipStreams, SNB exclude,
                            bool setClass)
    {
        if (setClass) {
            // A target that refuses the class id stops the copy, while its answer to the state
            // bits is not looked at.
            HRESULT hr = dest->SetClass(src.clsid);
            if (FAILED(hr))
                return hr;
            (void)dest->SetStateBits(src.stateBits, 0xFFFFFFFF);
        }
        // Exclusive, because storages of this library accept no other sharing for an element.
        const DWORD childMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;
        for (const auto& c : src.children) {
            // The exclusions hold for the top level only: the recursive call below passes none on.
            if (Excluded(exclude, c->name))
                continue;
            HRESULT hr;
            if (c->isStorage) {
                if (skipStorages)
                    continue;
                ComPtr<IStorage> sub;
                // Opening comes first so that existing content is merged with. A stream of that
                // name also answers STG_E_FILENOTFOUND in this library, and the create with
                // STGM_CREATE then replaces it.
                hr = dest->OpenStorage(c->name.c_str(), nullptr, childMode, nullptr, 0, &sub);
                if (hr == STG_E_FILENOTFOUND)
                    hr = dest->CreateStorage(c->name.c_str(), childMode | STGM_CREATE, 0, 0, &sub);
                if (SUCCEEDED(hr))
                    hr = CopyInto(*c, sub.Get(), false, false, nullptr, true);
                if (SUCCEEDED(hr))
                    hr = sub->Commit(STGC_DEFAULT);
            } else {
                if (skipStreams)
                    continue;
                ComPtr<IStream> stm;
                // STGM_CREATE replaces an element of the same name, but a storage of this library
                // refuses while that element is open, and the copy stops there.
                hr = dest->CreateStream(c->name.c_str(), childMode | STGM_CREATE, 0, 0, &stm);
                if (SUCCEEDED(hr))
                    hr = WriteBytes(stm.Get(), c->data);
            }
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // Makes a new, empty element, in the place of an old one if STGM_CREATE allows it. The tree is
    // changed last, so every refusal and a lack of memory leave it as it was.
    HRESULT CreateElement(const OLECHAR* name, DWORD mode, bool storage, NodePtr& out) noexcept
    {
        if (!name)
            return STG_E_INVALIDNAME;
        HRESULT hr = CheckChildMode(mode);
        if (FAILED(hr))
            return hr;
        if (Dead())
            return STG_E_REVERTED;
        if (!Writable(m_mode))
            return STG_E_ACCESSDENIED;
        std::u16string_view nm(name);
        if (!cfb::IsValidName(nm))
            return STG_E_INVALIDNAME;
        try {
            auto& ch = m_work->children;
            auto it = std::find_if(ch.begin(), ch.end(),
                                   [&](const NodePtr& c) { return cfb::CompareNames(c->name, nm) == 0; });
            if (it != ch.end()) {
                if (!(mode & STGM_CREATE))
                    return STG_E_FILEALREADYEXISTS;
                // Even STGM_CREATE does not replace an element that an object is still working on.
                if ((*it)->openCount)
                    return STG_E_ACCESSDENIED;
            }
            auto node = std::make_shared<Node>();
            node->name = std::u16string(nm);
            node->isStorage = storage;
            // A stream gets no times of its own here.
            if (storage)
                node->ctime = node->mtime = cfb::Now();
            // The new node takes over the slot of the old one, whatever kind that was; a storage
            // can be replaced by a stream.
            if (it != ch.end()) {
                (*it)->MarkDead();
                *it = node;
            } else {
                ch.push_back(node);
            }
            Touch();
            out = std::move(node);
            return S_OK;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    // Finds an element and checks that it may be opened. The mark is set later by the object made
    // for it, not here.
    HRESULT FindForOpen(const OLECHAR* name, DWORD mode, bool storage, NodePtr& out) noexcept
    {
        if (!name)
            return STG_E_INVALIDNAME;
        HRESULT hr = CheckChildMode(mode);
        if (FAILED(hr))
            return hr;
        if (mode & STGM_CREATE)
            return STG_E_INVALIDFLAG;
        if (Dead())
            return STG_E_REVERTED;
        NodePtr node = m_work->Find(name);
        // An element of the other kind counts as not found.
        if (!node || node->isStorage != storage)
            return STG_E_FILENOTFOUND;
        // A child cannot be given more access than this storage has; opening for reading from a
        // writable storage is fine.
        if (Writable(mode) && !Writable(m_mode))
            return STG_E_ACCESSDENIED;
        // Also refused when both opens only read. The element is free again once the first object
        // and its clones are gone.
        if (node->openCount)
            return STG_E_ACCESSDENIED;
        out = std::move(node);
        return S_OK;
    }

    HRESULT OpenStreamObject(const NodePtr& node, DWORD mode, IStream** ppstm) noexcept
    {
        try {
            auto mark = std::make_shared<OpenMark>(node);
            // STGM_CREATE has done its work by now and is taken out, so Stat does not report it.
            return CreateObjectAs<CStream>(ppstm, ComPtr<IStorage>(this), m_doc, std::move(mark),
                                           DWORD(mode & ~STGM_CREATE), uint64_t(0));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }

    HRESULT OpenStorageObject(const NodePtr& node, DWORD mode, SNB exclude, IStorage** ppstg) noexcept
    {
        // Made through a CStorage pointer, as the exclusions need its working tree before the
        // storage is handed out.
        CStorage* p = nullptr;
        HRESULT hr = CreateObject(&p, ComPtr<IStorage>(this), m_doc, node, DWORD(mode & ~STGM_CREATE));
        if (FAILED(hr))
            return hr;
        try {
            EmptyExcluded(p->Work(), exclude);
        } catch (const std::bad_alloc&) {
            // The caller has not received the storage, so its reference has to be dropped here.
            p->Release();
            return E_OUTOFMEMORY;
        }
        *ppstg = p;
        return S_OK;
    }
};

HRESULT MakeRoot(std::shared_ptr<Doc> doc, DWORD mode, SNB exclude, IStorage** pp) noexcept
{
    CStorage* p = nullptr;
    // STGM_CREATE is finished and the deletion is the Doc's business, so neither flag stays in the
    // mode that Stat reports.
    HRESULT hr = CreateObject(&p, std::move(doc), DWORD(mode & ~(STGM_CREATE | STGM_DELETEONRELEASE)));
    if (FAILED(hr))
        return hr;
    try {
        EmptyExcluded(p->Work(), exclude);
    } catch (const std::bad_alloc&) {
        p->Release();
        return E_OUTOFMEMORY;
    }
    *pp = p;
    return S_OK;
}

NodePtr NewRootNode()
{
    auto n = std::make_shared<Node>();
    // The name the compound-file format gives to its root entry.
    n->name = u"Root Entry";
    n->isStorage = true;
    n->mtime = cfb::Now();
    return n;
}

// Reads a byte array through its own interface; the buffer grows with the
// bytes actually delivered, whatever size the array reports.
HRESULT ReadLockBytes(ILockBytes* lb, std::vector<uint8_t>& out)
{
    STATSTG st{};
    HRESULT hr = lb->Stat(&st, STATFLAG_NONAME);
    if (FAILED(hr))
        return hr;
    uint64_t size = st.cbSize.QuadPart;
    out.clear();
    // One allocation for the size the bytes claim (within reason: a larger
    // claim grows as the reads succeed), instead of a copy per doubling.
    out.reserve(size_t(std::min<uint64_t>(size, uint64_t(1) << 30)));
    const ULONG chunk = 1u << 20;
    while (out.size() < size) {
        ULONG want = ULONG(std::min<uint64_t>(chunk, size - out.size()));
        size_t at = out.size();
        // Grown for the read and cut back to what came: at 1 MiB, a read that gives 100 bytes
        // leaves 1 MiB and 100 bytes and ends the loop.
        out.resize(at + want);
        ULONG got = 0;
        ULARGE_INTEGER off;
        off.QuadPart = at;
        hr = lb->ReadAt(off, out.data() + at, want, &got);
        if (FAILED(hr))
            return hr;
        // An array that claims to have read more than it was asked for must not lengthen the
        // buffer with bytes it never delivered.
        out.resize(at + std::min(got, want));
        if (got < want)
            break;
    }
    return S_OK;
}

}  // namespace
}  // namespace kv::storage

using namespace kv::storage;
namespace cfb = kv::cfb;

extern "C" {

HRESULT StgCreateDocfile(const OLECHAR* pwcsName, DWORD grfMode, DWORD, IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    // A new file has to be written, so a read-only mode makes no sense here.
    if (!Writable(grfMode))
        return STG_E_INVALIDFLAG;
    if (grfMode & STGM_CONVERT)
        return STG_E_INVALIDFLAG;
    try {
        auto doc = std::make_shared<Doc>();
        doc->tree = NewRootNode();
        bool existed = false;
        if (pwcsName) {
            doc->name = pwcsName;
            doc->path = kv::ToUtf8(pwcsName);
            if (doc->path.empty())
                return STG_E_INVALIDNAME;
            struct stat st{};
            existed = ::stat(doc->path.c_str(), &st) == 0;
            if (existed && !(grfMode & STGM_CREATE))
                return STG_E_FILEALREADYEXISTS;
            if (existed && S_ISDIR(st.st_mode))
                return STG_E_ACCESSDENIED;
            doc->deleteOnRelease = (grfMode & STGM_DELETEONRELEASE) != 0;
        } else {
            const char* dir = getenv("TMPDIR");
            // An empty TMPDIR counts as unset. mkstemp fills in the six X in place and creates the
            // file, so the name is taken at once; the descriptor is not needed, as Save works by
            // path.
            std::string tmpl = std::string(dir && *dir ? dir : "/tmp") + "/kvstg-XXXXXX";
            int fd = mkstemp(tmpl.data());
            if (fd < 0)
                return ErrnoResult(errno, STG_E_WRITEFAULT);
            ::close(fd);
            doc->path = tmpl;
            doc->name = kv::FromUtf8(tmpl);
            // Without a name the file is temporary and goes with the last object on it.
            doc->deleteOnRelease = true;
            existed = false;
        }
        doc->shareKey = ShareKey(doc->path);
        doc->shareMode = grfMode;
        if (!AcquireShare(doc->shareKey, grfMode))
            return STG_E_SHAREVIOLATION;
        doc->shared = true;
        // A new file exists at once; an existing one keeps its old content
        // until the new content is committed.
        if (!existed || !pwcsName) {
            // The tree is still empty, so what is written is an empty but complete compound file.
            hr = doc->Save(*doc->tree);
            if (FAILED(hr)) {
                doc->deleteOnRelease = false;
                return hr;
            }
        } else {
            // Makes a direct root replace the old content on its last release, even if nothing is
            // ever written to it. A transacted root still needs a Commit.
            doc->dirty = true;
        }
        return MakeRoot(std::move(doc), grfMode, nullptr, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT StgOpenStorage(const OLECHAR* pwcsName, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude, DWORD,
                       IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!pwcsName)
        return STG_E_INVALIDNAME;
    if (pstgPriority)
        return STG_E_INVALIDFUNCTION;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    if (grfMode & (STGM_CREATE | STGM_CONVERT))
        return STG_E_INVALIDFLAG;
    // Exclusions empty elements, which is allowed on a transacted copy only.
    if (snbExclude && !(grfMode & STGM_TRANSACTED))
        return STG_E_INVALIDFUNCTION;
    try {
        auto doc = std::make_shared<Doc>();
        doc->name = pwcsName;
        doc->path = kv::ToUtf8(pwcsName);
        if (doc->path.empty())
            return STG_E_INVALIDNAME;
        auto image = std::make_shared<std::vector<uint8_t>>();
        // The whole file is read into memory, so it does not stay open while the storage is in
        // use.
        hr = ReadFile(doc->path, *image);
        if (FAILED(hr))
            return hr;
        // Asked now, so that a file that cannot be written is refused at opening and not at the
        // first save.
        if (Writable(grfMode) && ::access(doc->path.c_str(), W_OK) != 0)
            return ErrnoResult(errno, STG_E_ACCESSDENIED);
        hr = cfb::Read(cfb::MemoryImage(std::move(image)), doc->tree);
        if (FAILED(hr))
            return hr;
        doc->shareKey = ShareKey(doc->path);
        doc->shareMode = grfMode;
        if (!AcquireShare(doc->shareKey, grfMode))
            return STG_E_SHAREVIOLATION;
        doc->shared = true;
        // Set after the refusals above, so that none of them deletes the file.
        doc->deleteOnRelease = (grfMode & STGM_DELETEONRELEASE) != 0;
        return MakeRoot(std::move(doc), grfMode, snbExclude, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT StgIsStorageFile(const OLECHAR* pwcsName) noexcept
{
    if (!pwcsName)
        return STG_E_INVALIDNAME;
    std::string path;
    try {
        path = kv::ToUtf8(pwcsName);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    common::InputFile in(path);
    if (in.Fault().mode)
        return STG_E_ACCESSDENIED;
    // Takes the descriptor over from the reader; it is closed after the loop.
    const int fd = in.Release();
    if (fd < 0)
        return ErrnoResult(in.Fault().error, STG_E_FILENOTFOUND);
    // The header of a compound file is 512 bytes long; a shorter file answers S_FALSE whatever it
    // begins with.
    uint8_t head[512];
    size_t got = 0;
    while (got < sizeof head) {
        ssize_t n = ::read(fd, head + got, sizeof head - got);
        // A signal that interrupts the read is no error, so the read is tried again. Any other
        // error ends the loop like the end of the file, and the answer is then S_FALSE.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    return got == sizeof head && cfb::HasSignature(head, got) ? S_OK : S_FALSE;
}

HRESULT StgIsStorageILockBytes(ILockBytes* plkbyt) noexcept
{
    if (!plkbyt)
        return STG_E_INVALIDPOINTER;
    uint8_t head[512];
    ULONG got = 0;
    ULARGE_INTEGER at;
    at.QuadPart = 0;
    HRESULT hr = plkbyt->ReadAt(at, head, sizeof head, &got);
    if (FAILED(hr))
        return hr;
    // S_FALSE is a success code, so a caller has to compare with S_OK; SUCCEEDED alone does not
    // mean yes.
    return got == sizeof head && cfb::HasSignature(head, got) ? S_OK : S_FALSE;
}

HRESULT StgCreateDocfileOnILockBytes(ILockBytes* plkbyt, DWORD grfMode, DWORD, IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!plkbyt)
        return STG_E_INVALIDPOINTER;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    if (!Writable(grfMode) || (grfMode & STGM_CONVERT))
        return STG_E_INVALIDFLAG;
    try {
        // Without STGM_CREATE only an empty array is accepted; with it, whatever the array holds
        // is replaced.
        if (!(grfMode & STGM_CREATE)) {
            STATSTG st{};
            hr = plkbyt->Stat(&st, STATFLAG_NONAME);
            if (FAILED(hr))
                return hr;
            if (st.cbSize.QuadPart != 0)
                return STG_E_FILEALREADYEXISTS;
        }
        auto doc = std::make_shared<Doc>();
        // The path stays empty, which is what sends Save to the byte array.
        doc->lockBytes = plkbyt;
        doc->tree = NewRootNode();
        // Written at once, also for a transacted root, so the array holds a complete empty
        // compound file before the first commit.
        hr = doc->Save(*doc->tree);
        if (FAILED(hr))
            return hr;
        return MakeRoot(std::move(doc), grfMode, nullptr, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT StgOpenStorageOnILockBytes(ILockBytes* plkbyt, IStorage* pstgPriority, DWORD grfMode, SNB snbExclude,
                                   DWORD, IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!plkbyt)
        return STG_E_INVALIDPOINTER;
    if (pstgPriority)
        return STG_E_INVALIDFUNCTION;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    if (grfMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE))
        return STG_E_INVALIDFLAG;
    if (snbExclude && !(grfMode & STGM_TRANSACTED))
        return STG_E_INVALIDFUNCTION;
    try {
        auto image = std::make_shared<std::vector<uint8_t>>();
        // Read once and whole, so changes that others make to the array afterwards are not seen by
        // this storage.
        hr = ReadLockBytes(plkbyt, *image);
        if (FAILED(hr))
            return hr;
        auto doc = std::make_shared<Doc>();
        doc->lockBytes = plkbyt;
        hr = cfb::Read(cfb::MemoryImage(std::move(image)), doc->tree);
        if (FAILED(hr))
            return hr;
        return MakeRoot(std::move(doc), grfMode, snbExclude, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT ReadClassStg(IStorage* pStg, CLSID* pclsid) noexcept
{
    if (!pclsid)
        return E_INVALIDARG;
    *pclsid = CLSID{};
    if (!pStg)
        return E_INVALIDARG;
    // STATFLAG_NONAME, so that no name is allocated that would have to be freed here.
    STATSTG st{};
    HRESULT hr = pStg->Stat(&st, STATFLAG_NONAME);
    if (SUCCEEDED(hr))
        *pclsid = st.clsid;
    return hr;
}

HRESULT WriteClassStg(IStorage* pStg, REFCLSID rclsid) noexcept
{
    if (!pStg)
        return E_INVALIDARG;
    return pStg->SetClass(rclsid);
}

// Reads the 16 bytes that WriteClassStm wrote and moves the stream's position past them. The
// result is the null class id on every failure.
HRESULT ReadClassStm(IStream* pStm, CLSID* pclsid) noexcept
{
    if (!pclsid)
        return E_INVALIDARG;
    *pclsid = CLSID{};
    if (!pStm)
        return E_INVALIDARG;
    uint8_t buf[16];
    ULONG got = 0;
    HRESULT hr = pStm->Read(buf, sizeof buf, &got);
    if (FAILED(hr))
        return hr;
    // A short read comes back as S_FALSE, which FAILED lets through, so the count has to be
    // tested.
    if (got != sizeof buf)
        return STG_E_READFAULT;
    std::memcpy(pclsid, buf, sizeof buf);
    return S_OK;
}

// Writes the structure as it lies in memory, the layout that ReadClassStm copies back.
HRESULT WriteClassStm(IStream* pStm, REFCLSID rclsid) noexcept
{
    if (!pStm)
        return E_INVALIDARG;
    return pStm->Write(&rclsid, sizeof rclsid, nullptr);
}

}  // extern "C"

// ---------------------------------------------------------------------------
// Compound files as one byte vector in memory.

namespace kv {

bool StgIsStorageImage(const std::vector<uint8_t>& bytes) noexcept
{
    // The size is tested first, as a vector shorter than a header cannot be a compound file.
    return bytes.size() >= 512 && cfb::HasSignature(bytes.data(), bytes.size());
}

HRESULT StgOpenStorageOnImage(std::vector<uint8_t>&& bytes, DWORD grfMode, SNB snbExclude,
                              IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    SharedImage image;
    try {
        // The vector is moved, not copied. From here on the caller's content is gone, even if the
        // mode is refused afterwards.
        image = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return StgOpenStorageOnImage(std::move(image), grfMode, snbExclude, ppstgOpen);
}

namespace {

// The mode a read-only root on an image may be opened in: S_OK or the answer.
HRESULT CheckImageMode(DWORD grfMode, SNB snbExclude) noexcept
{
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    // An image has nothing behind it to write back to, create or delete, so any of these flags is
    // refused, in transacted mode too.
    if (Writable(grfMode) || (grfMode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)))
        return STG_E_INVALIDFLAG;
    if (snbExclude && !(grfMode & STGM_TRANSACTED))
        return STG_E_INVALIDFUNCTION;
    return S_OK;
}

// A read-only root on an image whose mode is checked; throws std::bad_alloc.
HRESULT OpenImageRoot(cfb::ImagePtr image, DWORD grfMode, SNB snbExclude, IStorage** ppstgOpen)
{
    auto doc = std::make_shared<Doc>();
    // Without this, Save would turn to the byte array, and there is none.
    doc->inMemory = true;
    const HRESULT hr = cfb::Read(std::move(image), doc->tree);
    if (FAILED(hr))
        return hr;
    return MakeRoot(std::move(doc), grfMode, snbExclude, ppstgOpen);
}

}  // namespace

HRESULT StgOpenStorageOnImage(SharedImage image, DWORD grfMode, SNB snbExclude, IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (!image)
        return E_INVALIDARG;
    const HRESULT hr = CheckImageMode(grfMode, snbExclude);
    if (FAILED(hr))
        return hr;
    try {
        return OpenImageRoot(cfb::MemoryImage(std::move(image)), grfMode, snbExclude, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT StgOpenStorageOnFile(int fd, DWORD grfMode, SNB snbExclude, IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    if (fd < 0)
        return E_INVALIDARG;
    HRESULT hr = CheckImageMode(grfMode, snbExclude);
    if (FAILED(hr))
        return hr;
    // A duplicate of its own, so the storage does not depend on how long the caller keeps fd open.
    // It is also closed in a program started with exec.
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (own < 0)
        return ErrnoResult(errno, STG_E_READFAULT);
    try {
        // FileImage owns the duplicate from here on and closes it when it fails or throws, so no
        // path below may close it again. It gives null for anything but a regular file.
        cfb::ImagePtr image = cfb::FileImage(own);
        if (!image)
            return STG_E_ACCESSDENIED;
        return OpenImageRoot(std::move(image), grfMode, snbExclude, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT StgCreateDocfileInMemory(DWORD grfMode, IStorage** ppstgOpen) noexcept
{
    if (!ppstgOpen)
        return STG_E_INVALIDPOINTER;
    *ppstgOpen = nullptr;
    HRESULT hr = CheckRootMode(grfMode);
    if (FAILED(hr))
        return hr;
    if (!Writable(grfMode) || (grfMode & (STGM_CONVERT | STGM_DELETEONRELEASE)))
        return STG_E_INVALIDFLAG;
    try {
        auto doc = std::make_shared<Doc>();
        doc->inMemory = true;
        // Allows StgPlaceStreams on this root; roots opened on a file, a byte array or an image do
        // not have it.
        doc->built = true;
        doc->tree = NewRootNode();
        return MakeRoot(std::move(doc), grfMode, nullptr, ppstgOpen);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

namespace {

// The committed tree of a root storage of this library, or the error to answer.
HRESULT CommittedTree(IStorage* root, NodePtr& tree) noexcept
{
    if (!root)
        return E_INVALIDARG;
    IKvStorageSelf* self = nullptr;
    if (FAILED(root->QueryInterface(IKvStorageSelf::iid, reinterpret_cast<void**>(&self))) || !self)
        return E_INVALIDARG;
    // A borrowed pointer: it stays valid after the release below, because the caller holds root.
    CStorage* s = self->Self();
    self->Release();
    if (!s->IsRoot())
        return E_INVALIDARG;
    // The Doc's tree and not the working one, so a transacted root's uncommitted changes are left
    // out. For a direct root the two are the same.
    tree = s->GetDoc()->tree;
    if (!tree || tree->dead)
        return STG_E_REVERTED;
    return S_OK;
}

}  // namespace

// All or nothing, with no short reads: a run of 100 bytes read at 90 for 20 is refused, as only 10
// are left. Comparing with the rest keeps the test from wrapping.
bool ReadRun(const ImageRun& run, uint64_t at, uint8_t* out, size_t n) noexcept
{
    if (at > run.size || n > run.size - at)
        return false;
    if (run.data) {
        if (n)
            std::memcpy(out, run.data + at, n);
        return true;
    }
    // Without a data pointer the bytes lie in the run's file, and at counts from the run's own
    // offset there.
    int error = 0;
    return common::ReadFullyAt(run.fd, run.offset + at, out, n, error);
}

// Adds up the sizes first, so the result is allocated once. It throws when memory runs out or a
// run in a file cannot be read, and the part joined so far is then dropped.
std::vector<uint8_t> JoinRuns(const std::vector<ImageRun>& runs)
{
    size_t total = 0;
    for (const ImageRun& run : runs)
        total += run.size;
    std::vector<uint8_t> bytes;
    bytes.reserve(total);
    for (const ImageRun& run : runs) {
        if (run.data) {
            bytes.insert(bytes.end(), run.data, run.data + run.size);
            continue;
        }
        const size_t at = bytes.size();
        // Room is made first, so that the file is read straight into the result.
        bytes.resize(at + run.size);
        if (!ReadRun(run, 0, bytes.data() + at, run.size))
            throw std::runtime_error("a run's file cannot be read");
    }
    return bytes;
}

namespace {

// The path serves as a stack: each child's name is pushed, used and popped again, and a listed
// stream gets a copy. The root's name is not in it, which is the form PlaceStream compares with.
void ListPlaces(const Node& storage, std::vector<std::u16string>& path, uint64_t least,
                std::vector<StreamPlace>& out)
{
    for (const auto& child : storage.children) {
        path.push_back(child->name);
        // A stream is listed when it has at least the asked size and a known place, either in the
        // image it was read from or where it was laid; 0 in laidAt stands for no place.
        uint64_t offset = 0;
        if (child->isStorage)
            ListPlaces(*child, path, least, out);
        else if (child->data.size() >= least && (child->data.ImageOffset(offset) || (offset = child->laidAt) != 0))
            out.push_back({path, offset});
        path.pop_back();
    }
}

}  // namespace

HRESULT StgListStreamPlaces(IStorage* root, uint64_t least, std::vector<StreamPlace>& out) noexcept
{
    out.clear();
    NodePtr tree;
    const HRESULT hr = CommittedTree(root, tree);
    if (FAILED(hr))
        return hr;
    try {
        std::vector<std::u16string> path;
        ListPlaces(*tree, path, least, out);
        return S_OK;
    } catch (const std::bad_alloc&) {
        // Clears a list that was only partly filled, so that an error always comes with an empty
        // one.
        out.clear();
        return E_OUTOFMEMORY;
    }
}

// Has to come before the streams are created: PlaceStream looks at the list at that moment, so
// streams already there stay in memory. A second call replaces the list.
HRESULT StgPlaceStreams(IStorage* root, int fd, std::vector<StreamPlace> places) noexcept
{
    IKvStorageSelf* self = nullptr;
    if (!root || fd < 0 || FAILED(root->QueryInterface(IKvStorageSelf::iid, reinterpret_cast<void**>(&self))) ||
        !self)
        return E_INVALIDARG;
    CStorage* s = self->Self();
    self->Release();
    // Only a root made by StgCreateDocfileInMemory is accepted.
    if (!s->IsRoot() || !s->GetDoc()->built)
        return E_INVALIDARG;
    s->GetDoc()->placeFd = fd;
    s->GetDoc()->places = std::move(places);
    return S_OK;
}

// Gives the committed content as one vector. A transacted root has to be committed first, or its
// latest changes are missing.
HRESULT StgWriteImage(IStorage* root, std::vector<uint8_t>& out) noexcept
{
    NodePtr tree;
    const HRESULT hr = CommittedTree(root, tree);
    return FAILED(hr) ? hr : cfb::Write(*tree, out);
}

// The same content as from StgWriteImage, but handed out as runs, which ReadRun reads in part and
// JoinRuns puts together.
HRESULT StgWriteImageRuns(IStorage* root, std::vector<uint8_t>& head, std::vector<ImageRun>& runs) noexcept
{
    NodePtr tree;
    const HRESULT hr = CommittedTree(root, tree);
    return FAILED(hr) ? hr : cfb::Write(*tree, head, runs);
}

}  // namespace kv
