// The XML form of the types through the host's XML node objects: what is
// left out at its default, colours, elements that do not read, flags, the
// profile, and the fixture's round trip checked by xmllint.
#include <unistd.h>
#include <gtest/gtest.h>

#include "TypeFixture.h"

#include "XmlNode.h"
#include "types/TypeStreams.h"
#include "types/TypeXml.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace tavrin::types::test {
namespace {

using Element = kv::ComPtr<IXmlNodeElement>;
// The cast only drops const, so that u"" literals can be passed where an LPWSTR is asked for;
// nothing may write through the result.
LPWSTR W(const char16_t* text) { return const_cast<LPWSTR>(text); }

// A document with a root "Types" holding the written types.
struct Written {
    // The document is kept beside the root because the round-trip test renders it as a whole after
    // Write has returned.
    Element document, root;
};
// The checks are EXPECT and not ASSERT because a gtest ASSERT can't be used in a function that
// returns a value.
Written Write(const TypeSet& types)
{
    Written w;
    EXPECT_EQ(kvhost::CreateXmlDocument(&w.document), S_OK);
    EXPECT_EQ(w.document->CreateChildElement(W(u"Types"), 0, &w.root), S_OK);
    EXPECT_EQ(WriteTypesXml(w.root, types), S_OK);
    return w;
}

// The text must have "Types" as its outermost element. Only that element is returned; the local
// reference to the document is given up here.
Element Parse(const char16_t* text)
{
    Element document, root;
    EXPECT_EQ(kvhost::ParseXmlText(text, &document), S_OK);
    EXPECT_EQ(document->GetFirstChildElement(W(u"Types"), &root), S_OK);
    return root;
}

// Follows the first child of each name in turn, so later siblings of the same name are out of its
// reach. A missing step gives null, and an empty list gives the starting element back.
Element Path(IXmlNodeElement* from, std::initializer_list<const char16_t*> names)
{
    Element at = from;
    for (const char16_t* name : names) {
        Element next;
        if (at->GetFirstChildElement(W(name), &next) != S_OK)
            return nullptr;
        at = next;
    }
    return at;
}

bool Has(IXmlNodeElement* e, const char16_t* name)
{
    kv::Bstr value;
    return e->GetAttribute(W(name), &value) == S_OK;
}

// Builds the smallest set that holds a cell: one master, one line, one cell. The cell is copied,
// so a test may change its own afterwards without touching the set. The master keeps its default
// flags, which the flags test relies on.
TypeSet OneLine(int32_t flags, const CCellTblViewTypeData& cell)
{
    TypeSet types;
    auto master = std::make_shared<CMasterTblViewTypeData>();
    auto line = std::make_shared<CLineTblViewTypeData>();
    line->flags = flags;
    line->cells.push_back(std::make_shared<CCellTblViewTypeData>(cell));
    master->lines.push_back(line);
    types.masters.push_back(master);
    return types;
}

TEST(TypeXml, DefaultCellLeavesOutItsDefaultsAndReadsBackButForItsFont)
{
    CCellTblViewTypeData cell;
    cell.viewCellID = 4;
    // The font doesn't survive the XML: whatever is set here, the cell read back must hold
    // DefaultCellFont().
    cell.font[0] = 20;
    const Written w = Write(OneLine(3, cell));
    const Element e = Path(w.root, {u"MasterViewTypes", u"MasterViewType", u"Lines", u"Line", u"Cells", u"Cell"});
    ASSERT_TRUE(e);
    // These four stand at their defaults and must be missing; the attributes of the next loop are
    // written whatever their value.
    for (const char16_t* name : {u"BackColor", u"TextColor", u"DataCellID", u"Text"})
        EXPECT_FALSE(Has(e, name)) << kv::ToUtf8(name);
    for (const char16_t* name : {u"ID", u"X", u"Y", u"W", u"H", u"TextAlign", u"ReadOnly"})
        EXPECT_TRUE(Has(e, name)) << kv::ToUtf8(name);

    TypeSet read;
    ASSERT_EQ(ReadTypesXml(w.root, read), S_OK);
    ASSERT_EQ(read.masters.size(), 1u);
    const CellPtr back = read.masters[0]->lines.at(0)->cells.at(0);
    // The font is the one expected difference, so it is levelled before the comparison by bytes,
    // which then covers the rest of what BytesOf writes.
    cell.font = DefaultCellFont();
    EXPECT_EQ(BytesOf(*back), BytesOf(cell));
}

TEST(TypeXml, ColoursAsTable)
{
    // The second argument of ColorFromText is the fallback: "red" and the empty text give
    // 0xFFFFFF. Fewer than six digits still read as a number, so "#12" is 0x12. The three bytes of
    // 0x123456 differ, so a swap of red and blue would show as 0x563412.
    struct Case {
        const char16_t* text;
        uint32_t read;
    } const cases[] = {
        {u"#123456", 0x123456}, {u"#0000FF", 0x0000FF}, {u"red", 0xFFFFFF}, {u"#12", 0x12}, {u"", 0xFFFFFF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ColorFromText(c.text, 0xFFFFFF), c.read) << kv::ToUtf8(c.text);
    EXPECT_EQ(ColorText(0x123456), u"#123456");
    EXPECT_EQ(ColorText(0x0000FF), u"#0000FF");

    CCellTblViewTypeData cell;
    cell.backColor = 0x123456;
    cell.textColor = 0xABCDEF;
    const Written w = Write(OneLine(0, cell));
    const Element e = Path(w.root, {u"MasterViewTypes", u"MasterViewType", u"Lines", u"Line", u"Cells", u"Cell"});
    kv::Bstr back;
    ASSERT_EQ(e->GetAttribute(W(u"BackColor"), &back), S_OK);
    EXPECT_EQ(back.View(), u"#123456");
    TypeSet read;
    ReadTypesXml(w.root, read);
    EXPECT_EQ(read.masters[0]->lines[0]->cells[0]->backColor, 0x123456u);
    EXPECT_EQ(read.masters[0]->lines[0]->cells[0]->textColor, 0xABCDEFu);
}

TEST(TypeXml, ElementsThatDoNotReadAreLeftOutAndTheirSiblingsRead)
{
    // One element fails at each level: the cell with ID 'abc', the line whose ID is no GUID, and
    // the master with Flags 'x'. That leaves one master, two lines and, in the first line, two
    // cells.
    const Element root = Parse(u"<Types><MasterViewTypes>"
                               u"<MasterViewType ID='{22222222-0000-0000-0000-00000000000A}' Name='A'><Lines>"
                               u"<Line Name='no flags'><Cells>"
                               u"<Cell ID='abc'/><Cell ID='2' BackColor='red' TextColor='#00FF00'/><Cell/>"
                               u"</Cells></Line>"
                               u"<Line Name='flags' Flags='3'/>"
                               u"<Line Name='bad ID' ID='not a guid'/>"
                               u"</Lines></MasterViewType>"
                               u"<MasterViewType Flags='x'/>"
                               u"</MasterViewTypes></Types>");
    TypeSet read;
    read.CreateForm();
    ASSERT_EQ(ReadTypesXml(root, read), S_OK);
    EXPECT_TRUE(read.forms.empty()) << "reading replaces the form view types";
    ASSERT_EQ(read.masters.size(), 1u);
    EXPECT_EQ(read.masters[0]->typeID, kMasterA);
    const auto& lines = read.masters[0]->lines;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->flags, 0);
    EXPECT_EQ(lines[1]->flags, 3);
    // A missing ID reads as the null GUID, whereas an ID that can't be parsed drops the whole
    // line.
    EXPECT_EQ(lines[0]->typeID, GUID{});
    const auto& cells = lines[0]->cells;
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->viewCellID, 2);
    // An unreadable colour falls back to white and keeps its cell, unlike an unreadable ID.
    EXPECT_EQ(cells[0]->backColor, 0xFFFFFFu);
    EXPECT_EQ(cells[0]->textColor, 0x00FF00u);
    EXPECT_EQ(cells[0]->alignment, 0) << "a missing TextAlign reads as left";
    EXPECT_EQ(cells[0]->dataCellID, -1);
    EXPECT_EQ(cells[1]->viewCellID, 0);
}

