// The import dialogs through the window layer and the scripted user: the
// structure tree's numbers and check boxes, the option pages' enabling, the
// file dialogs' pages, folders and refusals, and their pictures.
#include "DialogPicture.h"
#include "ExchangePlan.h"
#include "exchange/dialogs/ImportFileDlg.h"
#include "exchange/dialogs/ImportResDlg.h"
#include "exchange/dialogs/NewIportDlg.h"
#include "exchange/ravix/ExportRavixFileDlg.h"
#include "exchange/ravix/RavixImport.h"

#include <kvgdi/gdi.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace osgard::test {

namespace {

namespace fs = std::filesystem;

// Three expense positions numbered from `first`, each with a code and a name built from its
// number: Positions(4) gives К-4, К-5 and К-6. The numbers make a position's place in the document
// readable from its caption.
std::u16string Positions(int first)
{
    std::u16string text;
    for (int i = first; i < first + 3; ++i) {
        const std::u16string n = kv::FromUtf8(std::to_string(i));
        text += u"<Position type=\"expense\"><Expense code=\"К-" + n + u"\" name=\"Позиция " + n + u"\"/></Position>";
    }
    return text;
}

// A local estimate form with two sections of three positions: Estimate(u"2", 7) puts К-7 to К-9
// into the first and К-10 to К-12 into the second. The second section carries both name="x" and
// name40; the tree test expects "Раздел Б", so it also checks that name40 wins over name.
std::u16string Estimate(const std::u16string& number, int first)
{
    return u"<Form type=\"local\"><Properties><Property id=\"151\" value=\"Смета\"/><Property id=\"100\" value=\"№\"/>"
           u"<Property id=\"101\" value=\"" + number + u"\"/></Properties><Sections>"
           u"<Section name=\"Раздел А\"><ExpenseTable><Positions>" + Positions(first) +
           u"</Positions></ExpenseTable></Section><Section name=\"x\" name40=\"Раздел Б\"><ExpenseTable><Positions>" +
           Positions(first + 3) + u"</Positions></ExpenseTable></Section></Sections></Form>";
}

// The positions run from 1 to 12 across both estimates, so with everything ticked the expected
// list would hold each of these numbers once.
const std::u16string kTwoEstimates =
    u"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<RavixExchange version=\"1.0\">\n" + Estimate(u"1", 1) + u"\n" +
    Estimate(u"2", 7) + u"\n</RavixExchange>\n";

HTREEITEM Next(HWND tree, HTREEITEM item, UINT how)
{
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Reads at most 127 characters and the terminator. The buffer starts zeroed, so an item that can't
// be read gives an empty string and the comparison fails with a readable message.
std::u16string ItemText(HWND tree, HTREEITEM item)
{
    char16_t text[128]{};
    TVITEMW tv{};
    tv.hItem = item;
    tv.mask = TVIF_TEXT;
    tv.pszText = text;
    tv.cchTextMax = 128;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return text;
}

// The tree view keeps a check box as a state image index in bits 12 to 15: 1 is the empty box, 2
// the ticked one. A state of 0x2000 shifts down to 2 and reads as on; an item without a box has 0
// and reads as off.
bool BoxOn(HWND tree, HTREEITEM item)
{
    TVITEMW tv{};
    tv.hItem = item;
    tv.mask = TVIF_STATE;
    tv.stateMask = TVIS_STATEIMAGEMASK;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&tv));
    return ((tv.state & TVIS_STATEIMAGEMASK) >> 12) == 2;
}

