// The XML form of the network view types through the host's XML element
// objects: what is written and left out, colours, the defaults read back,
// and the whole document checked by an independent validator.
#include "NetTypesFixture.h"

#include "XmlNode.h"
#include "types/NetViewTypeXml.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace nodrel::test {
namespace {

LPWSTR W(const char16_t* s) { return const_cast<LPWSTR>(s); }

// Gives the document's top element, or null if the text does not parse, which is why tests on
// literal XML assert the result before using it.
kv::ComPtr<IXmlNodeElement> Root(std::u16string_view text)
{
    kv::ComPtr<IXmlNodeElement> document, root;
    EXPECT_EQ(kvhost::ParseXmlText(text, &document), S_OK);
    if (document)
        document->GetFirstChildElement(nullptr, &root);
    return root;
}

std::string Xml(IXmlNodeElement* e)
{
    kv::Bstr xml;
    EXPECT_EQ(e->GetXml(&xml), S_OK);
    return kv::ToUtf8(xml.View());
}

// An empty list leaves out its container element as well, so the parent stays exactly as it was. A
// null parent is an invalid argument even when there is nothing to write.
TEST(NetViewTypeXml, NoTypesWriteNoElement)
{
    auto root = Root(u"<Types/>");
    ASSERT_TRUE(root);
    ASSERT_EQ(SaveNetViewTypesXml(root.Get(), CNetViewTypeSet{}), S_OK);
    EXPECT_EQ(Xml(root.Get()), "<Types/>");
    EXPECT_EQ(SaveNetViewTypesXml(nullptr, CNetViewTypeSet{}), E_INVALIDARG);
}

TEST(NetViewTypeXml, RoundTripKeepsTheFieldsTheXmlHolds)
{
    const CNetViewTypeSet types = FixtureTypes();
    auto root = Root(u"<Types/>");
    ASSERT_EQ(SaveNetViewTypesXml(root.Get(), types), S_OK);
    CNetViewTypeSet back;
    // Two object view types against the one saved: the load has to drop both, not add to them.
    back.objects.push_back(NewObjectViewType({}));
    back.objects.push_back(NewObjectViewType({}));
    ASSERT_EQ(LoadNetViewTypesXml(root.Get(), back), S_OK);
    ASSERT_EQ(back.forms.size(), 2u);
    ASSERT_EQ(back.objects.size(), 1u);
    ASSERT_EQ(back.links.size(), 2u);

    // The CLSID and paper are not written: a form view type read back stands
    // on A4 portrait without a CLSID.
    CFormNetViewTypeData form = *types.forms[0];
    form.clsid = GUID{};
    form.paperLength = 2970;
    form.paperWidth = 2100;
    form.paperOrientation = 1;
    EXPECT_TRUE(SameForm(*back.forms[0], form));
    EXPECT_TRUE(SameObject(*back.objects[0], *types.objects[0], false));
    EXPECT_EQ(back.objects[0]->cells[1]->font, LogFontBytes{}) << "fonts are not written";
    // Begin and end IDs are written but not read back.
    CLinkNetViewTypeData link = *types.links[0];
    link.beginID.reset();
    link.endID.reset();
    EXPECT_TRUE(SameLink(*back.links[0], link));
    // The second link view type is checked for the begin ID alone; a text that is in the XML still
    // reads back as null.
    EXPECT_FALSE(back.links[1]->beginID);
}

// A colour is written as the hex digits of its number. Red sits in the low byte, so pure red,
// 0x000000FF, becomes #0000FF, with blue in front. White behind and black text are the defaults
// and are left out; a black background, 0, is not the default and is written as #000000.
TEST(NetViewTypeXml, ColoursAreBlueFirstAndDefaultsAreLeftOut)
{
    struct Case {
        const char* label;
        uint32_t back, text;
        const char* written;  // the Cell element's colour attributes
    };
    const Case cases[] = {
        {"defaults", 0xFFFFFF, 0, ""},
        {"back colour", 0x00336699, 0, " BackColor=\"#336699\""},
        {"pure red text", 0xFFFFFF, 0x000000FF, " TextColor=\"#0000FF\""},
        {"both", 0, 0x00FF0000, " BackColor=\"#000000\" TextColor=\"#FF0000\""},
    };
    for (const Case& c : cases) {
        CNetViewTypeSet types;
        types.objects.push_back(NewObjectViewType({}));
        CObjectCellNetViewTypeData& cell = *types.objects[0]->cells[0];
        cell.backColor = c.back;
        cell.textColor = c.text;
        auto root = Root(u"<Types/>");
        ASSERT_EQ(SaveNetViewTypesXml(root.Get(), types), S_OK) << c.label;
        // These are the values of a new object view type's single cell view. The alignment is
        // written even at 0, because a missing one reads back as 1.
        const std::string expected =
            std::string("<Cell ID=\"0\" DataCellID=\"0\" X=\"0\" Y=\"0\" W=\"100\" H=\"100\" TextAlign=\"0\"") +
            c.written + "/>";
        EXPECT_NE(Xml(root.Get()).find(expected), std::string::npos) << c.label << "\n" << Xml(root.Get());
        CNetViewTypeSet back;
        ASSERT_EQ(LoadNetViewTypesXml(root.Get(), back), S_OK) << c.label;
        ASSERT_EQ(back.objects.size(), 1u) << c.label;
        EXPECT_EQ(back.objects[0]->cells[0]->backColor, c.back) << c.label;
        EXPECT_EQ(back.objects[0]->cells[0]->textColor, c.text) << c.label;
    }
}

// What an unreadable value costs depends on where it stands. A bad ID or number drops its whole
// element, as with {xyz}, X="много" and IDDataCellID="x", but a bad colour only falls back to its
// default. A missing attribute drops nothing: the link view type has no ID at all and is still
// read.
TEST(NetViewTypeXml, MissingAttributesReadAsDefaultsAndUnreadableElementsAreDropped)
{
    auto root = Root(uR"(<Types>
        <FormViewTypes>
          <FormViewType ID="{00000001-0000-0000-0000-000000000000}"/>
          <FormViewType ID="{xyz}" Name="Плохой ID"/>
        </FormViewTypes>
        <ObjectViewTypes>
          <ObjectViewType ID="{00000002-0000-0000-0000-000000000000}" Name="Квадрат">
            <Cells><Cell/><Cell X="много"/><Cell ID="4" BackColor="синий" TextColor="#00FF00"/></Cells>
          </ObjectViewType>
          <ObjectViewType ID="{00000003-0000-0000-0000-000000000000}" IDDataCellID="x"/>
        </ObjectViewTypes>
        <LinkViewTypes><LinkViewType BeginID="5" BeginDataCellID="2"/></LinkViewTypes>
        </Types>)");
    ASSERT_TRUE(root);
    // Starting from a full set shows that each list is replaced by what the XML holds.
    CNetViewTypeSet types = FixtureTypes();
    ASSERT_EQ(LoadNetViewTypesXml(root.Get(), types), S_OK);
    ASSERT_EQ(types.forms.size(), 1u);
    EXPECT_FALSE(types.forms[0]->name) << "a missing name is null";
    EXPECT_EQ(types.forms[0]->paperLength, 2970);
    EXPECT_EQ(types.forms[0]->paperWidth, 2100);
    ASSERT_EQ(types.objects.size(), 1u);
    const auto& cells = types.objects[0]->cells;
    // The middle one of the three is dropped, so index 1 is the cell view with ID 4.
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0]->dataCellID, -1);
    EXPECT_EQ(cells[0]->textAlign, 1);
    EXPECT_EQ(cells[0]->backColor, 0xFFFFFFu);
    EXPECT_EQ(cells[1]->viewCellID, 4);
    EXPECT_EQ(cells[1]->backColor, 0xFFFFFFu) << "a colour that does not scan keeps the default";
    EXPECT_EQ(cells[1]->textColor, 0x00FF00u);
    EXPECT_EQ(types.objects[0]->idCellID, -1);
    ASSERT_EQ(types.links.size(), 1u);
    EXPECT_EQ(types.links[0]->beginCellID, 2);
    EXPECT_EQ(types.links[0]->endCellID, -1);
    // BeginID="5" is in the XML, yet the field stays null, while BeginDataCellID beside it is
    // read.
    EXPECT_FALSE(types.links[0]->beginID);
    EXPECT_EQ(types.links[0]->linkTypeCellID, 4);
    EXPECT_EQ(types.links[0]->flagCellID, 2);

    // A missing container empties its list.
    auto bare = Root(u"<Types><Other/></Types>");
    ASSERT_EQ(LoadNetViewTypesXml(bare.Get(), types), S_OK);
    EXPECT_TRUE(types.forms.empty() && types.objects.empty() && types.links.empty());
}

TEST(NetViewTypeXml, AnIndependentValidatorAcceptsTheDocument)
{
    auto root = Root(u"<Types/>");
    CNetViewTypeSet types = FixtureTypes();
    // The ampersand and angle brackets have to be escaped on writing, or the validator could not
    // even parse the file.
    types.forms[1]->name = u"Сеть & <связи>";
    ASSERT_EQ(SaveNetViewTypesXml(root.Get(), types), S_OK);
    // The process ID in the name keeps test runs going on at the same time from writing to one
    // file.
    const auto file = std::filesystem::temp_directory_path() / ("net-types-" + std::to_string(::getpid()) + ".xml");
    {
        // The inner block closes the stream, so the whole document is on disk before the validator
        // opens it.
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << Xml(root.Get());
    }
    const std::string schema = std::string(NODREL_TEST_DIR) + "/NetViewTypes.xsd";
    const std::string command =
        "xmllint --noout --nonet --schema '" + schema + "' '" + file.string() + "' 2>/dev/null";
    // Zero means that xmllint ran and accepted the document, so the test also fails where the tool
    // is not installed. Its own messages are discarded; the document is printed instead.
    EXPECT_EQ(std::system(command.c_str()), 0) << Xml(root.Get());
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace nodrel::test
