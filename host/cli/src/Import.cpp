/*
 * Imports an exchange file into a plan with the module's dialogs answered by code. RunImport
 * checks the choice and the input file, locks the plan, opens it in a session and registers the
 * dialog answers before it calls the module, which asks for them while it runs. The changed plan
 * leaves the session as bytes and replaces the file last, so an error thrown earlier leaves the
 * plan file's content as it was.
 */
#include "Import.h"

#include "Errors.h"
#include "ExchangeModule.h"
#include "PlanFile.h"
#include "PlanSession.h"
#include "Text.h"

#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"

#include <kvcom/module.h>
#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <algorithm>
#include <cstring>

namespace korvelt {

namespace {

// The controls of the import dialogs.
enum ImportControl : int {
    kDeleteExisting = 242,
    kCreateLinks = 243,
    kApplyFactors = 455,
    kDecodeFactors = 456,
    kKindEstimate = 564,
    kKindActs = 565,
    kKindResources = 566,
    kStructureTree = 562,
    kOptionsPage = 563,
};

void Check(HWND dialog, int id, bool on) { kv::win::SetCheck(dialog, id, on); }

// Unticks the items of the numbers and everything below them.
void Untick(HWND tree, HTREEITEM item, const std::vector<int>& numbers, bool below)
{
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
        TVITEMW tv{};
        tv.hItem = item;
        tv.mask = TVIF_PARAM | TVIF_STATE;
        tv.stateMask = TVIS_STATEIMAGEMASK;
        SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
        // The number given to --skip is compared with the value the tree item carries in lParam,
        // not with its position or text.
        const bool off = below || std::find(numbers.begin(), numbers.end(), int(tv.lParam)) != numbers.end();
        // The state image index sits in bits 12 to 15: 0x2000 >> 12 is 2, a ticked box, and 1 is
        // an unticked one. A click toggles, so only a ticked box may be clicked.
        if (off && ((tv.state & TVIS_STATEIMAGEMASK) >> 12) == 2) {
            // A click on the box, as the user makes it.
            RECT label{};
            // The message takes the item in the rectangle's first bytes.
            static_assert(sizeof item <= sizeof label);
            std::memcpy(&label, &item, sizeof item);
            // The tree gives a rectangle only for a visible item, so parents are expanded and the
            // item scrolled into view first.
            SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
            // TRUE asks for the text's rectangle alone. The box lies to its left, which is why the
            // search below steps left from there, one pixel at a time: with left at 40 it tries
            // 39, 38 and so on until the hit test reports the state icon.
            SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label));
            for (int x = label.left - 1; x > 0; --x) {
                TVHITTESTINFO hit{};
                hit.pt = POINT{x, (label.top + label.bottom) / 2};
                SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
                if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
                    SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
                    SendMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(hit.pt.x, hit.pt.y));
                    break;
                }
            }
            continue;  // its items went with it
        }
        Untick(tree,
               reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item))),
               numbers, false);
    }
}

}  // namespace

int RunImport(const std::string& planPath, const std::string& filePath, const ImportChoice& choice, std::FILE* out,
              Progress* progress)
{
    if (choice.kind != "estimate" && choice.kind != "acts" && choice.kind != "resources")
        throw CliError(kExitUsage, "--kind: estimate, acts или resources");
    // The import's file dialog takes these only (a name without one would
    // become NAME.rvx).
    const bool vso = HasExtension(filePath, ".vso");
    if (!vso && !HasExtension(filePath, ".rvx") && !HasExtension(filePath, ".arp"))
        throw CliError(kExitUsage,
                       "импорт читает файл Ravix Exchange (.rvx, .arp) или документ Vessora (.vso): " + filePath);
    // Checked before the plan is opened, so a missing input fails at once and does not first wait
    // for the plan's lock.
    RequireInputFile(filePath);
    // This object holds the plan's lock, so it must outlive the session and the Replace below.
    PlanFile file(planPath, PlanFile::Mode::kExisting);
    // Declared outside the block so that the result outlives the session, which is closed before
    // the file is replaced.
    std::vector<uint8_t> after;
    HRESULT hr = S_OK;
    {
        PlanSession plan(progress);
        plan.OpenShared(file.SharedBytes(), planPath);
        kv::ComPtr<_IKvtImportExport> module = CreateExchangeModule();
        kv::ComPtr<IOuterObjects> objects = ExchangeOuterObjects(plan);

        kv::win::SetMessageBoxEcho(false);
        const std::u16string path = kv::FromUtf8(filePath);
        if (vso) {
            // The handler keeps its own copy of the choice.
            kv::win::QueueFileDialogAnswer(path, [choice](HWND page) {
                Check(page, kDeleteExisting, choice.deleteExisting);
                Check(page, kApplyFactors, !choice.noFactors);
                Check(page, kCreateLinks, !choice.noLinks);
            });
            hr = module->ImportVso(objects.Get());
        } else {
            // The kind was checked above, so only "estimate" reaches the last branch.
            const int kindRadio = choice.kind == "acts"        ? kKindActs
                                  : choice.kind == "resources" ? kKindResources
                                                               : kKindEstimate;
            kv::win::QueueFileDialogAnswer(path, [kindRadio](HWND page) {
                // All three buttons are set, not just the chosen one: "acts" gives 564 off, 565
                // on, 566 off.
                for (int id : {kKindEstimate, kKindActs, kKindResources})
                    Check(page, id, id == kindRadio);
            });
            kv::win::OnDialog(u"Структура документа", [choice](HWND dialog) {
                HWND tree = GetDlgItem(dialog, kStructureTree);
                Untick(tree, reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)),
                       choice.skip, false);
                HWND page = GetDlgItem(dialog, kOptionsPage);
                // One box serves two options: for acts it follows --replace-performance and
                // --delete-existing has no effect.
                Check(page, kDeleteExisting, choice.kind == "acts" ? choice.replacePerformance : choice.deleteExisting);
                Check(page, kApplyFactors, !choice.noFactors);
                // --no-factors wins over --decode-factors.
                Check(page, kDecodeFactors, choice.decodeFactors && !choice.noFactors);
                Check(page, kCreateLinks, !choice.noLinks);
                // Pressed last, once the tree and the options are set.
                kv::win::PressButton(dialog, IDOK);
            });
            kv::win::OnDialog(u"Импорт ресурсов", [](HWND dialog) { kv::win::PressButton(dialog, IDOK); });
            hr = module->ImportRavix(objects.Get());
        }
        // Any message the import showed stopped it.
        if (FAILED(hr) || !kv::win::MessageBoxLog().empty())
            throw CliError(kExitBadInput, "Импорт не выполнен: " + FailureReason(hr));
        // Must come before SaveBytes, so that the saved plan is the recalculated one.
        plan.Recalculate();
        after = plan.SaveBytes(planPath);
    }
    // With no history given, Replace removes the old history file.
    file.Replace(after, nullptr);
    std::fprintf(out, "Импорт выполнен: %s\n", filePath.c_str());
    return kExitOk;
}

}  // namespace korvelt
