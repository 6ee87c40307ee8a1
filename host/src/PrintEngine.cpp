/*
 * Keeps one page set-up in m_setup and prints or previews the pages a view draws through its site.
 * The setters, the set-up dialog and LoadSettings each check a candidate copy and hand it to
 * Change, which stores it and marks the undo slot modified, so a refused value leaves everything
 * as it was. LoadUndo alone writes m_setup directly. Print and PrintPreview need a site and drive
 * a PrintJob in a fixed order: Prepare, DrawPage page by page, End.
 */
#include "PrintEngine.h"

#include "PrintJob.h"
#include "PrintPreview.h"

#include "common/ByteIO.h"
#include "common/Guarded.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvstorage/storage.h>
#include <kvwin/commdlg.h>

#include <algorithm>
#include <utility>

namespace kvhost {

namespace {

// The output file a print dialog's DEVNAMES names.
std::u16string OutputOf(HGLOBAL devNames)
{
    const auto* base = static_cast<const char16_t*>(GlobalLock(devNames));
    if (!base)
        return {};
    const size_t chars = GlobalSize(devNames) / sizeof(char16_t);
    const auto* names = reinterpret_cast<const DEVNAMES*>(base);
    std::u16string output;
    // wOutputOffset counts characters from the start of the block, not bytes. The search for the
    // terminator stops at the end of the block, so a name without one is cut there.
    if (names->wOutputOffset < chars) {
        const char16_t* p = base + names->wOutputOffset;
        output.assign(p, std::find(p, base + chars, u'\0'));
    }
    GlobalUnlock(devNames);
    return output;
}

// Deletes the preview's pictures whatever happens.
struct PreviewPages {
    std::vector<HENHMETAFILE> pages;
    ~PreviewPages()
    {
        for (HENHMETAFILE page : pages)
            DeleteEnhMetaFile(page);
    }
};

}  // namespace

HRESULT CPrintEngine::Init(int mode) noexcept
{
    m_mode = mode;
    return S_OK;
}

HRESULT CPrintEngine::SetSite(IPrintSupportSite* site) noexcept
{
    m_site = site;
    return S_OK;
}

// S_FALSE also passes SUCCEEDED, so a caller has to compare with S_OK.
HRESULT CPrintEngine::CanPrint() noexcept { return m_site ? S_OK : S_FALSE; }

HRESULT CPrintEngine::GetPaperSize(int size[2]) noexcept
{
    if (!size)
        return E_POINTER;
    size[0] = m_setup.width;
    size[1] = m_setup.height;
    return S_OK;
}

// Setting the values already in force does nothing, so it causes no new undo record. Callers pass
// only checked set-ups; m_setup is therefore valid at all times.
void CPrintEngine::Change(const kvhost::PageSetup& setup) noexcept
{
    if (setup == m_setup)
        return;
    m_setup = setup;
    m_undo.modified = true;
}

HRESULT CPrintEngine::SetPaperSize(const int size[2]) noexcept
{
    if (!size)
        return E_POINTER;
    kvhost::PageSetup next = m_setup;
    next.width = size[0];
    next.height = size[1];
    // The present margins count too: with the default 2000 on each side, a width of 4000 is
    // refused, since 2000 + 2000 leaves no room.
    if (!next.Valid())
        return E_INVALIDARG;
    Change(next);
    return S_OK;
}

HRESULT CPrintEngine::SetOrientation(int landscape) noexcept
{
    if (landscape != 0 && landscape != 1)
        return E_INVALIDARG;
    kvhost::PageSetup next = m_setup;
    // Swaps only when the paper lies the other way: 21000 by 29700 with landscape 1 becomes 29700
    // by 21000, and a second call changes nothing. Square paper is accepted for both values and
    // stays as it is.
    if ((next.width > next.height) != (landscape == 1))
        std::swap(next.width, next.height);
    if (!next.Valid())
        return E_INVALIDARG;
    Change(next);
    return S_OK;
}

HRESULT CPrintEngine::GetUserMargins(RECT* margins) noexcept { return common::Out(margins, m_setup.margins); }

HRESULT CPrintEngine::SetUserMargins(const RECT* margins) noexcept
{
    if (!margins)
        return E_POINTER;
    kvhost::PageSetup next = m_setup;
    next.margins = *margins;
    if (!next.Valid())
        return E_INVALIDARG;
    Change(next);
    return S_OK;
}

HRESULT CPrintEngine::GetPrintScale(double* horizontal, double* vertical) noexcept
{
    if (!horizontal || !vertical)
        return E_POINTER;
    *horizontal = m_setup.scaleX;
    *vertical = m_setup.scaleY;
    return S_OK;
}

HRESULT CPrintEngine::SetPrintScale(double horizontal, double vertical) noexcept
{
    // Checking the two scales is enough, because the paper and margins are copied from a set-up
    // that is already valid.
    if (!kvhost::PageSetup::ValidScale(horizontal) || !kvhost::PageSetup::ValidScale(vertical))
        return E_INVALIDARG;
    kvhost::PageSetup next = m_setup;
    next.scaleX = horizontal;
    next.scaleY = vertical;
    Change(next);
    return S_OK;
}

HRESULT CPrintEngine::PageSetup(HWND owner) noexcept
{
    PAGESETUPDLGW psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = owner;
    // The dialog works in hundredths of a millimetre, the unit of m_setup, so sizes and margins
    // pass both ways without conversion. PSD_MARGINS makes it start from the margins given here.
    psd.Flags = PSD_MARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
    psd.ptPaperSize = POINT{m_setup.width, m_setup.height};
    psd.rtMargin = m_setup.margins;
    // The dialog returns zero both for a cancel and for an error; only an error leaves a non-zero
    // extended code.
    if (!PageSetupDlgW(&psd))
        return CommDlgExtendedError() ? E_FAIL : S_FALSE;
    kvhost::PageSetup next = m_setup;
    next.width = psd.ptPaperSize.x;
    next.height = psd.ptPaperSize.y;
    next.margins = psd.rtMargin;
    if (!next.Valid())
        return E_FAIL;
    Change(next);
    return S_OK;
}

HRESULT CPrintEngine::Print(HWND owner, BOOL selectionOnly) noexcept
{
    if (!m_site)
        return E_UNEXPECTED;
    // The engine stays for the job (the job holds the site) even when the
    // view lets its last reference go from inside a call-back.
    kv::ComPtr<CPrintEngine> self(this);
    // PrintToFile builds strings and may throw, while this method is noexcept, so the call goes
    // through Guarded.
    return common::Guarded([&] { return PrintToFile(owner, selectionOnly); });
}

HRESULT CPrintEngine::PrintToFile(HWND owner, BOOL selectionOnly)
{
    PRINTDLGW pd{};
    pd.lStructSize = sizeof pd;
    pd.hwndOwner = owner;
    // The dialog offers no choice of a selection, because selectionOnly has already settled it.
    pd.Flags = PD_NOSELECTION;
    pd.nMinPage = 1;
    pd.nMaxPage = kMaxPrintPages;
    pd.nFromPage = 1;
    pd.nToPage = kMaxPrintPages;
    pd.nCopies = 1;
    if (!PrintDlgW(&pd))
        return CommDlgExtendedError() ? E_FAIL : S_FALSE;
    // Copied out of the block before the block is freed on the next line.
    const std::u16string output = OutputOf(pd.hDevNames);
    GlobalFree(pd.hDevNames);
    if (output.empty())
        return E_FAIL;
    // The dialog counts pages from 1, the job from 0. Without a page range chosen, the whole span
    // is taken.
    int first = 0, last = kMaxPrintPages - 1;
    if (pd.Flags & PD_PAGENUMS) {
        first = pd.nFromPage - 1;
        last = pd.nToPage - 1;
    }

    PaperDC dc(kv::ToUtf8(output), m_setup);
    if (!dc.Get())
        return E_FAIL;
    PrintJob job(m_site, dc.Get());
    KV_TRY(job.Prepare(selectionOnly));
    // The page count is known only after Prepare, so the range is cut here. Pages 3 to 5 of a
    // four-page job give first 2 and last min(4, 3) = 3, which prints pages 3 and 4. A job with no
    // pages gives last -1 and ends as S_FALSE.
    last = std::min(last, job.PageCount() - 1);
    if (first > last)
        return FAILED(job.End()) ? E_FAIL : S_FALSE;

    DOCINFOW doc{};
    doc.cbSize = sizeof doc;
    doc.lpszDocName = job.DocName().c_str();
    if (StartDocW(dc.Get(), &doc) <= 0)
        return STG_E_CANTSAVE;
    for (int page = first; page <= last; ++page) {
        SetPaperMapping(dc.Get());
        // A page that could not be started is not drawn, and one whose drawing failed is not
        // ended; both end in AbortDoc, which gives up the whole document.
        HRESULT hr = StartPage(dc.Get()) > 0 ? job.DrawPage(dc.Get(), page) : E_FAIL;
        if (SUCCEEDED(hr) && EndPage(dc.Get()) <= 0)
            hr = E_FAIL;
        if (FAILED(hr)) {
            AbortDoc(dc.Get());
            return hr;
        }
    }
    // The document is complete only once EndDoc succeeds; if it fails, the output file is deleted
    // rather than left behind incomplete.
    if (EndDoc(dc.Get()) <= 0) {
        std::remove(kv::ToUtf8(output).c_str());
        return STG_E_WRITEFAULT;
    }
    return job.End();
}

HRESULT CPrintEngine::PrintPreview(HWND owner, int mode) noexcept
{
    if (!m_site)
        return E_UNEXPECTED;
    kv::ComPtr<CPrintEngine> self(this);
    return common::Guarded([&] { return ShowPreview(owner, mode != 0); });
}

HRESULT CPrintEngine::ShowPreview(HWND owner, BOOL selectionOnly)
{
    PaperDC reference(std::string(), m_setup);
    if (!reference.Get())
        return E_FAIL;
    PrintJob job(m_site, reference.Get());
    KV_TRY(job.Prepare(selectionOnly));
    PreviewPages pictures;
    // CreateEnhMetaFileW takes its frame in hundredths of a millimetre, so the paper size is used
    // as it stands.
    const RECT frame{0, 0, m_setup.width, m_setup.height};
    for (int page = 0; page < job.PageCount(); ++page) {
        HDC meta = CreateEnhMetaFileW(reference.Get(), nullptr, &frame, nullptr);
        if (!meta)
            return E_OUTOFMEMORY;
        SetPaperMapping(meta);
        const HRESULT hr = job.DrawPage(meta, page);
        // Closed even when drawing failed, since closing ends the metafile's device context and
        // yields the handle. The picture is stored before hr is tested so that PreviewPages
        // deletes it on the way out.
        HENHMETAFILE picture = CloseEnhMetaFile(meta);
        if (picture)
            pictures.pages.push_back(picture);
        if (FAILED(hr))
            return hr;
        if (!picture)
            return E_OUTOFMEMORY;
    }
    // This job ends before the dialog opens; printing from the preview starts another PrintJob on
    // the same site.
    KV_TRY(job.End());

    // Declared after pictures, so it is destroyed before the metafiles it shows are deleted.
    CPrintPreview preview(job.DocName(), m_setup, pictures.pages);
    const INT_PTR answer = preview.DoModal(owner);
    if (answer == -1)
        return E_FAIL;
    // Printing starts afresh with its own dialog and page range; the recorded pictures are not
    // reused.
    if (answer == kPrintFromPreview)
        return PrintToFile(owner, selectionOnly);
    return S_OK;
}

HRESULT CPrintEngine::LoadSettings(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    common::ByteReader in(stream);
    // Goes through Change, so loading settings that differ from the present ones marks the engine
    // modified for undo.
    kvhost::PageSetup read = m_setup;
    KV_TRY(read.Read(in));
    Change(read);
    return S_OK;
}

HRESULT CPrintEngine::SaveSettings(IStream* stream) noexcept
{
    if (!stream)
        return E_POINTER;
    return common::Guarded([&] {
        common::ByteWriter out(stream);
        m_setup.Write(out);
        return out.Status();
    });
}

HRESULT CPrintEngine::GetClassID(GUID* clsid) noexcept { return common::Out(clsid, CLSID_PrintEngine); }

HRESULT CPrintEngine::GetUndoID(IUndoBuffer* buffer, int* id) noexcept { return m_undo.GetID(buffer, id); }

HRESULT CPrintEngine::SetUndoID(int id) noexcept { return m_undo.SetID(id); }

HRESULT CPrintEngine::SaveUndo(IUndoBuffer* buffer, int flags) noexcept
{
    return m_undo.Save(buffer, flags, [&](IUndoBuffer* record) {
        common::ByteWriter out(record);
        m_setup.Write(out);
        return out.Status();
    });
}

HRESULT CPrintEngine::LoadUndo(IUndoStorage* storage, int flags) noexcept
{
    // Bypasses Change and clears the flag, because the set-up now equals the record it came from.
    // Read writes m_setup only on success, so a bad record leaves both the set-up and the flag
    // alone.
    return m_undo.Load(storage, flags, [&](IUndoBuffer* record) {
        common::ByteReader in(record);
        KV_TRY(m_setup.Read(in));
        m_undo.modified = false;
        return S_OK;
    });
}

}  // namespace kvhost