TEST(TypeXml, FlagsAreWrittenOnlyWhenSet)
{
    for (int32_t flags : {0, 3}) {
        const Written w = Write(OneLine(flags, CCellTblViewTypeData{}));
        const Element line = Path(w.root, {u"MasterViewTypes", u"MasterViewType", u"Lines", u"Line"});
        EXPECT_EQ(Has(line, u"Flags"), flags != 0);
        EXPECT_FALSE(Has(Path(w.root, {u"MasterViewTypes", u"MasterViewType"}), u"Flags"));
        TypeSet read;
        ReadTypesXml(w.root, read);
        EXPECT_EQ(read.masters[0]->lines[0]->flags, flags);
    }
}

TEST(TypeXml, EmptyElementGivesNoTypes)
{
    // Reading starts from a filled set, so the empty lists show that old content is cleared even
    // when the XML has neither masters nor forms.
    TypeSet read = MakeFixture();
    ASSERT_EQ(ReadTypesXml(Parse(u"<Types><Other/></Types>"), read), S_OK);
    EXPECT_TRUE(read.masters.empty());
    EXPECT_TRUE(read.forms.empty());
}

TEST(TypeXml, FixtureRoundTripsAndIsWellFormed)
{
    TypeSet types = MakeFixture();
    // The profile is kept as text but written as real child elements. Mixed quotes and Cyrillic
    // letters put the parsing and rendering to the test.
    types.forms[0]->gui->profile = u"<Profile Name='P' Version='1'><Band Name=\"Главная\"/></Profile>";
    const Written w = Write(types);

    TypeSet read;
    ASSERT_EQ(ReadTypesXml(w.root, read), S_OK);
    ASSERT_EQ(read.masters.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(BytesOf(*read.masters[i]), BytesOf(*types.masters[i])) << i;
    ASSERT_EQ(read.forms.size(), 1u);
    const Element profile = Path(w.root, {u"FormViewTypes", u"FormViewType", u"GUI", u"Profile"});
    ASSERT_TRUE(profile);
    kv::Bstr rendered;
    profile->GetXml(&rendered);
    // Compared with the rendered element and not with the text set above, since rendering may
    // change details such as the quotes.
    EXPECT_EQ(read.forms[0]->gui->profile, rendered.View());
    EXPECT_EQ(read.forms[0]->gui->location, GUI_LOCATION_TEXT);
    EXPECT_EQ(read.forms[0]->dataFormTypeIDs, std::vector<GUID>{kDataFormID});
    EXPECT_EQ(read.forms[0]->name, u"Табличный");

    kv::Bstr text;
    ASSERT_EQ(w.document->GetXml(&text), S_OK);
    // The process ID keeps test runs at the same time from sharing a file.
    const std::string path = ::testing::TempDir() + "types-" + std::to_string(::getpid()) + ".xml";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before xmllint opens it.
    std::ofstream(path) << text.Utf8();
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    std::remove(path.c_str());
}

}  // namespace
}  // namespace tavrin::types::test
