// The page set-up and print dialogs of the PDF printer, answered by the
// scriptable user (kvwin/commdlg.h, kvwin/user.h).
#include "state.h"

#include <kvstorage/storage.h>
#include <kvwin/commdlg.h>
#include <kvwin/user.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>

namespace {

// Answers the page set-up and print dialogs from queues filled in advance, without showing a
// window. QueuePageSetupAnswer and QueuePrintAnswer append answers; PageSetupDlgW and PrintDlgW
// take them from the front, skip those a dialog could not accept, and write the first valid one
// into the caller's structure. An empty queue or a queued empty answer counts as cancelling. The
// queues are shared by the whole process and have no locking of their own; ResetPrintDialogs
// empties them.
struct PrintDialogScript {
    std::deque<std::optional<kv::win::PageSetupAnswer>> pageSetups;
    std::deque<std::optional<kv::win::PrintAnswer>> prints;
};

// The queued answers of this process's user, one per process as the rest of
// the scriptable user.
PrintDialogScript& PrintUser()
{
    // Never deleted, so the queues stay usable even while other static objects are being destroyed
    // at exit.
    static auto* u = new PrintDialogScript();
    return *u;
}

// An empty queue and a queued nullopt look the same to the caller. The answer is moved out before
// pop_front, which destroys the element.
template <class T>
std::optional<T> NextAnswer(std::deque<std::optional<T>>& q)
{
    if (q.empty())
        return std::nullopt;
    auto a = std::move(q.front());
    q.pop_front();
    return a;
}

constexpr LONG kA4Width = 21000, kA4Height = 29700;  // 0.01 mm
constexpr LONG kInchMargin = 2540;

// Between the caller's unit and 0.01 mm.
LONG ToHimetric(LONG v, bool inches) { return inches ? LONG((int64_t(v) * 254 + 50) / 100) : v; }
LONG FromHimetric(LONG v, bool inches) { return inches ? LONG((int64_t(v) * 100 + 127) / 254) : v; }

// True when no margin is negative and some paper remains between them. On a width of 21000,
// margins of 10500 and 10500 fail because nothing would be left.
bool LeavesPrintableArea(SIZE paper, const RECT& m)
{
    return m.left >= 0 && m.top >= 0 && m.right >= 0 && m.bottom >= 0 &&
           int64_t(m.left) + m.right < paper.cx && int64_t(m.top) + m.bottom < paper.cy;
}

// A new DEVNAMES block naming the PDF printer and the output file.
HGLOBAL NewDevNames(const std::u16string& output)
{
    const std::u16string driver = KV_PDF_PRINTER_DRIVER, device = KV_PDF_PRINTER_NAME;
    constexpr size_t header = sizeof(DEVNAMES) / sizeof(char16_t);
    const size_t chars = header + driver.size() + 1 + device.size() + 1 + output.size() + 1;
    // The offsets are stored as WORDs counted in characters, so a longer block could not be
    // addressed.
    if (chars > 0xFFFF)
        return nullptr;
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, chars * sizeof(char16_t));
    auto* p = static_cast<char16_t*>(GlobalLock(h));
    if (!p) {
        GlobalFree(h);
        return nullptr;
    }
    DEVNAMES names{};
    size_t at = header;
    // Copies a string with its terminator and returns where it starts. The first begins right
    // after the header, the next one character past the previous terminator.
    auto put = [&](const std::u16string& s) {
        std::memcpy(p + at, s.c_str(), (s.size() + 1) * sizeof(char16_t));
        const WORD offset = WORD(at);
        at += s.size() + 1;
        return offset;
    };
    names.wDriverOffset = put(driver);
    names.wDeviceOffset = put(device);
    names.wOutputOffset = put(output);
    names.wDefault = DN_DEFAULTPRN;
    // The header goes in last, since its offsets are known only after the strings are placed.
    std::memcpy(p, &names, sizeof names);
    GlobalUnlock(h);
    return h;
}

}  // namespace

namespace kvw {

void ResetPrintDialogs() { PrintUser() = PrintDialogScript(); }

}  // namespace kvw

