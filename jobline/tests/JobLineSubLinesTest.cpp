/*
 * Checks how a job line keeps, reorders and hands out its sub-lines. The fixture builds a fresh
 * line with A, B and C for a test, which then calls the line and compares the codes read back as
 * one string, so "CAB" states both content and order. Codes and WalkedCodes read the list by two
 * routes, and IdOf turns a position into the ID that the line's methods ask for. Positions can
 * shift when a line moves, so an ID is looked up when it is needed. The last two tests cover the
 * collection handed to scripts.
 */
#include "TestSupport.h"

#include <kvcom/errorinfo.h>
#include <kvcom/text.h>

#include <gtest/gtest.h>

using namespace brask;
using brask::test::NewJobLine;

namespace {

// A job with the sub-jobs A, B and C, each named by its code.
class JobLineSubLines : public ::testing::Test {
protected:
    void SetUp() override
    {
        line = NewJobLine();
        for (const char16_t* code : {u"A", u"B", u"C"}) {
            auto sub = NewJobLine();
            sub->put_Code(kv::Bstr(code));
            // The local reference ends with each round, so the parent has to hold its own for the
            // sub-line to live on.
            Insert(line.Get(), sub.Get(), ISP_LAST);
        }
    }
    static HRESULT Insert(CJobLine* parent, CJobLine* sub, int pos, const GUID& posLine = GUID_NULL)
    {
        INSERT_SUBLINE_STRUCT iss{};
        iss.iFlags = ISS_INSERT;
        iss.pLine = sub;
        iss.iPos = pos;
        // With the default GUID_NULL no position line is named and iPos alone decides the place.
        iss.guidPosLineID = posLine;
        return parent->InsertSubLine(&iss);
    }
    // The codes of a line's direct sub-lines, in order.
    static std::string Codes(ILine* parent)
    {
        tagCAUNK subs{};
        parent->GetSubLines(GUID_NULL, &subs, 1);
        std::string codes;
        for (ULONG i = 0; i < subs.cElems; ++i) {
            kv::ComPtr<IPlanJobLine> job;
            subs.pElems[i]->QueryInterface(IID_IPlanJobLine, job.PutVoid());
            kv::Bstr code;
            job->GetCode(&code);
            codes += code.Utf8();
            // GetSubLines hands over a reference with each element. It is released here, and the
            // array itself is freed after the loop.
            subs.pElems[i]->Release();
        }
        CoTaskMemFree(subs.pElems);
        return codes;
    }
    // The same through ISubLineWalk, which lends each line.
    static std::string WalkedCodes(ILine* parent)
    {
        kv::ComPtr<ISubLineWalk> walk;
        if (parent->QueryInterface(IID_ISubLineWalk, walk.PutVoid()) != S_OK)
            return "(no walk)";
        std::string codes;
        walk->WalkSubLines(
            GUID_NULL, 1,
            [](void* context, ILine* sub) noexcept {
                kv::ComPtr<IPlanJobLine> job;
                sub->QueryInterface(IID_IPlanJobLine, job.PutVoid());
                kv::Bstr code;
                job->GetCode(&code);
                *static_cast<std::string*>(context) += code.Utf8();
                // Returning true lets the walk go on to the next sub-line.
                return true;
            },
            &codes);
        return codes;
    }
    // Copies one ID out of the full array before freeing it. The index counts from 0 in the
    // present order and must lie within the list.
    GUID IdOf(int index)
    {
        tagCAUUID ids{};
        line->GetSubLineIDs(GUID_NULL, &ids, 1);
        GUID id = ids.pElems[index];
        CoTaskMemFree(ids.pElems);
        return id;
    }
    kv::ComPtr<CJobLine> line;
};

}  // namespace

TEST_F(JobLineSubLines, MoveWithinTheList)
{
    // The cases form a chain: each starts from the order the one before left. From ABC, moving
    // index 2 to the front gives CAB, and moving index 0 (now C) to the end gives ABC again.
    // Reordering or dropping a case changes what the later ones expect.
    struct Case {
        int from;
        int pos;
        int posLine;  // index of the position line, -1 for none
        HRESULT hr;
        const char* order;
    } cases[] = {
        {2, ISP_FIRST, -1, S_OK, "CAB"},   {0, ISP_LAST, -1, S_OK, "ABC"},  {0, ISP_AFTER, 1, S_OK, "BAC"},
        {1, ISP_BEFORE, 0, S_OK, "ABC"},   {0, ISP_BEFORE, -1, E_INVALIDARG, "ABC"},
        {0, 7, -1, S_OK, "BCA"},           {1, ISP_AFTER, 2, S_OK, "BAC"},
        {0, ISP_AFTER, 0, S_OK, "BAC"},    {0, ISP_BEFORE, 1, S_OK, "BAC"},
    };
    for (const Case& c : cases) {
        // The position index refers to the order before the move, so both IDs are resolved before
        // MoveSubLine runs.
        const GUID pos = c.posLine >= 0 ? IdOf(c.posLine) : GUID_NULL;
        EXPECT_EQ(line->MoveSubLine(IdOf(c.from), pos, c.pos), c.hr);
        EXPECT_EQ(Codes(line.Get()), c.order);
        EXPECT_EQ(WalkedCodes(line.Get()), c.order);
    }
    GUID unknown{};
    CoCreateGuid(&unknown);
    // An ID that belongs to no sub-line is refused even with a valid position.
    EXPECT_EQ(line->MoveSubLine(unknown, GUID_NULL, ISP_FIRST), E_INVALIDARG);
}

