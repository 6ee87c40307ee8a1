// Copy and paste of view types through the clipboard: what a paste gives by
// kind, folders and the root, and a block cut short.
#include "ManagerFixture.h"

#include "Tavrin.h"
#include "types/TypeStreams.h"

#include <kvcom/variant.h>
#include <kvwin/windows.h>

#include <cstring>

namespace tavrin::types::test {
namespace {

class TypeClipboardTest : public TypeManagerTest {
protected:
    // The members below are initialised before SetUp runs and destroyed after TearDown, so the
    // manager is already in the live count that the base class takes, and still there when the
    // count is compared.
    void SetUp() override
    {
        TypeManagerTest::SetUp();
        OnProcessAttach(nullptr);  // registers the formats
    }

    // Copies the IDs into a vector and frees the array, which belongs to the caller after the
    // call. The order is that of the manager, which the tests rely on to find a pasted line at the
    // end.
    std::vector<GUID> LineIDs(const GUID& master)
    {
        CAUUID ids{};
        EXPECT_EQ(manager->GetLineViewTypeIDs(master, &ids), S_OK);
        std::vector<GUID> list(ids.pElems, ids.pElems + ids.cElems);
        CoTaskMemFree(ids.pElems);
        return list;
    }
    std::vector<GUID> MasterIDs()
    {
        CAUUID ids{};
        EXPECT_EQ(manager->GetMasterViewTypeIDs(&ids), S_OK);
        std::vector<GUID> list(ids.pElems, ids.pElems + ids.cElems);
        CoTaskMemFree(ids.pElems);
        return list;
    }
    // Puts bytes on the clipboard under a format, as another process would.
    static void PutBlock(UINT format, const std::vector<uint8_t>& bytes)
    {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
        GlobalUnlock(block);
        ASSERT_TRUE(OpenClipboard(nullptr));
        EmptyClipboard();
        // From here the system owns the block, which is why it isn't freed.
        SetClipboardData(format, block);
        CloseClipboard();
    }

    // Must stay above manager, whose initialiser reads it.
    TypeSet types = MakeFixture();
    kv::ComPtr<ITableFormViewTypeManager> manager = NewManager(&types);
    // Tests preset their out parameters with this ID; finding it there after a call shows that the
    // call wrote nothing.
    const GUID untouched = kv::MakeGuid("99999999-0000-0000-0000-000000000099");
};

TEST_F(TypeClipboardTest, PastedMasterViewIsAppendedWithANewIDAndTheCopiedLines)
{
    ASSERT_EQ(manager->CopyElement(FVTM_NODE_MASTER_VIEW, kMasterA), S_OK);
    EXPECT_EQ(manager->CanPasteToElement(FVTM_NODE_MASTER_VIEWS, {}), S_OK);
    GUID type = untouched, id = untouched;
    // The target node is master view B, yet the new one goes to the end of the list: the fixture
    // has two, so it is the third, at index 2.
    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_MASTER_VIEW, kMasterB, &type, &id), S_OK);
    EXPECT_EQ(type, FVTM_NODE_MASTER_VIEW);
    const std::vector<GUID> masters = MasterIDs();
    ASSERT_EQ(masters.size(), 3u);
    EXPECT_EQ(masters[2], id);
    EXPECT_NE(id, kMasterA);

    kv::ComPtr<IMasterTblViewTypeInfo> pasted;
    ASSERT_EQ(manager->GetMasterViewTypeInfo(id, &pasted), S_OK);
    BSTR name = nullptr;
    pasted->GetTypeName(&name);
    EXPECT_EQ(NameOf(name), u"Расчет");
    // The pasted lines keep their IDs, so kLineA1 now exists in two master views and has to be
    // looked up through the one meant.
    EXPECT_EQ(LineIDs(id), (std::vector<GUID>{kLineA1, kLineA2}));
    kv::ComPtr<ILineTblViewTypeInfo> line;
    ASSERT_EQ(pasted->GetLineViewTypeInfo(kLineA1, &line), S_OK);
    GUID viewMaster{};
    line->GetViewMasterTypeID(&viewMaster);
    EXPECT_EQ(viewMaster, id) << "its lines name the master view type now holding them";
}

TEST_F(TypeClipboardTest, PastedLineViewJoinsTheMasterOfTheNodeWithItsCells)
{
    ASSERT_EQ(manager->CopyElement(FVTM_NODE_LINE_VIEW, kLineA1), S_OK);
    GUID type = untouched, id = untouched;
    // The node is line B1, so its master view B receives the copy. B had one line, and the new one
    // follows it at index 1.
    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_LINE_VIEW, kLineB1, &type, &id), S_OK);
    EXPECT_EQ(type, FVTM_NODE_LINE_VIEW);
    const std::vector<GUID> lines = LineIDs(kMasterB);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], id);
    EXPECT_NE(id, kLineA1);
    kv::ComPtr<ILineTblViewTypeInfo> line;
    ASSERT_EQ(manager->GetLineViewTypeInfo(kMasterB, id, &line), S_OK);
    GUID viewMaster{};
    line->GetViewMasterTypeID(&viewMaster);
    EXPECT_EQ(viewMaster, kMasterB);
    CAL cells{};
    line->GetCellViewTypeIDs(&cells);
    EXPECT_EQ(cells.cElems, 2u);
    CoTaskMemFree(cells.pElems);
    kv::ComPtr<ICellTblViewTypeInfo> cell;
    ASSERT_EQ(line->GetCellViewTypeInfo(0, &cell), S_OK);
    BSTR text = nullptr;
    cell->GetText(&text);
    EXPECT_EQ(NameOf(text), u"Код");

    GUID none = untouched;
    // The call succeeds although the node's ID belongs to no line view, so the result code alone
    // doesn't tell whether something was pasted; the unwritten ID does.
    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_LINE_VIEW, kFormID, &type, &none), S_OK);
    EXPECT_EQ(none, untouched) << "no line view type holds that ID";
}

