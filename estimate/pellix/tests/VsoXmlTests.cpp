// The XML form of a read document: its elements and attribute order, the
// text forms of typed values, and a schema written from the form's table
// that an independent validator checks it against.
#include "model/VsoXml.h"

#include "VsoDocumentWriter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace pellix::test {
namespace {

// Checks the XML that BuildVsoXml makes of a document: the texts of numbers, the tree with its
// attribute order, and its validity against a schema. SampleDocument writes a sample into a
// temporary compound file and reads it back with CVsoDocumentReader, so the tests that use it
// exercise the reader as well as the builder. The case of missing line data builds its VsoDocument
// by hand instead. Attributes flattens an element into a list of strings, so that one comparison
// covers names, values and order.
VsoDocument SampleDocument()
{
    kv::ComPtr<IStorage> root;
    EXPECT_EQ(StgCreateDocfile(nullptr, kCreateMode | STGM_DELETEONRELEASE, 0, &root), S_OK);
    WriteSampleDocument(root, 0x03020001);
    return CVsoDocumentReader().Read(root);
}

TEST(VsoXml, TypedValuesHaveOneTextForm)
{
    struct Case {
        double value;
        const char16_t* text;
    };
    // 1.0 / 3 must come out with just the digits that read back as the same double, and NaN and
    // -INF are the spellings XML Schema has for xs:double.
    const Case reals[] = {{0, u"0"}, {2.5, u"2.5"}, {-0.1, u"-0.1"}, {1.02, u"1.02"}, {1e21, u"1e+21"},
                          {1.0 / 3, u"0.3333333333333333"}, {NAN, u"NaN"}, {-INFINITY, u"-INF"}};
    for (const Case& c : reals)
        EXPECT_EQ(RealText(c.value), c.text);
    EXPECT_EQ(IntText(-1), u"-1");
    EXPECT_EQ(IntText(2147483647), u"2147483647");
    EXPECT_EQ(BoolText(true), u"true");
    EXPECT_EQ(BoolText(false), u"false");
}

// The element's attributes in their order, as "name=value" with the values
// as the tree holds them.
std::vector<std::u16string> Attributes(kv::xml::Node node)
{
    const std::u16string markup = kv::xml::Markup(node);
    // The order is taken from the markup, cut at the first '>', so the attribute values must hold
    // no raw '>'.
    const std::u16string tag = markup.substr(0, markup.find(u'>'));
    std::vector<std::u16string> out;
    // For <Form ID="1" Type="Form4"> the first space leads to the name ID, and the space after the
    // quote that closes "1" leads to Type.
    for (size_t at = tag.find(u' '); at != std::u16string::npos;) {
        const size_t eq = tag.find(u'=', at);
        const std::u16string name = tag.substr(at + 1, eq - at - 1);
        // A name the tree does not know shows up as "?" in the compared list.
        out.push_back(name + u"=" + kv::xml::Attribute(node, name).value_or(u"?"));
        // The next search starts at the closing quote, so a space inside a value such as "Земляные
        // работы" does not begin an attribute.
        const size_t close = tag.find(u'"', tag.find(u'"', eq) + 1);
        at = tag.find(u' ', close);
    }
    return out;
}

using Texts = std::vector<std::u16string>;

TEST(VsoXml, TheSampleDocumentGivesItsTreeWithAttributesInTheirOrder)
{
    const auto xml = BuildVsoXml(SampleDocument());
    const kv::xml::Node root = xml->RootElement();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(kv::xml::Name(root), u"VsoDocument");
    // The version 0x03020001 is written as eight hexadecimal digits, with the leading zero kept.
    EXPECT_EQ(Attributes(root), (Texts{u"DocVersion=03020001", u"XmlVersion=1.1"}));
    const auto forms = kv::xml::ChildElements(root);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(Attributes(forms[0]), (Texts{u"ID=1", u"ParentID=-1", u"Type=FormSvod", u"Name=Форма"}));
    EXPECT_TRUE(kv::xml::ChildElements(forms[0]).empty());
    EXPECT_EQ(Attributes(forms[1]), (Texts{u"ID=2", u"ParentID=1", u"Type=Form4", u"Name=Форма"}));
    const auto masters = kv::xml::ChildElements(forms[1]);
    // An ASSERT, since the items are indexed below and a shorter list would be read past its end.
    ASSERT_EQ(masters.size(), 2u);
    EXPECT_EQ(Attributes(masters[0]), (Texts{u"ID=5", u"Type=LS", u"Name=Фундаменты"}));
    const auto parts = kv::xml::ChildElements(masters[0]);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(kv::xml::Name(parts[0]), u"MasterData");
    EXPECT_EQ(Attributes(parts[0]), (Texts{u"PriceMonth=3", u"PriceYear=2024"}));
    EXPECT_EQ(kv::xml::Name(parts[1]), u"Expenses");
    const auto expenses = kv::xml::ChildElements(parts[1]);
    ASSERT_EQ(expenses.size(), 2u);
    EXPECT_EQ(Attributes(expenses[0]),
              (Texts{u"Code=ФЕР06-01-001", u"Name=Разработка грунта", u"Unit=1000 м3", u"Quantity=12", u"Direct=100",
                     u"Salary=20", u"Machines=30", u"MachSalary=5", u"Materials=45"}));
    const auto resources = kv::xml::ChildElements(kv::xml::FirstChildElement(expenses[0], u"Resources"));
    // Labour comes first, then machines, then materials. Labour has Cost where the others have
    // Rate, and Used appears on the material alone.
    ASSERT_EQ(resources.size(), 3u);
    EXPECT_EQ(kv::xml::Name(resources[0]), u"Labour");
    EXPECT_EQ(Attributes(resources[0]),
              (Texts{u"Code=Р1", u"Name=Рабочий", u"Unit=чел.-ч", u"Price=150", u"Cost=8.2"}));
    EXPECT_EQ(kv::xml::Name(resources[1]), u"Machine");
    EXPECT_EQ(Attributes(resources[1]), (Texts{u"Code=Т1", u"Name=Кран", u"Unit=маш.-ч", u"Price=900", u"Rate=0.4"}));
    EXPECT_EQ(kv::xml::Name(resources[2]), u"Material");
    EXPECT_EQ(Attributes(resources[2]),
              (Texts{u"Code=М1", u"Name=Бетон", u"Unit=м3", u"Price=520.5", u"Rate=1.02", u"Used=true"}));
    EXPECT_EQ(Attributes(masters[1]), (Texts{u"ID=6", u"Type=LS", u"Name=Земляные работы"}));
}

TEST(VsoXml, AMasterWithoutLineDataHasNoExpensesAndAnExpenseWithoutResourcesAnEmptyList)
{
    VsoDocument doc;
    doc.version = 0x03020000;
    VsoForm form;
    form.id = 4;
    form.parentId = -1;
    // Its expenses stay unset, which differs from a list that is set but empty.
    VsoMaster unread;
    unread.id = 1;
    VsoMaster empty;
    empty.id = 2;
    empty.expenses.emplace().push_back(VsoExpense{});
    form.masters = {unread, empty};
    doc.forms.push_back(form);
    const auto xml = BuildVsoXml(doc);
    const auto masters = kv::xml::ChildElements(kv::xml::FirstChildElement(xml->RootElement()));
    ASSERT_EQ(masters.size(), 2u);
    EXPECT_EQ(kv::xml::ChildElements(masters[0]).size(), 1u);  // MasterData only
    const auto expense = kv::xml::FirstChildElement(kv::xml::FirstChildElement(masters[1], u"Expenses"));
    const auto resources = kv::xml::FirstChildElement(expense);
    EXPECT_EQ(kv::xml::Name(resources), u"Resources");
    EXPECT_TRUE(kv::xml::ChildElements(resources).empty());
}

TEST(VsoXml, AnIndependentValidatorAcceptsItAgainstTheSchema)
{
    // The variable must name the root of the source tree, since the schema's path is built from
    // it; without it the test fails.
    const char* source = std::getenv("KV_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const auto schema = std::filesystem::path(source) / "estimate/pellix/tests/VsoDocument.xsd";
    // The process ID keeps test runs going on at the same time from sharing a file.
    const auto file = std::filesystem::temp_directory_path() / ("vso-" + std::to_string(::getpid()) + ".xml");
    {
        // The inner block closes the stream, so the whole text is written before xmllint opens the
        // file.
        std::ofstream out(file, std::ios::binary);
        out << BuildVsoXml(SampleDocument())->Save();
    }
    const std::string command = "xmllint --noout --nonet --schema '" + schema.string() + "' '" + file.string() +
                                "' 2>/dev/null";
    // An EXPECT, so the file is removed even when validation fails. A missing xmllint also gives a
    // non-zero status and fails the test.
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::filesystem::remove(file);
}

}  // namespace
}  // namespace pellix::test
