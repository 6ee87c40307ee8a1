// The sub-line container and the GUID index of a tree's top line.
#include "LineFixture.h"

#include <string>

namespace ostrel::test {
namespace {

TEST_F(LineTest, SubLineListsGoDepthFirstParentBeforeChildren)
{
    // The tree is top with a and b below it, a1 and a2 below a, and a11 below a1. The direct lines
    // a and b are jobs and the deeper three are resources, hence 5 lines at full depth, 2 on the
    // first level, no resource on the first level and 3 resources at full depth.
    BuildTree();
    EXPECT_EQ(SubLineNames(top, 0), (std::vector<std::string>{"a", "a1", "a11", "a2", "b"}));
    EXPECT_EQ(SubLineNames(top, 1), (std::vector<std::string>{"a", "b"}));
    struct Case {
        GUID type;
        int onlyFirst;
        int count;
    } cases[] = {{GUID_NULL, 0, 5}, {GUID_NULL, 1, 2}, {kJobType, 1, 2}, {kResourceType, 1, 0}, {kResourceType, 0, 3}};
    for (auto& c : cases) {
        // Starting at -1 makes a call that answers S_OK without writing the count fail, even where
        // 0 is expected.
        int count = -1;
        EXPECT_EQ(top->GetSubLineCount(c.type, &count, c.onlyFirst), S_OK);
        EXPECT_EQ(count, c.count);
        // The lines listed are the lines counted, each of the asked type.
        tagCAUNK listed{};
        EXPECT_EQ(top->GetSubLines(c.type, &listed, c.onlyFirst), S_OK);
        EXPECT_EQ(int(listed.cElems), c.count);
        EXPECT_EQ(listed.pElems == nullptr, c.count == 0);
        std::vector<ILine*> listedLines;
        for (ULONG i = 0; i < listed.cElems; ++i) {
            // The smart pointer drops its reference at the end of the pass. What goes into
            // listedLines is a bare pointer, good for comparing identity while the tree keeps the
            // lines alive.
            kv::ComPtr<ILine> line;
            GUID type{};
            ASSERT_EQ(listed.pElems[i]->QueryInterface(ILine::iid, line.PutVoid()), S_OK);
            line->GetType(&type);
            if (c.type != GUID_NULL)
                EXPECT_EQ(type, c.type);
            listedLines.push_back(line.Get());
            // The array comes with a reference per element, so the elements are released one by
            // one before the array itself is freed. An empty answer has a null array, which
            // CoTaskMemFree accepts.
            listed.pElems[i]->Release();
        }
        CoTaskMemFree(listed.pElems);
        // The walk meets the listed lines in their order.
        EXPECT_EQ(WalkedLines(top, c.type, c.onlyFirst), listedLines);
    }
    // A visit that answers false ends the walk.
    EXPECT_EQ(WalkedLines(top, GUID_NULL, 0, 2), (std::vector<ILine*>{a.Get(), a1.Get()}));
    // This lower-case name and the capitalised one given to AddSubLine further down both lead to
    // the resource type, so the count is a1, a11 and a2.
    int count = -1;
    EXPECT_EQ(top->GetSubLineCountByTypeName(u"машина", &count, 0), S_OK);
    EXPECT_EQ(count, 3);
    tagCAUNK lines{};
    EXPECT_EQ(top->GetSubLinesByTypeName(u"", &lines, 1), S_OK);
    EXPECT_EQ(lines.cElems, 2u);
    for (ULONG i = 0; i < lines.cElems; ++i)
        lines.pElems[i]->Release();
    CoTaskMemFree(lines.pElems);
    tagCAUUID none{};
    // A leaf is no error: b answers S_OK with a zero count and a null array.
    EXPECT_EQ(b->GetSubLineIDs(GUID_NULL, &none, 0), S_OK);
    EXPECT_EQ(none.cElems, 0u);
    EXPECT_EQ(none.pElems, nullptr);
}

// Short lists find a type's lines by the types they keep, long ones by an
// index: both answer alike while the list grows past that length, shrinks
// below it and its order changes.
TEST_F(LineTest, FirstLevelCountsListsAndWalksByTypeFollowEveryChange)
{
    auto t = NewLine(job, "top");
    // Keeps the lines alive after their removal and lets the removal loop pick them by the number
    // in their name.
    std::vector<kv::ComPtr<ILine>> held;
    // The unfiltered walk is the reference here: its lines are sorted by the type they report, and
    // the count, walk and list for a type must then agree with that. A fault in the unfiltered
    // walk itself would not show up.
    auto check = [&](const std::string& step) {
        SCOPED_TRACE(step);
        // Each type with its lines in the list's order; a type no line has.
        std::vector<std::pair<GUID, std::vector<ILine*>>> byType{{kJobType, {}}, {kResourceType, {}}, {GUID{1}, {}}};
        for (ILine* line : WalkedLines(t, GUID_NULL, 1)) {
            GUID type{};
            line->GetType(&type);
            for (auto& [known, lines] : byType)
                if (known == type)
                    lines.push_back(line);
        }
        for (const auto& [type, expected] : byType) {
            int count = -1;
            EXPECT_EQ(t->GetSubLineCount(type, &count, 1), S_OK);
            EXPECT_EQ(count, int(expected.size()));
            EXPECT_EQ(WalkedLines(t, type, 1), expected);
            tagCAUNK listed{};
            EXPECT_EQ(t->GetSubLines(type, &listed, 1), S_OK);
            std::vector<ILine*> lines;
            for (ULONG i = 0; i < listed.cElems; ++i) {
                kv::ComPtr<ILine> line;
                listed.pElems[i]->QueryInterface(ILine::iid, line.PutVoid());
                lines.push_back(line.Get());
                listed.pElems[i]->Release();
            }
            CoTaskMemFree(listed.pElems);
            EXPECT_EQ(lines, expected);
        }
        // A visit that answers false ends the walk.
        const std::vector<ILine*>& resources = byType[1].second;
        // The last argument stops the walk after that many lines, so one resource is expected
        // however many there are. The guard is needed because front() on an empty vector is
        // undefined.
        if (!resources.empty())
            EXPECT_EQ(WalkedLines(t, kResourceType, 1, 1), (std::vector<ILine*>{resources.front()}));
    };
    // Every third line is a job: n2, n5, n8 and n11 among 8 resources. Checking after each append
    // covers the step at which lookup changes over, without the test having to know that length.
    for (int i = 0; i < 12; ++i) {
        held.push_back(Child(t, "n" + std::to_string(i), i % 3 == 2 ? job : resource));
        check("appended " + std::to_string(i + 1));
    }
    // A line put in front shifts the position of the other twelve, so anything kept by position
    // has to be brought up to date. The jobs now read first, n2, n5, n8, n11.
    auto first = NewLine(job, "first");
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_INSERT;
    s.pLine = first;
    s.iPos = ISP_FIRST;
    ASSERT_EQ(t->InsertSubLine(&s), S_OK);
    check("inserted first");
    // The same jobs must now be listed as n2, n5, n8, n11, first: the order within a type follows
    // the list, not the time of insertion.
    ASSERT_EQ(t->MoveSubLine(Id(first), GUID_NULL, ISP_LAST), S_OK);
    check("moved last");
    // Takes n0 to n7 out from the front, from 13 lines down to 5: n8, n9, n10, n11 and first. Two
    // resources and three jobs remain.
    for (int i = 0; i < 8; ++i) {
        ASSERT_EQ(t->RemoveSubLine(Id(held[size_t(i)]), nullptr), S_OK);
        check("removed " + std::to_string(i + 1));
    }
    // Repeats the reordering on the list now that it is short, where the jobs become first, n8,
    // n11.
    ASSERT_EQ(t->MoveSubLine(Id(first), GUID_NULL, ISP_FIRST), S_OK);
    check("moved first");
}

// Lines of more types than a thread keeps at hand are counted and walked by
// their own type, in a short list and in one long enough to be indexed.
TEST_F(LineTest, CountsAndWalksByTypeHoldAcrossManyTypes)
{
    std::vector<TypeDef> types;
    // The types are copies of the resource type whose IDs differ in the first GUID field alone, so
    // a match has to take that field into account.
    for (uint32_t k = 0; k < 7; ++k) {
        TypeDef type = resource;
        type.typeID = GUID{0x5AB00 + k, 0x11, 0x22, {1, 2, 3, 4, 5, 6, 7, 8}};
        types.push_back(type);
    }
    // One line per type makes a list of 7, three per type a list of 21.
    for (size_t perType : {1, 3}) {
        SCOPED_TRACE(perType);
        auto t = NewLine(job, "top");
        std::vector<kv::ComPtr<ILine>> held;
        std::vector<std::vector<ILine*>> expected(types.size());
        for (size_t i = 0; i < perType * types.size(); ++i) {
            // Types are dealt out in rotation, so lines of one type are never neighbours. With
            // three per type, type 2 owns n2, n9 and n16, in that order.
            held.push_back(Child(t, "n" + std::to_string(i), types[i % types.size()]));
            expected[i % types.size()].push_back(held.back().Get());
        }
        for (size_t k = 0; k < types.size(); ++k) {
            int count = -1;
            EXPECT_EQ(t->GetSubLineCount(types[k].typeID, &count, 1), S_OK);
            EXPECT_EQ(count, int(perType));
            EXPECT_EQ(WalkedLines(t, types[k].typeID, 1), expected[k]);
        }
    }
}

TEST_F(LineTest, RemovingALineWithThreeDescendantsReportsFourRemovals)
{
    BuildTree();
    kv::ComPtr<ILine> removed;
    ASSERT_EQ(top->RemoveSubLine(Id(a), &removed), S_OK);
    // The line named in the call is reported with its host, its descendants with null, parents
    // before children.
    EXPECT_EQ(owner->events, (std::vector<std::string>{"removed a top", "removed a1 null", "removed a11 null",
                                                       "removed a2 null"}));
    // Of the five indexed lines b alone is left, so the whole subtree has to leave the index
    // together with a.
    EXPECT_EQ(static_cast<CLine*>(top.Get())->CacheSize(), 1u);
    EXPECT_TRUE(kv::SameObject(removed, a));
    kv::ComPtr<ILine> found;
    // The test still holds a11 and it still hangs below a, but top must no longer reach it.
    EXPECT_EQ(top->GetSubLine(Id(a11), &found), E_INVALIDARG);
    int level = 0;
    a->GetLevel(&level);
    // A line outside a tree reports level -1, while a top line is at level 0.
    EXPECT_EQ(level, -1);
}

TEST_F(LineTest, RemovingADeepLineReportsTheHolderAsHost)
{
    BuildTree();
    // The call is made on top, yet the event must name a, the line that really held a1.
    ASSERT_EQ(top->RemoveSubLine(Id(a1), nullptr), S_OK);
    EXPECT_EQ(owner->events, (std::vector<std::string>{"removed a1 a", "removed a11 null"}));
    EXPECT_EQ(top->RemoveSubLine(Id(a1), nullptr), E_INVALIDARG);
}

TEST_F(LineTest, RemovedLineSurvivesItsRemovalWithoutOtherReferences)
{
    BuildTree();
    // The ID has to be copied first, since a1 is cleared on the next line.
    GUID id = Id(a1);
    // With the fixture's references gone, the removal has to keep both lines alive itself until
    // their two events are out.
    a1 = nullptr;
    a11 = nullptr;
    EXPECT_EQ(top->RemoveSubLine(id, nullptr), S_OK);
    EXPECT_EQ(owner->events.size(), 2u);
}

TEST_F(LineTest, TopLineIndexFollowsSetIdAndMiddleLinesWalk)
{
    BuildTree();
    kv::ComPtr<ILine> found;
    ASSERT_EQ(top->GetSubLine(Id(a11), &found), S_OK);
    EXPECT_TRUE(kv::SameObject(found, a11));
    // The old ID is remembered so that both halves of a rename can be checked: the old entry is
    // gone and the new one leads to the same line.
    GUID oldId = Id(a11), newId{};
    CoCreateGuid(&newId);
    ASSERT_EQ(a11->SetID(newId), S_OK);
    EXPECT_EQ(top->GetSubLine(oldId, &found), E_INVALIDARG);
    ASSERT_EQ(top->GetSubLine(newId, &found), S_OK);
    EXPECT_TRUE(kv::SameObject(found, a11));
    ASSERT_EQ(a->GetSubLine(newId, &found), S_OK);  // a holds no index: it walks
    EXPECT_TRUE(kv::SameObject(found, a11));
    EXPECT_TRUE(static_cast<CLine*>(top.Get())->CacheEnabled());
    EXPECT_FALSE(static_cast<CLine*>(a.Get())->CacheEnabled());
    // Still five entries: the rename replaced one and did not add another.
    EXPECT_EQ(static_cast<CLine*>(top.Get())->CacheSize(), 5u);
    EXPECT_EQ(top->GetSubLine(newId, nullptr), E_POINTER);
}

// While the top line's index holds every line of its tree, a miss is the
// answer: it is the walk's answer, for lines never there and lines gone.
TEST_F(LineTest, CompleteIndexAnswersAMissAsTheWalkDoes)
{
    BuildTree();
    auto* topLine = static_cast<CLine*>(top.Get());
    GUID unknown{};
    CoCreateGuid(&unknown);
    const GUID gone = Id(a11);
    ASSERT_EQ(a1->RemoveSubLine(gone, nullptr), S_OK);
    auto c = Child(b, "c", job);  // added, then moved a level up
    // Called on b, with 0 as the target level, this moves c from b to top. The index must still
    // find it afterwards.
    ASSERT_EQ(b->ChangeLineLevel(Id(c), 0, 0), S_OK);
    // Without a complete index the misses below would be answered by the walk, and the test would
    // prove nothing about the index.
    ASSERT_TRUE(topLine->CacheComplete());
    struct Case {
        GUID id;
        ILine* line;  // null: none
    } cases[] = {{Id(a2), a2.Get()}, {Id(c), c.Get()}, {unknown, nullptr}, {gone, nullptr}, {Id(top), nullptr}, {GUID_NULL, nullptr}};
    // A line is not among its own sub-lines, so top's own ID is a miss like an unknown one.
    for (const Case& k : cases) {
        kv::ComPtr<ILine> found;
        EXPECT_EQ(top->GetSubLine(k.id, &found), k.line ? S_OK : E_INVALIDARG);
        EXPECT_TRUE(k.line ? kv::SameObject(found, k.line) : !found);
    }
    EXPECT_EQ(top->GetSubLine(unknown, nullptr), E_POINTER);
}

// Two lines of one ID: the index names one, and no longer holds every line,
// so a miss asks the walk. Removing a subtree takes all of its lines out of
// the index, even when one of its IDs is missing from it.
TEST_F(LineTest, IndexWithTwoLinesOfOneIdFallsBackToTheWalk)
{
    BuildTree();
    auto* topLine = static_cast<CLine*>(top.Get());
    // Both IDs are copied now because the lines they belong to are let go before the lookups.
    const GUID shared = Id(a1), a2Id = Id(a2);
    ASSERT_EQ(a11->SetID(shared), S_OK);  // a1 and a11 share an ID
    ASSERT_EQ(b->SetID(shared), S_OK);  // and b too
    EXPECT_FALSE(topLine->CacheComplete());
    // a goes, with the line the index names by the shared ID and a2 after it.
    kv::ComPtr<ILine> removed;
    ASSERT_EQ(top->RemoveSubLine(Id(a), &removed), S_OK);
    // Drops the test's last references to the removed subtree, so an index entry left behind would
    // point at a destroyed line.
    removed = nullptr;
    a = a1 = a11 = a2 = nullptr;
    kv::ComPtr<ILine> found;
    ASSERT_EQ(top->GetSubLine(shared, &found), S_OK);  // b, still in the tree
    EXPECT_TRUE(kv::SameObject(found, b));
    EXPECT_EQ(top->GetSubLine(a2Id, &found), E_INVALIDARG);
    EXPECT_FALSE(found);
    // The index is empty although b is still in the tree: the entry for the shared ID went with
    // the subtree, and b was found by walking.
    EXPECT_EQ(topLine->CacheSize(), 0u);
}

TEST_F(LineTest, UnsitedLineStillFindsItsDescendants)
{
    // No site is set on root, so its index stays off and the lookup two levels down has to walk.
    auto root = NewLine(job, "root");
    auto c = Child(root, "c", job);
    auto cc = Child(c, "cc", resource);
    kv::ComPtr<ILine> found;
    EXPECT_EQ(root->GetSubLine(Id(cc), &found), S_OK);
    EXPECT_FALSE(static_cast<CLine*>(root.Get())->CacheEnabled());
}

TEST_F(LineTest, InsertPositions)
{
    struct Case {
        int iPos;
        const char* posLine;  // "", "x", "y", "z" or "deep"
        HRESULT hr;
        std::vector<std::string> order;  // direct sub-lines of top afterwards
    } cases[] = {
        {ISP_FIRST, "", S_OK, {"n", "x", "y", "z"}},
        {ISP_LAST, "", S_OK, {"x", "y", "z", "n"}},
        {ISP_BEFORE, "y", S_OK, {"x", "n", "y", "z"}},
        {ISP_AFTER, "y", S_OK, {"x", "y", "n", "z"}},
        {ISP_AFTER, "z", S_OK, {"x", "y", "z", "n"}},
        {ISP_BEFORE, "", S_OK, {"x", "y", "z", "n"}},
        {7, "x", S_OK, {"x", "y", "z", "n"}},
        {ISP_BEFORE, "missing", E_FAIL, {"x", "y", "z"}},
    };
    for (const Case& c : cases) {
        // A fresh owner and tree per row keep one insert from affecting the next.
        owner = Make<COwner>();
        auto t = NewLine(job, "top");
        t->SetSite(owner, 1);
        std::map<std::string, GUID> ids;
        for (const char* n : {"x", "y", "z"})
            ids[n] = Id(Child(t, n, job));
        auto n = NewLine(job, "n");
        INSERT_SUBLINE_STRUCT s{};
        // ISS_RETURN_ID asks for the new line's ID in guidRetID and ISS_NOTIFY for the event. The
        // owner is expected to receive the same flags the caller passed.
        s.iFlags = ISS_INSERT | ISS_NOTIFY | ISS_RETURN_ID;
        s.pLine = n;
        s.iPos = c.iPos;
        if (std::string(c.posLine) == "missing")
            CoCreateGuid(&s.guidPosLineID);
        else if (*c.posLine)
            s.guidPosLineID = ids[c.posLine];
        // Discards whatever was recorded while x, y and z were added, so that the insert under
        // test stands alone.
        owner->events.clear();
        // An iPos outside the named positions, such as 7, appends even when a position line is
        // given. A position line that cannot be found fails and leaves the list as it was.
        EXPECT_EQ(t->InsertSubLine(&s), c.hr) << c.iPos << c.posLine;
        EXPECT_EQ(SubLineNames(t, 1), c.order) << c.iPos << c.posLine;
        if (c.hr == S_OK) {
            EXPECT_EQ(s.guidRetID, Id(n));
            EXPECT_EQ(owner->events, (std::vector<std::string>{"added n " + std::to_string(s.iFlags)}));
        }
    }
}

TEST_F(LineTest, InsertAfterADeepLineGoesToItsParent)
{
    BuildTree();
    auto n = NewLine(resource, "n");
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_INSERT;
    s.pLine = n;
    s.iPos = ISP_AFTER;
    // The position line decides the parent: n lands in a between a1 and a2, although the insert is
    // called on top.
    s.guidPosLineID = Id(a1);
    ASSERT_EQ(top->InsertSubLine(&s), S_OK);
    EXPECT_EQ(SubLineNames(a, 1), (std::vector<std::string>{"a1", "n", "a2"}));
    kv::ComPtr<ILine> found;
    // The new line must also be reachable by ID from top, two levels above it.
    EXPECT_EQ(top->GetSubLine(Id(n), &found), S_OK);
}

TEST_F(LineTest, AddSubLineCreatesInitialisesAndAnnounces)
{
    BuildTree();
    kv::ComPtr<_ILine> disp;
    b->QueryInterface(IID__ILine, disp.PutVoid());
    kv::ComPtr<_ILine> created;
    kv::Variant noPos;
    // The line is created from its type name and added to b, and the owner still hears of it.
    ASSERT_EQ(disp->AddSubLine(kv::Bstr(u"Машина"), ISP_LAST, noPos, &created), S_OK);
    kv::ComPtr<ILine> line;
    created->QueryInterface(IID_ILine, line.PutVoid());
    GUID type{};
    line->GetType(&type);
    EXPECT_EQ(type, kResourceType);
    ASSERT_EQ(owner->events.size(), 1u);
    EXPECT_EQ(owner->events[0], "added ? " + std::to_string(0xF3));
    kv::ComPtr<_ILine> notCreated;
    // An unknown type name is refused, and so is a null line to delete, with different error
    // codes.
    EXPECT_EQ(disp->AddSubLine(kv::Bstr(u"Unknown"), ISP_LAST, noPos, &notCreated), E_INVALIDARG);
    EXPECT_EQ(disp->DelSubLine(created), S_OK);
    EXPECT_EQ(disp->DelSubLine(nullptr), E_POINTER);
}

TEST_F(LineTest, MoveSubLine)
{
    struct Case {
        // A function rather than a GUID, because the IDs exist only once the row's own tree is
        // built. The lambdas capture nothing, so they convert to this plain pointer.
        GUID (*pos)(const std::map<std::string, GUID>&);
        int iPos;
        HRESULT hr;
        std::vector<std::string> order;
        // In these rows an event names the moved line, the line that followed it before and the
        // one that follows it now, null at the end. Moving y first gives "moved y z x". A move
        // that leaves the order as it was succeeds without an event.
        std::vector<std::string> events;
    } cases[] = {
        {[](auto&) { return GUID_NULL; }, ISP_FIRST, S_OK, {"y", "x", "z"}, {"moved y z x"}},
        {[](auto&) { return GUID_NULL; }, ISP_LAST, S_OK, {"x", "z", "y"}, {"moved y z null"}},
        {[](auto& m) { return m.at("y"); }, ISP_BEFORE, S_OK, {"x", "y", "z"}, {}},
        {[](auto& m) { return m.at("y"); }, ISP_AFTER, S_OK, {"x", "y", "z"}, {}},
        {[](auto& m) { return m.at("x"); }, ISP_AFTER, S_OK, {"x", "y", "z"}, {}},
        {[](auto& m) { return m.at("z"); }, ISP_AFTER, S_OK, {"x", "z", "y"}, {"moved y z null"}},
        {[](auto&) { return GUID_NULL; }, ISP_BEFORE, E_INVALIDARG, {"x", "y", "z"}, {}},
    };
    for (const Case& c : cases) {
        owner = Make<COwner>();
        auto t = NewLine(job, "top");
        t->SetSite(owner, 1);
        std::map<std::string, GUID> ids;
        for (const char* n : {"x", "y", "z"})
            ids[n] = Id(Child(t, n, job));
        owner->events.clear();
        EXPECT_EQ(t->MoveSubLine(ids["y"], c.pos(ids), c.iPos), c.hr);
        EXPECT_EQ(SubLineNames(t, 1), c.order);
        EXPECT_EQ(owner->events, c.events);
    }
}

TEST_F(LineTest, ChangeLineLevelBothWays)
{
    // The second argument picks the direction, 1 for deeper and 0 for up. A nonzero third argument
    // asks whether the change is possible without making it.
    BuildTree();
    // Deeper: b goes under its preceding sibling a.
    EXPECT_EQ(top->ChangeLineLevel(Id(a), 1, 1), E_FAIL);  // the first sub-line
    // Going deeper needs a preceding sibling to become the parent. The first sub-line has none, so
    // the real change fails just as the trial did.
    EXPECT_EQ(top->ChangeLineLevel(Id(a), 1, 0), E_FAIL);
    EXPECT_EQ(top->ChangeLineLevel(Id(b), 1, 1), S_OK);
    EXPECT_EQ(SubLineNames(top, 1), (std::vector<std::string>{"a", "b"}));  // test only
    // Gives b a descendant, so the move has a subtree to carry along.
    auto bb = Child(b, "bb", resource);
    owner->events.clear();
    ASSERT_EQ(top->ChangeLineLevel(Id(b), 1, 0), S_OK);
    EXPECT_EQ(SubLineNames(top, 1), (std::vector<std::string>{"a"}));
    EXPECT_EQ(SubLineNames(a, 1), (std::vector<std::string>{"a1", "a2", "b"}));
    // The moved line is reported with its old and new parent, its descendant with two nulls, since
    // bb keeps its parent.
    EXPECT_EQ(owner->events, (std::vector<std::string>{"level b top a", "level bb null null"}));
    int level = 0;
    bb->GetLevel(&level);
    // The level is counted from top at 0: a is 1, b is 2 and bb is 3.
    EXPECT_EQ(level, 3);

    // Up: a1 leaves a and comes right after a in top.
    EXPECT_EQ(top->ChangeLineLevel(Id(a), 0, 1), E_FAIL);  // top's level is 0
    EXPECT_EQ(a->ChangeLineLevel(Id(a1), 0, 1), S_OK);
    owner->events.clear();
    ASSERT_EQ(a->ChangeLineLevel(Id(a1), 0, 0), S_OK);
    EXPECT_EQ(SubLineNames(top, 1), (std::vector<std::string>{"a", "a1"}));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"level a1 a top", "level a11 null null"}));
    kv::ComPtr<ILine> found;
    EXPECT_EQ(top->GetSubLine(Id(a11), &found), S_OK);
    // Both moves leave the index size alone: the five original lines and bb.
    EXPECT_EQ(static_cast<CLine*>(top.Get())->CacheSize(), 6u);
}