// A click on the item's check box, as the mouse gives it.
void ClickBox(HWND tree, HTREEITEM item)
{
    // The item has to be scrolled into view first: the tree gives no rectangle for an item that
    // isn't visible, and the hit test below works on what is shown.
    SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(item));
    // TVM_GETITEMRECT takes the item's handle in the first bytes of the very RECT it then fills,
    // hence the cast. TRUE asks for the text's rectangle alone, so label.left is the left edge of
    // the caption, not of the row.
    RECT label{};
    *reinterpret_cast<HTREEITEM*>(&label) = item;
    SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&label));
    // The box sits somewhere left of the caption, so the scan walks left pixel by pixel at
    // mid-height until the hit test names the state icon of this very item. It depends on no icon
    // width or indent; if the left edge is reached without a hit, the test fails below instead of
    // clicking elsewhere.
    for (int x = label.left - 1; x > 0; --x) {
        TVHITTESTINFO hit{};
        hit.pt = POINT{x, (label.top + label.bottom) / 2};
        SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (hit.hItem == item && (hit.flags & TVHT_ONITEMSTATEICON)) {
            SendMessageW(tree, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(hit.pt.x, hit.pt.y));
            SendMessageW(tree, WM_LBUTTONUP, 0, MAKELPARAM(hit.pt.x, hit.pt.y));
            return;
        }
    }
    ADD_FAILURE() << "no check box found";
}

std::vector<int> Sorted(std::vector<int> numbers)
{
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

class ImportDialogs : public RavixRun {
protected:
    void SetUp() override
    {
        RavixRun::SetUp();
        KvGdiInstall();
    }
    // Writes the text as UTF-8 into the run's folder, replacing a file of that name, and returns
    // the full path. The stream is a temporary, so it is flushed and closed before the path is
    // handed out. It creates no directories: a name such as "Сметы/кровля.vso" needs its subfolder
    // to exist already.
    std::u16string File(const std::u16string& text, const char* name)
    {
        const std::string path = folder + "/" + name;
        std::ofstream(path, std::ios::binary) << kv::ToUtf8(text);
        return kv::FromUtf8(path);
    }
    static long Picture(HWND window, const char* name) { return DialogPicture(window, "dialogs/tests/render", name); }
};

}  // namespace

// Drives the tree by clicks and then compares what the dialog returns. Sections are numbered from
// 2000000 and positions from 1, each through the whole document; the document and the estimates
// have boxes but don't appear among the returned numbers.
TEST_F(ImportDialogs, StructureTreeNumbersAndPropagatesItsBoxes)
{
    CNewIportDlg dialog(plan.form.Get(), File(kTwoEstimates, "две сметы.rvx"), StructureKind::Estimates);
    // The checks live in a handler that runs only if a dialog with this caption opens, so the flag
    // proves that they ran at all.
    bool seen = false;
    kv::win::OnDialog(u"Структура документа", [&](HWND d) {
        seen = true;
        HWND tree = GetDlgItem(d, IDC_STRUCTURE_TREE);
        HTREEITEM root = Next(tree, nullptr, TVGN_ROOT);
        EXPECT_EQ(ItemText(tree, root), u"две сметы");
        HTREEITEM first = Next(tree, root, TVGN_CHILD);
        EXPECT_EQ(ItemText(tree, first), u"Смета № 1");
        HTREEITEM sectionA = Next(tree, first, TVGN_CHILD);
        HTREEITEM sectionB = Next(tree, sectionA, TVGN_NEXT);
        EXPECT_EQ(ItemText(tree, sectionB), u"Раздел Б");
        EXPECT_EQ(ItemText(tree, Next(tree, sectionA, TVGN_CHILD)), u"К-1 Позиция 1");
        // Section А of the first estimate is 2000000, so its neighbour Б is 2000001.
        EXPECT_EQ(TreeGetItemData(tree, sectionB), 2000001);
        for (HTREEITEM i : {root, first, sectionA, sectionB})
            EXPECT_TRUE(BoxOn(tree, i));
        // The window layer's tree view draws no items yet: the picture holds
        // the frame, the options page and the buttons.
        EXPECT_LE(Picture(d, "structure_dialog.png"), 20);

        // Off: the section and its positions; the estimate and document stay on.
        ClickBox(tree, sectionB);
        EXPECT_FALSE(BoxOn(tree, sectionB));
        EXPECT_FALSE(BoxOn(tree, Next(tree, sectionB, TVGN_CHILD)));
        EXPECT_TRUE(BoxOn(tree, first));
        EXPECT_TRUE(BoxOn(tree, root));
        // On again from one position: the position and every ancestor.
        HTREEITEM position5 = Next(tree, Next(tree, sectionB, TVGN_CHILD), TVGN_NEXT);
        // All of section Б is off at this point. Ticking its second position must switch the
        // section back on without reviving the siblings, which the check on position 4 shows.
        ClickBox(tree, position5);
        EXPECT_TRUE(BoxOn(tree, position5));
        EXPECT_TRUE(BoxOn(tree, sectionB));
        EXPECT_FALSE(BoxOn(tree, Next(tree, sectionB, TVGN_CHILD)));
        // The options page is a child window of its own, so the box is looked up in the page and
        // not in the dialog. It is ticked before OK, and the result is read through
        // EstimateOptions after the run.
        kv::win::SetCheck(GetDlgItem(d, IDC_PAGE_PLACE), IDC_DECODE_FACTORS, true);
        kv::win::PressButton(d, IDOK);
    });
    ASSERT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_TRUE(seen);
    // Four sections and twelve positions, less 4 and 6: both went off with section Б, and only
    // position 5 of that section was ticked again. The order of the returned numbers isn't part of
    // the check, so both sides are sorted.
    std::vector<int> expected = {2000000, 2000001, 2000002, 2000003, 1, 2, 3, 5, 7, 8, 9, 10, 11, 12};
    EXPECT_EQ(Sorted(dialog.GetCheckedItems()), Sorted(expected));
    EXPECT_TRUE(dialog.EstimateOptions().applyFactors);
    EXPECT_TRUE(dialog.EstimateOptions().decodeFactors);
}

