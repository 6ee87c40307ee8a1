// The undo forms of the object, cell view and link view types, written and
// read back through the test undo driver.
#include "NetTypesFixture.h"

#include "common/testing/RecordingUndo.h"

#include <gtest/gtest.h>

namespace nodrel::test {
namespace {

using common::testing::RecordingUndo;

kv::ComPtr<RecordingUndo> NewUndo()
{
    RecordingUndo* made = nullptr;
    EXPECT_EQ(kv::CreateObject(&made), S_OK);
    kv::ComPtr<RecordingUndo> undo(made);
    // The smart pointer holds a reference of its own, so the one from creation is given back here;
    // otherwise the object would outlive the test.
    made->Release();
    return undo;
}

TEST(NetViewTypeUndo, ObjectTypeComesBackWithItsCellViewsWhole)
{
    const CNetViewTypeSet types = FixtureTypes();
    auto undo = NewUndo();
    ASSERT_EQ(types.objects[0]->SaveUndo(undo.Get()), S_OK);
    undo->Rewind();
    CObjectNetViewTypeData back;
    // Two cell views are there beforehand, so a load that appended would end with five instead of
    // the three saved.
    back.cells.push_back(std::make_shared<CObjectCellNetViewTypeData>());
    back.cells.push_back(std::make_shared<CObjectCellNetViewTypeData>());
    ASSERT_EQ(back.LoadUndo(undo.Get()), S_OK);
    EXPECT_TRUE(SameObject(back, *types.objects[0], false)) << "colours and alignment are kept";
    EXPECT_EQ(back.cells[1]->font, LogFontBytes{}) << "fonts are not";
}

TEST(NetViewTypeUndo, LinkTypeKeepsItsTextsAndAnEmptyOneComesBackNull)
{
    const CNetViewTypeSet types = FixtureTypes();
    for (const LinkViewPtr& link : types.links) {
        auto undo = NewUndo();
        ASSERT_EQ(link->SaveUndo(undo.Get()), S_OK);
        undo->Rewind();
        CLinkNetViewTypeData back;
        // A wrong value beforehand shows that the load sets this field, as SameLink compares it.
        back.linkTypeCellID = 0;
        ASSERT_EQ(back.LoadUndo(undo.Get()), S_OK);
        CLinkNetViewTypeData expected = *link;
        // The two texts change in opposite ways: an empty end ID comes back null, while a null
        // name comes back empty. The second link view type of the fixture has both, so the
        // expected copy is adjusted before comparing.
        if (expected.endID && expected.endID->empty())
            expected.endID.reset();
        if (!expected.name)
            expected.name = u"";
        EXPECT_TRUE(SameLink(back, expected));
    }
    EXPECT_EQ(*types.links[0]->beginID, u"-1");
}

TEST(NetViewTypeUndo, RecordCutShortFails)
{
    const CNetViewTypeSet types = FixtureTypes();
    auto undo = NewUndo();
    ASSERT_EQ(types.objects[0]->SaveUndo(undo.Get()), S_OK);
    // The cell views end the record, so losing 6 bytes damages only the third and last of them.
    undo->Current().resize(undo->Current().size() - 6);
    undo->Rewind();
    CObjectNetViewTypeData back;
    EXPECT_TRUE(FAILED(back.LoadUndo(undo.Get())));
    EXPECT_EQ(back.cells.size(), 2u) << "the cell views read whole stay";

    // A negative count is refused.
    auto negative = NewUndo();
    CObjectNetViewTypeData empty;
    ASSERT_EQ(empty.SaveUndo(negative.Get()), S_OK);
    auto& bytes = negative->Current();
    // Without cell views the record ends with their count, so setting its last four bytes to 0xFF
    // turns 0 into -1.
    for (size_t i = bytes.size() - 4; i < bytes.size(); ++i)
        bytes[i] = 0xFF;
    negative->Rewind();
    EXPECT_EQ(back.LoadUndo(negative.Get()), E_FAIL);
    // The two cell views left by the failed load above are gone too: the list is emptied even when
    // the count is refused.
    EXPECT_TRUE(back.cells.empty());
}

}  // namespace
}  // namespace nodrel::test