TEST_F(LineTest, RemoveAllSubLinesDropsTheTreeSilently)
{
    BuildTree();
    EXPECT_EQ(top->RemoveAllSubLines(), S_OK);
    int count = -1;
    top->GetSubLineCount(GUID_NULL, &count, 0);
    EXPECT_EQ(count, 0);
    // Unlike RemoveSubLine, clearing the whole list reports nothing to the owner, but the index
    // must be emptied all the same.
    EXPECT_TRUE(owner->events.empty());
    EXPECT_EQ(static_cast<CLine*>(top.Get())->CacheSize(), 0u);
}

TEST_F(LineTest, SubLinesCollectionAnswersABadIndexWithErrorText)
{
    BuildTree();
    kv::ComPtr<_ILines> lines;
    // A short integer zero is accepted as no type filter, which gives the two direct lines a and
    // b. The double at the end of the test is refused as a type.
    kv::Variant type(0, VT_I2);
    ASSERT_EQ(static_cast<CLine*>(top.Get())->get_SubLines(type, &lines), S_OK);
    int count = 0;
    lines->get_Count(&count);
    EXPECT_EQ(count, 2);
    kv::Variant item;
    // Indexes start at zero, so 1 is the second and last of the two lines.
    EXPECT_EQ(lines->get_Item(1, &item), S_OK);
    EXPECT_EQ(lines->get_Item(-1, &item), DISP_E_BADINDEX);
    kv::ComPtr<IErrorInfo> info;
    // GetErrorInfo hands over the thread's current error object and clears it, so it has to be
    // read right after the failing call.
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    kv::Bstr text;
    info->GetDescription(&text);
    EXPECT_EQ(text.Str(), u"Неправильный индекс массива. Аргумент должен быть (zero-based) индексом.");
    kv::Variant badType(1.5);
    EXPECT_EQ(static_cast<CLine*>(top.Get())->get_SubLines(badType, &lines), DISP_E_BADVARTYPE);
}

}  // namespace
}  // namespace ostrel::test
