// The smallest plan a line test needs: an owner (standing in for a master),
// two line types, and helpers to build trees under the owner.
#pragma once

#include <gtest/gtest.h>

#include "Line.h"
#include "common/testing/MemoryStreams.h"
#include "support/TestObjects.h"

#include <set>

namespace ostrel::test {

// An absent cell reads as -1, so a cell whose value is -1 cannot be told from one that is not
// there; give test cells other values. A cell that is found must have a data object, because its
// pointer is used unchecked.
inline int CellValue(ILine* line, int id)
{
    kv::ComPtr<ICell> cell;
    if (line->GetCellByID(id, &cell) != S_OK)
        return -1;
    kv::ComPtr<_IData> data;
    cell->GetData(&data);
    int v = 0;
    data->get_Int(&v);
    return v;
}

// The result is null when the line has no such cell. The returned pointer holds its own reference
// to the data, so callers can read or change the value after the local cell pointer is gone. Tests
// that write through it with put_Int change the value held in the line itself.
inline kv::ComPtr<_IData> CellData(ILine* line, int id)
{
    kv::ComPtr<ICell> cell;
    kv::ComPtr<_IData> data;
    if (line->GetCellByID(id, &cell) == S_OK)
        cell->GetData(&data);
    return data;
}

class LineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterTestClasses();
        owner = Make<COwner>();
        job.typeID = kJobType;
        job.name = u"Работа";
        job.flags = 0x40;
        // Each cell is given as ID, name, starting value and flags, so a new line of this type
        // reads 5 from cell 100 and 7 from cell 102.
        job.cells = {{100, u"Volume", 5, 1}, {101, u"Name", 0, 0}, {102, u"Cost", 7, 1}};
        job.scripts = {{u"OnCreate", u""}, {u"Check", u"x = 1"}};
        job.pages = {u"KVT.LinePropPage", u"kvt.linepropPAGE", u"Other.Page"};
        resource.typeID = kResourceType;
        resource.name = u"Машина";
        resource.cells = {{5, u"Rate", 1, 1}, {9, u"Amount", 2, 1}, {20, u"Code", 3, 0}};
        owner->types[job.name] = MakeTypeInfo(job);
        owner->types[resource.name] = MakeTypeInfo(resource);
    }

    // The line comes back initialized but with no site and no parent. The name is kept only in the
    // owner, under the line's GUID, so that tests can compare readable names; a line that later
    // gets another GUID is no longer found under it.
    kv::ComPtr<ILine> NewLine(const TypeDef& type, const std::string& name = {})
    {
        kv::ComPtr<ILine> line;
        EXPECT_EQ(CreateLine(&line), S_OK);
        EXPECT_EQ(line->Init(MakeTypeInfo(type)), S_OK);
        if (!name.empty())
            owner->names[Id(line)] = name;
        return line;
    }

    // A line inserted under parent with only ISS_INSERT at the end.
    kv::ComPtr<ILine> Child(ILine* parent, const std::string& name, const TypeDef& type)
    {
        auto line = NewLine(type, name);
        INSERT_SUBLINE_STRUCT s{};
        s.iFlags = ISS_INSERT;
        s.pLine = line;
        s.iPos = ISP_LAST;
        EXPECT_EQ(parent->InsertSubLine(&s), S_OK);
        return line;
    }

    // top (sited under the owner) -> a -> a1 -> a11, a -> a2; top -> b.
    void BuildTree()
    {
        top = NewLine(job, "top");
        ASSERT_EQ(top->SetSite(owner, 77), S_OK);
        a = Child(top, "a", job);
        a1 = Child(a, "a1", resource);
        a11 = Child(a1, "a11", resource);
        a2 = Child(a, "a2", resource);
        b = Child(top, "b", job);
        // Drops whatever events the building caused, so that a test sees only those of its own
        // steps.
        owner->events.clear();
    }

    static GUID Id(ILine* line)
    {
        GUID id{};
        line->GetID(&id);
        return id;
    }

    std::vector<std::string> SubLineNames(ILine* line, int onlyFirstLevel)
    {
        // GUID_NULL asks for lines of every type. With onlyFirstLevel at 0 the IDs of deeper lines
        // come too.
        tagCAUUID ids{};
        EXPECT_EQ(line->GetSubLineIDs(GUID_NULL, &ids, onlyFirstLevel), S_OK);
        std::vector<std::string> names;
        for (ULONG i = 0; i < ids.cElems; ++i)
            names.push_back(owner->Name(ids.pElems[i]));
        // The ID array belongs to the caller, and the names are copied out of it before it is
        // freed.
        CoTaskMemFree(ids.pElems);
        return names;
    }

    // The lines ISubLineWalk visits, the walk ended after `most` of them.
    static std::vector<ILine*> WalkedLines(ILine* line, const GUID& type, int onlyFirstLevel, size_t most = SIZE_MAX)
    {
        // The callback captures nothing, so the list and the limit reach it through the context
        // pointer.
        struct SWalked {
            std::vector<ILine*> lines;
            size_t most;
        } walked{{}, most};
        kv::ComPtr<ISubLineWalk> walk;
        EXPECT_EQ(line->QueryInterface(IID_ISubLineWalk, walk.PutVoid()), S_OK);
        const HRESULT hr = walk->WalkSubLines(
            type, onlyFirstLevel,
            [](void* context, ILine* visited) noexcept {
                auto& w = *static_cast<SWalked*>(context);
                w.lines.push_back(visited);
                // The line is recorded before the limit is tested: with most at 2, the second line
                // is kept and then the walk ends.
                return w.lines.size() < w.most;
            },
            &walked);
        // A walk that the callback ended must answer S_FALSE, even if the line it stopped at was
        // the last one. The pointers returned hold no references, so the tree must outlive them.
        EXPECT_EQ(hr, walked.lines.size() < most ? S_OK : S_FALSE);
        return walked.lines;
    }

    // Members are destroyed in reverse order, so the fixture lets go of its lines before its
    // owner.
    kv::ComPtr<COwner> owner;
    TypeDef job, resource;
    kv::ComPtr<ILine> top, a, a1, a11, a2, b;
};

}  // namespace ostrel::test