extern "C" {

BOOL PageSetupDlgW(LPPAGESETUPDLGW psd) noexcept
{
    if (!psd || psd->lStructSize < sizeof(PAGESETUPDLGW)) {
        kvw::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    // Clears the error first, so that FALSE with error 0 means the user cancelled.
    kvw::SetCommDlgError(0);
    try {
        const bool inches = (psd->Flags & PSD_INTHOUSANDTHSOFINCHES) != 0;
        SIZE paper{ToHimetric(psd->ptPaperSize.x, inches), ToHimetric(psd->ptPaperSize.y, inches)};
        // A missing or negative size falls back to A4 portrait.
        if (paper.cx <= 0 || paper.cy <= 0)
            paper = SIZE{kA4Width, kA4Height};
        RECT margins{kInchMargin, kInchMargin, kInchMargin, kInchMargin};
        if (psd->Flags & PSD_MARGINS)
            margins = RECT{ToHimetric(psd->rtMargin.left, inches), ToHimetric(psd->rtMargin.top, inches),
                           ToHimetric(psd->rtMargin.right, inches), ToHimetric(psd->rtMargin.bottom, inches)};
        // A rejected answer is dropped and the next one tried, like a dialog that stays open after
        // bad input. Each pass takes one answer, so the loop ends at the latest when the queue is
        // empty.
        for (;;) {
            auto answer = NextAnswer(PrintUser().pageSetups);
            if (!answer)
                return FALSE;
            SIZE chosen = paper;
            if (answer->paper)
                chosen = *answer->paper;
            // Without an explicit orientation the caller's paper decides, not the chosen one: if
            // the caller had 29700 x 21000, an answer of 21000 x 29700 comes back as 29700 x
            // 21000.
            const bool landscape = answer->landscape.value_or(paper.cx > paper.cy);
            const LONG shortSide = std::min(chosen.cx, chosen.cy), longSide = std::max(chosen.cx, chosen.cy);
            chosen = landscape ? SIZE{longSide, shortSide} : SIZE{shortSide, longSide};
            const RECT m = answer->margins.value_or(margins);
            if (shortSide <= 0 || !LeavesPrintableArea(chosen, m))
                continue;
            psd->ptPaperSize = POINT{FromHimetric(chosen.cx, inches), FromHimetric(chosen.cy, inches)};
            psd->rtMargin = RECT{FromHimetric(m.left, inches), FromHimetric(m.top, inches),
                                 FromHimetric(m.right, inches), FromHimetric(m.bottom, inches)};
            // Tells the caller which unit the results are in, even if neither unit flag was set on
            // entry.
            psd->Flags = (psd->Flags & ~DWORD(PSD_INHUNDREDTHSOFMILLIMETERS)) |
                         (inches ? 0 : DWORD(PSD_INHUNDREDTHSOFMILLIMETERS));
            return TRUE;
        }
    } catch (...) {
        return FALSE;
    }
}

BOOL PrintDlgW(LPPRINTDLGW pd) noexcept
{
    if (!pd || pd->lStructSize < sizeof(PRINTDLGW)) {
        kvw::SetCommDlgError(CDERR_STRUCTSIZE);
        return FALSE;
    }
    kvw::SetCommDlgError(0);
    try {
        for (;;) {
            auto answer = NextAnswer(PrintUser().prints);
            if (!answer)
                return FALSE;
            if (answer->output.empty())
                continue;
            // Both page numbers 0 mean the whole document.
            const bool range = answer->fromPage != 0 || answer->toPage != 0;
            // With pages 1 to 5 allowed, 3 to 6 is rejected, and so is 2 to 0, where only the
            // first page was given. The lower limit is at least 1 even if nMinPage is 0.
            if (range && ((pd->Flags & PD_NOPAGENUMS) || answer->fromPage < std::max<WORD>(pd->nMinPage, 1) ||
                          answer->toPage < answer->fromPage || answer->toPage > pd->nMaxPage))
                continue;
            // Created before the old block is freed, so a failure leaves the caller's handle
            // valid.
            HGLOBAL names = NewDevNames(answer->output);
            if (!names) {
                kvw::SetCommDlgError(PDERR_INITFAILURE);
                return FALSE;
            }
            if (pd->hDevNames)
                GlobalFree(pd->hDevNames);
            pd->hDevNames = names;
            pd->hDC = nullptr;
            // Cleared first, so a range or selection flag set by the caller does not survive an
            // answer that prints everything.
            pd->Flags &= ~DWORD(PD_PAGENUMS | PD_SELECTION);
            pd->Flags |= PD_PRINTTOFILE;
            if (range) {
                pd->Flags |= PD_PAGENUMS;
                pd->nFromPage = answer->fromPage;
                pd->nToPage = answer->toPage;
            }
            return TRUE;
        }
    } catch (...) {
        return FALSE;
    }
}

}  // extern "C"

namespace kv::win {

// A nullopt queued here makes the matching dialog call return as cancelled.
void QueuePageSetupAnswer(std::optional<PageSetupAnswer> answer) { PrintUser().pageSetups.push_back(answer); }
void QueuePrintAnswer(std::optional<PrintAnswer> answer) { PrintUser().prints.push_back(std::move(answer)); }

}  // namespace kv::win