// A well-formed document whose root isn't RavixExchange still opens the dialog, with one message
// and a tree of a single item; OK then returns IDOK with nothing checked, even though the file
// holds a Form.
TEST_F(ImportDialogs, AnotherRootShowsTheDocumentItemAlone)
{
    CNewIportDlg dialog(plan.form.Get(), File(u"<Other><Form type=\"local\"/></Other>", "other.rvx"),
                        StructureKind::Acts);
    kv::win::OnDialog(u"Структура документа", [&](HWND d) {
        HWND tree = GetDlgItem(d, IDC_STRUCTURE_TREE);
        HTREEITEM root = Next(tree, nullptr, TVGN_ROOT);
        EXPECT_EQ(ItemText(tree, root), u"other");
        EXPECT_EQ(Next(tree, root, TVGN_CHILD), nullptr);
        kv::win::PressButton(d, IDOK);
    });
    EXPECT_EQ(dialog.Run(nullptr), IDOK);
    // The count is asserted before the first entry is read, so a missing message ends the test
    // here instead of indexing an empty log.
    ASSERT_EQ(kv::win::MessageBoxLog().size(), 1u);
    EXPECT_EQ(kv::win::MessageBoxLog()[0].text, u"Некорректный тип документа");
    EXPECT_EQ(kv::win::MessageBoxLog()[0].caption, u"Ошибка импорта");
    EXPECT_TRUE(dialog.GetCheckedItems().empty());

    // A file that does not load closes the dialog with the message for the module.
    CNewIportDlg broken(plan.form.Get(), File(u"<RavixExchange>", "broken.rvx"), StructureKind::Estimates);
    // The root element isn't closed, so the file can't be parsed. No handler is registered for
    // this run: it has to end by itself with IDCANCEL and leave its text in Failure().
    EXPECT_EQ(broken.Run(nullptr), IDCANCEL);
    EXPECT_EQ(broken.Failure(), u"Ошибка загрузки файла.");
    // The dot in the folder "сметы.d" must not count as the start of an extension; a file name
    // without one gives "Смета". In "a.b.rvx" only the last extension is dropped.
    EXPECT_EQ(CNewIportDlg::RootCaption(u"C:\\сметы.d\\смета"), u"Смета");
    EXPECT_EQ(CNewIportDlg::RootCaption(u"a.b.rvx"), u"a.b");
}