TEST_F(JobLineSubLines, InsertAfterALineFurtherDownGoesToItsParent)
{
    auto b = IdOf(1);
    kv::ComPtr<ILine> bLine;
    ASSERT_EQ(line->GetSubLine(b, &bLine), S_OK);
    auto inner = NewJobLine();
    inner->put_Code(kv::Bstr(u"b1"));
    EXPECT_EQ(Insert(line.Get(), nullptr, ISP_LAST), E_FAIL) << "no line to insert";
    // The position fields stay zero. B has no sub-lines yet, so b1 becomes its only one.
    INSERT_SUBLINE_STRUCT iss{};
    iss.iFlags = ISS_INSERT;
    iss.pLine = inner.Get();
    ASSERT_EQ(bLine->InsertSubLine(&iss), S_OK);
    GUID innerID{};
    inner->GetID(&innerID);

    auto extra = NewJobLine();
    extra->put_Code(kv::Bstr(u"b2"));
    // The call goes to the outer line, but the position line b1 sits under B, so b2 lands beside
    // it and the outer list stays ABC.
    ASSERT_EQ(Insert(line.Get(), extra.Get(), ISP_AFTER, innerID), S_OK);
    EXPECT_EQ(Codes(line.Get()), "ABC");
    EXPECT_EQ(Codes(bLine.Get()), "b1b2");

    GUID nowhere{};
    CoCreateGuid(&nowhere);
    auto lost = NewJobLine();
    // A position line found nowhere fails the insertion instead of falling back to the end of the
    // list.
    EXPECT_EQ(Insert(line.Get(), lost.Get(), ISP_BEFORE, nowhere), E_FAIL);
    EXPECT_EQ(Codes(line.Get()), "ABC");
}

TEST_F(JobLineSubLines, LevelChanges)
{
    EXPECT_EQ(line->ChangeLineLevel(IdOf(0), 1, 1), E_FAIL) << "the first line has no sibling before it";
    EXPECT_EQ(line->ChangeLineLevel(IdOf(0), 1, 0), E_FAIL);
    // The last argument 1 only asks whether the change is possible, while 0 carries it out.
    EXPECT_EQ(line->ChangeLineLevel(IdOf(1), 1, 1), S_OK);
    EXPECT_EQ(Codes(line.Get()), "ABC") << "a test changes nothing";
    const GUID a = IdOf(0);
    // Going one level down makes B a sub-line of the sibling before it, which is A.
    ASSERT_EQ(line->ChangeLineLevel(IdOf(1), 1, 0), S_OK);
    EXPECT_EQ(Codes(line.Get()), "AC");
    kv::ComPtr<ILine> aLine;
    line->GetSubLine(a, &aLine);
    EXPECT_EQ(Codes(aLine.Get()), "B");
    EXPECT_EQ(line->ChangeLineLevel(a, 0, 1), E_FAIL) << "a line without an owner cannot give a sub-line up";

    EXPECT_EQ(line->RemoveAllSubLines(), S_OK);
    // Starting from -1 shows that the call really writes the 0.
    int count = -1;
    line->GetSubLineCount(GUID_NULL, &count, 0);
    EXPECT_EQ(count, 0);
}

TEST_F(JobLineSubLines, ScriptCollectionAnswersABadIndexWithoutErrorText)
{
    kv::ComPtr<_ILines> lines;
    ASSERT_EQ(line->get_SubLines(kv::Variant(0, VT_I2), &lines), S_OK);
    int count = 0;
    EXPECT_EQ(lines->get_Count(&count), S_OK);
    EXPECT_EQ(count, 3);
    kv::Variant item;
    // Items count from 0, so index 2 is the third sub-line, C.
    EXPECT_EQ(lines->get_Item(2, &item), S_OK);
    kv::ComPtr<IPlanJobLine> job;
    ASSERT_EQ(item.pdispVal->QueryInterface(IID_IPlanJobLine, job.PutVoid()), S_OK);
    kv::Bstr code;
    job->GetCode(&code);
    EXPECT_EQ(code.Utf8(), "C");
    for (int bad : {-1, 3}) {
        // Clears any error object left on the thread, so that the S_FALSE below, meaning there is
        // none, speaks for get_Item alone.
        kv::ClearError();
        EXPECT_EQ(lines->get_Item(bad, &item), DISP_E_BADINDEX) << bad;
        kv::ComPtr<IErrorInfo> info;
        EXPECT_EQ(GetErrorInfo(0, &info), S_FALSE) << bad;
    }
    EXPECT_EQ(line->get_SubLines(kv::Variant(1.5), &lines), DISP_E_BADVARTYPE);
}

// A script passes its variables by reference: the type argument is looked
// through, as the generic line does, and a by-reference value of a wrong
// type is still refused.
TEST_F(JobLineSubLines, ScriptCollectionTakesTheTypeByReference)
{
    struct Case {
        const char* name;
        VARIANT inner;
        HRESULT expected;
    };
    VARIANT index{};
    index.vt = VT_I2;
    index.iVal = 0;
    VARIANT real{};
    real.vt = VT_R8;
    real.dblVal = 1.5;
    for (Case c : {Case{"index", index, S_OK}, Case{"real", real, DISP_E_BADVARTYPE}}) {
        VARIANT byRef{};
        byRef.vt = VT_BYREF | VT_VARIANT;
        // Points into the loop's own copy of the case, which outlives the call.
        byRef.pvarVal = &c.inner;
        kv::ComPtr<_ILines> lines;
        EXPECT_EQ(line->get_SubLines(byRef, &lines), c.expected) << c.name;
        // Stays 0 when the refused call hands out no collection.
        int count = 0;
        if (lines)
            lines->get_Count(&count);
        EXPECT_EQ(count, c.expected == S_OK ? 3 : 0) << c.name;
    }
}
