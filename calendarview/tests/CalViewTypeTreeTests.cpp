// The designer's tree and descriptions of the calendar view types, and the
// paste of a copied type.
#include "model/CalViewTypeTree.h"
#include "TestFormType.h"

#include <gtest/gtest.h>

namespace {

using orvane::CCalViewTypeList;

using caltest::kForm;
// Differs from kForm, the data form type that the tests assign. The paste test also uses it as a
// property ID, where it only has to be recognisable.
constexpr GUID kOtherForm = kv::MakeGuid("22222222-2222-3333-4444-555555555555");

TEST(CalViewTypeTree, RootFolderTypesAndTerminator)
{
    CCalViewTypeList list;
    // Left unnamed, so its node must carry the base name; the second type shows a name of its own.
    list.Create();
    list.Create()->name = u"Сроки";
    const auto nodes = orvane::CalViewTypeTree(list);
    struct Expected {
        int id, parent;
        std::u16string text;
        bool bold;
        GUID kind, element;
    };
    // Node IDs count up in list order below the folder, so the types get 2 and 3 with parent 1.
    // The last entry, with ID -1, closes the tree and stands for no type.
    const Expected expected[] = {
        {0, -1, u"Календарь", true, orvane::kCalRootKind, GUID{}},
        {1, 0, u"Виды форм", true, orvane::kCalFolderKind, GUID{}},
        {2, 1, orvane::kCalViewTypeBaseName, false, orvane::kCalViewTypeKind, list.Types()[0]->typeID},
        {3, 1, u"Сроки", false, orvane::kCalViewTypeKind, list.Types()[1]->typeID},
        {-1, 0, u"", false, GUID{}, GUID{}},
    };
    // Has to stop the test on a mismatch, because the loop indexes expected by the size of nodes.
    ASSERT_EQ(nodes.size(), std::size(expected));
    for (size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].nodeID, expected[i].id) << i;
        EXPECT_EQ(nodes[i].parentID, expected[i].parent) << i;
        EXPECT_EQ(nodes[i].text, expected[i].text) << i;
        EXPECT_EQ(nodes[i].bold, expected[i].bold) << i;
        EXPECT_EQ(nodes[i].kind, expected[i].kind) << i;
        EXPECT_EQ(nodes[i].id, expected[i].element) << i;
    }
}

// Types 0 and 2 belong to kForm and type 1 has no form set. GUID{} lists all three, kForm gives
// the two in list order, and a form that no type names gives an empty list.
TEST(CalViewTypeTree, DescriptionsByDataFormType)
{
    CCalViewTypeList list;
    list.Create()->dataFormTypeID = kForm;
    list.Create();
    list.Create()->dataFormTypeID = kForm;
    EXPECT_EQ(orvane::CalViewDescs(list, GUID{}).size(), 3u);
    const auto mine = orvane::CalViewDescs(list, kForm);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0].typeID, list.Types()[0]->typeID);
    EXPECT_EQ(mine[1].typeID, list.Types()[2]->typeID);
    EXPECT_TRUE(orvane::CalViewDescs(list, kOtherForm).empty());
}

TEST(CalViewTypeTree, APastedTypeIsASecondTypeWithANewID)
{
    CCalViewTypeList list;
    orvane::CalViewTypePtr original = list.Create();
    original->name = u"Сроки";
    original->dataFormTypeID = kForm;
    original->calPropID = kOtherForm;
    common::ByteWriter out;
    ASSERT_EQ(orvane::WriteCalViewType(out, *original), S_OK);
    // The serialised type stands in for the clipboard's contents, and the paste reads nothing else
    // of the original.
    const std::vector<uint8_t> block = out.TakeBytes();

    orvane::CalViewTypePtr pasted = orvane::PasteCalViewType(list, block.data(), block.size());
    ASSERT_TRUE(pasted);
    ASSERT_EQ(list.Types().size(), 2u);
    // The returned pointer is the list's own entry, so changing the pasted type changes what the
    // list holds.
    EXPECT_EQ(list.Types()[1], pasted);
    // The block carries the original's ID, so the paste has to replace it; otherwise two types in
    // one list would share an ID.
    EXPECT_NE(pasted->typeID, original->typeID);
    EXPECT_EQ(pasted->name, u"Сроки");  // the copied name is kept
    EXPECT_EQ(pasted->dataFormTypeID, kForm);
    EXPECT_EQ(pasted->calPropID, kOtherForm);

    // A damaged block adds nothing.
    EXPECT_FALSE(orvane::PasteCalViewType(list, block.data(), block.size() - 1));
    EXPECT_FALSE(orvane::PasteCalViewType(list, nullptr, 0));
    // Still the original and the one good paste: neither the block cut by a byte nor the null one
    // left a half-read type behind.
    EXPECT_EQ(list.Types().size(), 2u);
}

}  // namespace