// Creates the options page alone, under a plain parent window, and checks which controls are
// enabled for three combinations of the two main boxes.
TEST_F(ImportDialogs, EstimatePageEnablesByItsMainBoxes)
{
    CVsoImportDlg page;
    HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 800, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(page.Create(parent));
    auto enabled = [&](int id) { return IsWindowEnabled(GetDlgItem(page.m_hWnd, id)) != FALSE; };
    // The first two fields are the boxes to set, the other five the expected enabled states in the
    // order in which they are checked below.
    struct Case {
        bool factors, table;
        bool decode, overheadInRates, tableBox, overhead, extra;
    };
    // The third row is the telling one: the table box is ticked but factors are off, and
    // everything goes grey, the table box included. Overhead and extra costs therefore need both
    // boxes, while decoding and overhead in the rates need factors alone.
    const Case cases[] = {{true, false, true, true, true, false, false},
                          {true, true, true, true, true, true, true},
                          {false, true, false, false, false, false, false}};
    for (const Case& c : cases) {
        kv::win::SetCheck(page.m_hWnd, IDC_USE_CONVERT_TABLE, c.table);
        kv::win::SetCheck(page.m_hWnd, IDC_APPLY_FACTORS, c.factors);
        // The notification goes out after both boxes are set, so the page works out its states
        // from the finished pair and not from a half-set one.
        SendMessageW(page.m_hWnd, WM_COMMAND, MAKEWPARAM(IDC_APPLY_FACTORS, BN_CLICKED), 0);
        EXPECT_EQ(enabled(IDC_DECODE_FACTORS), c.decode);
        EXPECT_EQ(enabled(IDC_OVERHEAD_FROM_FACTORS), c.overheadInRates);
        EXPECT_EQ(enabled(IDC_USE_CONVERT_TABLE), c.tableBox);
        EXPECT_EQ(enabled(IDC_OVERHEAD_FROM_TABLE), c.overhead);
        EXPECT_EQ(enabled(IDC_EXTRA_COSTS), c.extra);
    }
    // The page goes before its parent, since destroying the parent would take the child window
    // with it.
    page.DestroyWindow();
    DestroyWindow(parent);
}

