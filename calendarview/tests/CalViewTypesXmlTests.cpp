// Calendar view types in XML through the host's XML element objects, checked
// by an independent validator against the schema beside this test.
#include "XmlNode.h"
#include "model/CalViewTypesXml.h"
#include "TestFormType.h"

#include <kvcom/text.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

using orvane::CCalViewTypeList;

// The element interface takes a non-const string, hence the cast. What is passed here is a
// literal, so this suits only calls that do not write to the name.
LPWSTR W(const char16_t* s) { return const_cast<LPWSTR>(s); }

// Parses the text and returns the document's top element, or null when parsing fails. The failure
// is recorded with EXPECT because ASSERT cannot be used in a function that returns a value, so
// callers that need the element check it themselves.
kv::ComPtr<IXmlNodeElement> Root(std::u16string_view text)
{
    kv::ComPtr<IXmlNodeElement> document, root;
    EXPECT_EQ(kvhost::ParseXmlText(text, &document), S_OK);
    if (document)
        document->GetFirstChildElement(nullptr, &root);
    return root;
}

using caltest::kForm;
constexpr GUID kStart = kv::MakeGuid("66666666-7777-8888-9999-AAAAAAAAAAAA");

TEST(CalViewTypesXml, RoundTripAndAnEmptyManagerWritesNothing)
{
    auto root = Root(u"<Types/>");
    ASSERT_TRUE(root);
    CCalViewTypeList empty;
    ASSERT_EQ(orvane::SaveCalViewTypesXml(root.Get(), empty), S_OK);
    kv::ComPtr<IXmlNodeElement> none;
    // Either a failure code or a null result counts as "no such element", so the test does not
    // depend on how the host reports a missing child.
    EXPECT_TRUE(FAILED(root->GetFirstChildElement(W(u"FormViewTypes"), &none)) || !none);

    CCalViewTypeList list;
    list.Create()->dataFormTypeID = kForm;
    list.Create()->startDatePropID = kStart;
    // The name has an angle bracket, an ampersand and a quote, characters that would break the
    // attribute if they were written without escaping.
    list.Types()[1]->name = u"Календарь <работ> & \"сроки\"";
    ASSERT_EQ(orvane::SaveCalViewTypesXml(root.Get(), list), S_OK);

    CCalViewTypeList back;
    // The target already holds one type. A load that appended would end with three, so the size of
    // 2 below proves that it replaces the contents.
    back.Create();
    ASSERT_EQ(orvane::LoadCalViewTypesXml(root.Get(), back), S_OK);
    ASSERT_EQ(back.Types().size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(back.Types()[i]->typeID, list.Types()[i]->typeID);
        EXPECT_EQ(back.Types()[i]->name, list.Types()[i]->name);
        EXPECT_EQ(back.Types()[i]->dataFormTypeID, list.Types()[i]->dataFormTypeID);
        EXPECT_EQ(back.Types()[i]->startDatePropID, list.Types()[i]->startDatePropID);
    }

    // Without "FormViewTypes" the list is left empty.
    auto bare = Root(u"<Types><Other/></Types>");
    // The list still holds the two types from the load above, so finding it empty shows that the
    // load clears it even when there is nothing to read.
    EXPECT_EQ(orvane::LoadCalViewTypesXml(bare.Get(), back), S_OK);
    EXPECT_TRUE(back.Types().empty());
    EXPECT_EQ(orvane::LoadCalViewTypesXml(nullptr, back), E_INVALIDARG);
}

TEST(CalViewTypesXml, AnUnreadableTypeIsDroppedAndItsSiblingsKept)
{
    // The second entry has a malformed ID. The third has a good ID but a malformed property, and
    // that alone drops the whole type. The fourth has no name and no properties, which is allowed.
    // Entries 1 and 4 remain, in document order, and the load still reports S_OK.
    auto root = Root(uR"(<Types><FormViewTypes>
        <FormViewType ID="{00000001-0000-0000-0000-000000000000}" Name="Первый"/>
        <FormViewType ID="{xyz}" Name="Плохой ID"/>
        <FormViewType ID="{00000003-0000-0000-0000-000000000000}" Name="Плохое свойство" CalendarPropID="nope"/>
        <FormViewType ID="{00000004-0000-0000-0000-000000000000}"/>
        </FormViewTypes></Types>)");
    ASSERT_TRUE(root);
    CCalViewTypeList list;
    ASSERT_EQ(orvane::LoadCalViewTypesXml(root.Get(), list), S_OK);
    ASSERT_EQ(list.Types().size(), 2u);
    EXPECT_EQ(list.Types()[0]->name, u"Первый");
    // Data1 is the first group of the ID, so 1 and 4 tell which entries of the text were kept.
    EXPECT_EQ(list.Types()[0]->typeID.Data1, 1u);
    EXPECT_EQ(list.Types()[1]->typeID.Data1, 4u);
    EXPECT_EQ(list.Types()[1]->name, u"");  // a missing name is empty
    EXPECT_EQ(list.Types()[1]->calPropID, GUID{});
}

TEST(CalViewTypesXml, AnIndependentValidatorAcceptsIt)
{
    auto root = Root(u"<Types/>");
    CCalViewTypeList list;
    list.Create()->dataFormTypeID = kForm;
    list.Create()->name = u"Сроки & <даты>";
    ASSERT_EQ(orvane::SaveCalViewTypesXml(root.Get(), list), S_OK);
    kv::ComPtr<IXmlNodeElement> types;
    // The list's own element is validated, not the wrapper around it, so "FormViewTypes" becomes
    // the top element of the file.
    ASSERT_EQ(root->GetFirstChildElement(W(u"FormViewTypes"), &types), S_OK);
    kv::Bstr xml;
    ASSERT_EQ(types->GetXml(&xml), S_OK);

    // The process ID in the name keeps test runs going on at the same time from overwriting each
    // other's file.
    const auto file =
        std::filesystem::temp_directory_path() / ("calendar-types-" + std::to_string(::getpid()) + ".xml");
    {
        // The block ends the stream's life, which flushes and closes the file before the validator
        // opens it. The text is converted to UTF-8 to agree with the declaration written in front
        // of it.
        std::ofstream out(file, std::ios::binary);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" << kv::ToUtf8(xml.View());
    }
    const std::string schema = std::string(ORVANE_TEST_DIR) + "/FormViewTypes.xsd";
    // The paths are quoted for the shell in case they contain spaces. The validator exits with 0
    // only when the file fits the schema, so a machine without xmllint fails this test too.
    const std::string command =
        "xmllint --noout --nonet --schema '" + schema + "' '" + file.string() + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0) << kv::ToUtf8(xml.View());
    std::filesystem::remove(file);
}

}  // namespace