TEST_F(TypeClipboardTest, FoldersAndTheRootCopyNothing)
{
    struct Case {
        GUID nodeType;
        HRESULT canCopy;
    } const cases[] = {
        {FVTM_NODE_TABLE_ROOT, S_FALSE}, {FVTM_NODE_MASTER_VIEWS, S_FALSE}, {FVTM_NODE_LINE_VIEWS, S_FALSE},
        {FVTM_NODE_FORM_VIEWS, S_FALSE}, {FVTM_NODE_FORM_VIEW, S_OK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(manager->CanCopyElement(c.nodeType, {}), c.canCopy);
        // Puts a form view on the clipboard first. Copying a folder or the root then has to leave
        // no format there, which shows that it empties the clipboard and doesn't merely skip the
        // copy.
        ASSERT_EQ(manager->CopyElement(FVTM_NODE_FORM_VIEW, kFormID), S_OK);
        ASSERT_EQ(manager->CopyElement(c.nodeType, c.nodeType == FVTM_NODE_FORM_VIEW ? kFormID : GUID{}), S_OK);
        EXPECT_EQ(CountClipboardFormats(), c.canCopy == S_OK ? 1 : 0);
    }
    // The last case left a form view on the clipboard, so the answer depends on the node: S_OK for
    // the form views folder, S_FALSE for a master view.
    EXPECT_EQ(manager->CanPasteToElement(FVTM_NODE_FORM_VIEWS, {}), S_OK);
    EXPECT_EQ(manager->CanPasteToElement(FVTM_NODE_MASTER_VIEW, {}), S_FALSE);
    GUID type = untouched, id = untouched;
    // Pasting onto the folder reports S_OK but adds nothing: the ID stays unwritten and the count
    // of form views stays at one. The same clipboard pasted onto a form view node below does add
    // one.
    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_FORM_VIEWS, {}, &type, &id), S_OK);
    EXPECT_EQ(id, untouched);
    CAUUID forms{};
    manager->GetFormViewTypeIDs(&forms);
    EXPECT_EQ(forms.cElems, 1u);
    CoTaskMemFree(forms.pElems);

    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_FORM_VIEW, kFormID, &type, &id), S_OK);
    kv::ComPtr<IFormTblViewTypeInfo> pasted;
    ASSERT_EQ(manager->GetFormViewTypeInfo(id, &pasted), S_OK);
    kv::ComPtr<IFormViewGuiProfileTypeInfo> gui;
    pasted->GetGuiProfileTypeInfo(&gui);
    BSTR profile = nullptr;
    gui->GetGuiProfile(&profile);
    EXPECT_EQ(NameOf(profile), u"<Profile Name=\"P\"/>");
}

TEST_F(TypeClipboardTest, BlockCutShortGivesWhatWasReadUnderTheNewID)
{
    std::vector<uint8_t> bytes = BytesOf(*types.masters[0]);
    bytes.resize(60);  // the name read, the bindings cut
    PutBlock(Formats().masterViewType, bytes);
    GUID type = untouched, id = untouched;
    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_MASTER_VIEW, {}, &type, &id), S_OK);
    EXPECT_NE(id, untouched);
    EXPECT_NE(id, kMasterA);
    kv::ComPtr<IMasterTblViewTypeInfo> pasted;
    ASSERT_EQ(manager->GetMasterViewTypeInfo(id, &pasted), S_OK);
    BSTR name = nullptr;
    pasted->GetTypeName(&name);
    EXPECT_EQ(NameOf(name), u"Расчет");
    // The lines come after the cut, so the pasted master view has a name but no lines.
    EXPECT_TRUE(LineIDs(id).empty());

    PutBlock(Formats().lineViewType, {0x01, 0xFF, 0xFF});  // hostile and short
    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_LINE_VIEW, kLineB1, &type, &id), S_OK);
    // Even this block adds a line view: master B goes from one line to two.
    EXPECT_EQ(LineIDs(kMasterB).size(), 2u);
    PutBlock(Formats().formViewType, std::vector<uint8_t>{0x07});  // unknown version
    // Only the result is checked here: a block with this first byte doesn't make the paste fail.
    ASSERT_EQ(manager->PasteToElement(FVTM_NODE_FORM_VIEW, {}, &type, &id), S_OK);
}

}  // namespace
}  // namespace tavrin::types::test