TEST_F(ImportDialogs, FileDialogsReadTheirPagesAndRememberTheFolder)
{
    const std::string sub = folder + "/Сметы";
    fs::create_directory(sub);
    const std::u16string vso = File(u"x", "Сметы/кровля.vso");

    // Unchecking 455 disables 456 and reads it as off; a name that does not
    // exist is refused before the hook hears of it.
    CImportVsoDlg vsoDialog;
    // Switched on beforehand, so the false read at the end can only come from the dialog and not
    // from a default.
    vsoDialog.decodeFactors = true;
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(sub + "/нет.vso"));
    kv::win::QueueFileDialogAnswer(vso, [](HWND page) {
        kv::win::SetCheck(page, IDC_APPLY_FACTORS, false);
        SendMessageW(page, WM_COMMAND, MAKEWPARAM(IDC_APPLY_FACTORS, BN_CLICKED), 0);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, IDC_DECODE_FACTORS)));
        kv::win::SetCheck(page, IDC_DELETE_EXISTING, true);
    });
    ASSERT_EQ(RunFileDialog(nullptr, vsoDialog), IDOK);
    EXPECT_EQ(vsoDialog.ChosenPath(), vso);
    EXPECT_FALSE(vsoDialog.applyFactors);
    EXPECT_FALSE(vsoDialog.decodeFactors);
    EXPECT_TRUE(vsoDialog.deleteExisting);
    // The stored value is the folder of the chosen file without its name, and it is the one of the
    // accepted answer.
    EXPECT_EQ(ReadSetting(kVsoSettingsSection, kImportFolderValue), kv::FromUtf8(sub));
    EXPECT_EQ(kv::win::FileDialogLog().back().title, u"Импорт из Vessora");

    // The kind of data; the next dialog starts in the folder.
    const std::u16string rvx = File(kTwoEstimates, "Сметы/смета.rvx");
    struct Case {
        int radio;  // 0: neither
        ImportDataKind kind;
    };
    // With no radio button on, the kind falls to Resources, which the middle case covers. Each
    // case builds a new dialog, so each one has to open on local estimates again whatever the
    // previous case chose.
    for (const Case& c : {Case{IDC_KIND_ACTS, ImportDataKind::Acts}, Case{0, ImportDataKind::Resources},
                          Case{IDC_KIND_ESTIMATE, ImportDataKind::Estimates}}) {
        CNewImportVsoDlg kindDialog(FileFilter{{u"Документы Ravix Exchange (*.rvx)", u"*.rvx"}});
        EXPECT_EQ(std::u16string(kindDialog.Settings().lpstrInitialDir), kv::FromUtf8(sub));
        kv::win::QueueFileDialogAnswer(rvx, [&](HWND page) {
            EXPECT_EQ(IsChecked(page, IDC_KIND_ESTIMATE), true) << "opens on local estimates";
            // Cleared by hand so that the case with 0 really leaves no button on.
            SetChecked(page, IDC_KIND_ESTIMATE, false);
            if (c.radio)
                SetChecked(page, c.radio, true);
        });
        ASSERT_EQ(RunFileDialog(nullptr, kindDialog), IDOK);
        EXPECT_EQ(kindDialog.kind, c.kind);
    }
    // A name without extension gets the default one; Cancel answers IDCANCEL.
    CImportRavixExecDlg acts(IDD_ACTS_OPTIONS);
    // The name gets ".rvx" and must then match the file written above.
    kv::win::QueueFileDialogAnswer(kv::FromUtf8(sub + "/смета"));
    ASSERT_EQ(RunFileDialog(nullptr, acts), IDOK);
    EXPECT_EQ(acts.ChosenPath(), rvx);
    CImportRavixExecDlg resources(IDD_RESOURCE_OPTIONS);
    kv::win::QueueFileDialogAnswer(std::nullopt);
    EXPECT_EQ(RunFileDialog(nullptr, resources), IDCANCEL);
}

// Checks the opening state, changes two choices and reads them back from the dialog's fields after
// OK.
TEST_F(ImportDialogs, ResourceDialogShowsAndReadsItsChoices)
{
    CImportResDlg dialog;
    kv::win::OnDialog(u"Импорт ресурсов", [&](HWND d) {
        EXPECT_TRUE(IsChecked(d, IDC_ADD_NEW_RESOURCES));
        EXPECT_TRUE(IsChecked(d, IDC_MACHINES));
        EXPECT_FALSE(IsChecked(d, IDC_APPLY_COEFFICIENTS));
        EXPECT_LE(Picture(d, "resources_dialog.png"), 20);
        kv::win::SetCheck(d, IDC_MATERIALS, false);
        // Pressing one of the pair must clear the other, so adding and replacing exclude each
        // other both on screen and in the fields read after the run.
        kv::win::PressButton(d, IDC_REPLACE_RESOURCES);
        EXPECT_TRUE(IsChecked(d, IDC_REPLACE_RESOURCES));
        EXPECT_FALSE(IsChecked(d, IDC_ADD_NEW_RESOURCES));
        kv::win::PressButton(d, IDOK);
    });
    ASSERT_EQ(dialog.Run(nullptr), IDOK);
    EXPECT_FALSE(dialog.materials);
    EXPECT_TRUE(dialog.replaceExistingResources);
    EXPECT_FALSE(dialog.addNewResources);
    EXPECT_FALSE(dialog.deleteExisting);
}

}  // namespace osgard::test
