// The converter through the registry, as the import creates it: its flags,
// the file beside the document, the stream inside it, and the messages of
// the calls that fail.
#include "VsoDocumentWriter.h"
#include "VsoMessages.h"

#include "idl/QMVso2XmlLibrary.h"
#include "idl/XmlDom.h"

#include <kvcom/module.h>
#include <kvcom/registry.h>
#include <kvxml/xml.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace pellix::test {
namespace {

namespace fs = std::filesystem;

// Drives the converter as a COM client against real compound files in a temporary folder. SetUp
// creates the object by its ProgID, and a test then writes a sample document, calls Convert and
// looks at what came back: the HRESULT, the text, the XML file beside the document or the streams
// inside it. AllStreams takes a snapshot of a whole document, so two states can be compared byte
// for byte. Storages are opened exclusively, so each helper lets go of its own before the
// converter or the next helper opens the same file.
class Vso2XmlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once; googletest then skips the test body but still runs
        // TearDown.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // The process ID keeps test processes running side by side out of each other's files.
        // Tests within one process share the path, so TearDown has to remove the folder before the
        // next one starts.
        m_dir = fs::temp_directory_path() / ("vso2xml-" + std::to_string(::getpid()));
        fs::create_directories(m_dir);
        ASSERT_EQ(kv::CreateByProgId(u"KVT.Vso2Xml", IVso2Xml::iid, reinterpret_cast<void**>(&m_converter)), S_OK);
    }
    void TearDown() override
    {
        // The fixture's members are destroyed only after TearDown, so the converter is released by
        // hand here while COM is still initialised.
        m_converter = nullptr;
        fs::remove_all(m_dir);
        CoUninitialize();
    }

    // The sample document as a file of the test's folder.
    fs::path WriteDocument(uint32_t version = 0x03020000, const char* name = "смета.vso")
    {
        const fs::path path = m_dir / fs::u8path(name);
        // The root goes out of scope on return, which closes the exclusively opened file; a caller
        // can pass the path straight on to Convert.
        kv::ComPtr<IStorage> root;
        EXPECT_EQ(StgCreateDocfile(path.u16string().c_str(), kCreateMode, 0, &root), S_OK);
        WriteSampleDocument(root, version);
        return path;
    }

    // Wraps the raw call so that tests can compare plain strings. With the default null `document`
    // it suits only flags without VSO2XML_RETURN_OBJECT, since that combination answers
    // E_INVALIDARG.
    HRESULT Convert(const fs::path& path, ULONG flags, std::u16string& text, IUnknown** document = nullptr)
    {
        kv::Bstr file(path.u16string().c_str());
        kv::Bstr result;
        const HRESULT hr = m_converter->Convert(file.Get(), flags, document, &result);
        text = result.Get() ? std::u16string(result.Get()) : u"<none>";
        return hr;
    }

    // A file that is missing gives an empty string, the same as an empty file; tests therefore
    // check for content before they compare two results.
    static std::string FileBytes(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A stream that cannot be opened and one of zero length both give an empty vector. The
    // presence of a stream is told by the keys of AllStreams instead.
    static std::vector<uint8_t> StreamBytes(IStorage* storage, const char16_t* name)
    {
        kv::ComPtr<IStream> s;
        if (FAILED(storage->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &s)))
            return {};
        STATSTG st{};
        s->Stat(&st, STATFLAG_NONAME);
        std::vector<uint8_t> bytes(size_t(st.cbSize.QuadPart));
        if (!bytes.empty())
            s->Read(bytes.data(), ULONG(bytes.size()), nullptr);
        return bytes;
    }

    // Every stream of the sample document with its bytes, by path.
    static std::map<std::u16string, std::vector<uint8_t>> AllStreams(const fs::path& path)
    {
        std::map<std::u16string, std::vector<uint8_t>> streams;
        kv::ComPtr<IStorage> root;
        EXPECT_EQ(StgOpenStorage(path.u16string().c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root),
                  S_OK);
        // The lambda calls itself for child storages, which needs a named std::function captured
        // by reference; an `auto` variable could not be used inside its own initialiser.
        std::function<void(IStorage*, const std::u16string&)> walk = [&](IStorage* storage, const std::u16string& at) {
            kv::ComPtr<IEnumSTATSTG> items;
            storage->EnumElements(0, nullptr, 0, &items);
            STATSTG st{};
            // Next answers S_OK only while it delivers the one element asked for, so S_FALSE at
            // the end stops the loop.
            while (items && items->Next(1, &st, nullptr) == S_OK) {
                const std::u16string name(st.pwcsName);
                // The enumerator allocates the name and the caller must free it, so it is copied
                // into `name` first.
                CoTaskMemFree(st.pwcsName);
                if (st.type == STGTY_STREAM) {
                    // Keys are full paths with a leading slash, such as "/VERSION" or "/Form
                    // 1/Form 2/SectionNames". Storages get no entry of their own, so an empty one
                    // would not show in a comparison.
                    streams[at + u"/" + name] = StreamBytes(storage, name.c_str());
                } else {
                    kv::ComPtr<IStorage> child;
                    storage->OpenStorage(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &child);
                    if (child)
                        walk(child, at + u"/" + name);
                }
            }
        };
        walk(root, u"");
        return streams;
    }

    fs::path m_dir;
    kv::ComPtr<IVso2Xml> m_converter;
};

TEST_F(Vso2XmlTest, TheClassIsRegisteredUnderItsProgIdWithItsTypeLibrary)
{
    struct Case {
        std::u16string path, name, value;
    };
    const std::u16string cls = u"CLSID\\{19DCE2DE-1C9B-4FEA-A255-7D616941B3AF}";
    const Case cases[] = {
        {u"KVT.Vso2Xml", u"", u"QM Vso2Xml Object"},
        {u"KVT.Vso2Xml\\CLSID", u"", u"{19DCE2DE-1C9B-4FEA-A255-7D616941B3AF}"},
        {cls, u"", u"QM Vso2Xml Object"},
        {cls + u"\\ProgID", u"", u"KVT.Vso2Xml"},
        {cls + u"\\InprocServer32", u"ThreadingModel", u"Apartment"},
        {cls + u"\\TypeLib", u"", u"{5CB6A4B3-169F-41FE-ADEF-41AFBFDF41F8}"},
    };
    for (const Case& c : cases) {
        std::u16string value;
        EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, c.path, c.name, value)) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(value, c.value);
    }
    std::u16string module;
    // The module's folder depends on where the build put it, so only the library's file name is
    // looked for.
    EXPECT_TRUE(kv::RegReadString(HKEY_CLASSES_ROOT, cls + u"\\InprocServer32", u"", module));
    EXPECT_NE(module.find(u"Pellix.so"), std::u16string::npos);
    HKEY lib = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"TypeLib\\{5CB6A4B3-169F-41FE-ADEF-41AFBFDF41F8}", 0, KEY_READ, &lib),
              ERROR_SUCCESS);
    if (lib)
        RegCloseKey(lib);
}

TEST_F(Vso2XmlTest, SavingBesideTheDocumentWritesWindows1251XmlThatReadsBack)
{
    const fs::path doc = WriteDocument();
    std::u16string text;
    kv::ComPtr<IUnknown> object;
    ASSERT_EQ(Convert(doc, VSO2XML_SAVE_FILE | VSO2XML_RETURN_OBJECT, text, &object), S_OK);
    EXPECT_EQ(text, u"");
    const fs::path xml = m_dir / fs::u8path("смета.xml");
    const std::string bytes = FileBytes(xml);
    ASSERT_FALSE(bytes.empty());
    // Searching backwards from position 0 can match only at the very start, so this tests for a
    // prefix.
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u);
    const std::string command = "xmllint --noout --nonet '" + xml.string() + "' 2>/dev/null";
    // xmllint exits with 0 only for well-formed input. Its error output is dropped, so a machine
    // without the tool also shows up just as a nonzero status here.
    EXPECT_EQ(std::system(command.c_str()), 0);
    const auto parsed = kv::xml::Document::Parse(bytes);
    ASSERT_TRUE(parsed);
    // The XML lists the nested forms as siblings: the first is the root FormSvod, which has no
    // masters, and the second is Form4. Its first master is 5, whose section index 1 picks
    // "Фундаменты" from the two section names.
    const auto form = kv::xml::NextSiblingElement(kv::xml::FirstChildElement(parsed->RootElement(), u"Form"), u"Form");
    const auto master = kv::xml::FirstChildElement(form, u"Master");
    EXPECT_EQ(kv::xml::Attribute(master, u"Name"), u"Фундаменты");

    // The document object handed out holds the same text, and the import's
    // walk finds the same master through it.
    kv::ComPtr<IXMLDOMDocument> dom;
    ASSERT_TRUE(object);
    ASSERT_EQ(object->QueryInterface(IXMLDOMDocument::iid, dom.PutVoid()), S_OK);
    kv::ComPtr<IPersistStream> persist;
    ASSERT_EQ(dom->QueryInterface(IPersistStream::iid, persist.PutVoid()), S_OK);
    kv::ComPtr<IStream> saved;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &saved), S_OK);
    ASSERT_EQ(persist->Save(saved, TRUE), S_OK);
    STATSTG st{};
    saved->Stat(&st, STATFLAG_NONAME);
    std::string again(size_t(st.cbSize.QuadPart), '\0');
    LARGE_INTEGER start{};
    // Save leaves the position behind the last byte written, so without this Seek the Read would
    // find nothing.
    saved->Seek(start, STREAM_SEEK_SET, nullptr);
    saved->Read(again.data(), ULONG(again.size()), nullptr);
    EXPECT_EQ(again, bytes);
    kv::ComPtr<IXMLDOMNode> found;
    // XPath positions count from one, so Form[2] is the same second form that was reached above
    // through NextSiblingElement.
    ASSERT_EQ(dom->selectSingleNode(kv::Bstr(u"VsoDocument/Form[2]/Master"), &found), S_OK);
    kv::ComPtr<IXMLDOMElement> element;
    ASSERT_EQ(found->QueryInterface(IXMLDOMElement::iid, element.PutVoid()), S_OK);
    kv::Variant name;
    ASSERT_EQ(element->getAttribute(kv::Bstr(u"Name"), &name), S_OK);
    ASSERT_EQ(name.vt, VT_BSTR);
    EXPECT_EQ(std::u16string(name.bstrVal), u"Фундаменты");
}

TEST_F(Vso2XmlTest, StoringInsideAddsXmlDataAndLeavesEveryOtherStream)
{
    const fs::path doc = WriteDocument();
    const auto before = AllStreams(doc);
    std::u16string text;
    ASSERT_EQ(Convert(doc, VSO2XML_STORE_STREAM, text), S_OK);
    auto after = AllStreams(doc);
    ASSERT_EQ(after.count(u"/XmlData"), 1u);
    const auto xml = after[u"/XmlData"];
    EXPECT_TRUE(kv::xml::Document::Parse(std::string(xml.begin(), xml.end())));
    // With the new stream taken out, the two maps must match in both paths and bytes, which
    // catches a stream lost, added or changed by the conversion.
    after.erase(u"/XmlData");
    EXPECT_EQ(after, before);
    // The two targets are independent flags: storing inside alone writes no file.
    EXPECT_FALSE(fs::exists(m_dir / fs::u8path("смета.xml")));

    // A reader we did not write finds the stream and the declaration in it.
    const std::string olefile =
        "/usr/bin/python3 -c \"import olefile, sys; d = olefile.OleFileIO(sys.argv[1]).openstream('XmlData').read(); "
        "sys.exit(0 if d.startswith(b'<?xml version=\\\"1.0\\\" encoding=\\\"windows-1251\\\"?>') else 1)\" '" +
        doc.string() + "' 2>/dev/null";
    // The script exits with 0 when the declaration stands at the start of the stream. Its quotes
    // pass through three layers, the C++ literal, the shell's double quotes and Python, which
    // explains the triple backslashes.
    EXPECT_EQ(std::system(olefile.c_str()), 0);

    // A second conversion replaces the stream.
    ASSERT_EQ(Convert(doc, VSO2XML_STORE_STREAM | VSO2XML_SAVE_FILE, text), S_OK);
    // The document already holds XmlData at this point. Equal bytes show that the stream was
    // overwritten and not appended to, and that the old one does not alter the new XML.
    EXPECT_EQ(AllStreams(doc).at(u"/XmlData"), xml);
    EXPECT_TRUE(fs::exists(m_dir / fs::u8path("смета.xml")));
}

TEST_F(Vso2XmlTest, TheSameDocumentPackedByAnotherWriterConvertsToTheSameXml)
{
    // The sample document's streams as files in a folder tree, packed again
    // by gsf, a compound-file writer we did not write.
    const fs::path doc = WriteDocument();
    const fs::path tree = m_dir / "tree";
    for (const auto& [path, bytes] : AllStreams(doc)) {
        // The leading slash has to go: joining a folder with an absolute path yields the absolute
        // path alone, and the files would land outside the tree.
        const fs::path file = tree / fs::path(path.substr(1));
        fs::create_directories(file.parent_path());
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before gsf reads them.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    std::streamsize(bytes.size()));
    }
    const fs::path other = m_dir / "other.vso";
    // Changing into the tree first makes the entry names relative to the root storage, and the
    // unquoted * hands over its top-level items.
    const std::string command =
        "cd '" + tree.string() + "' && gsf createole '" + other.string() + "' * >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);

    std::u16string text;
    ASSERT_EQ(Convert(doc, VSO2XML_SAVE_FILE, text), S_OK);
    ASSERT_EQ(Convert(other, VSO2XML_SAVE_FILE, text), S_OK) << std::string(text.begin(), text.end());
    const std::string ours = FileBytes(m_dir / fs::u8path("смета.xml"));
    EXPECT_FALSE(ours.empty());
    EXPECT_EQ(FileBytes(m_dir / "other.xml"), ours);
}

TEST_F(Vso2XmlTest, ArgumentsAreCheckedBeforeAnythingElse)
{
    const fs::path doc = WriteDocument();
    kv::Bstr file(doc.u16string().c_str());
    // A marker value that is never dereferenced; any write to the output parameter would replace
    // it, which the check after the two refused calls would notice.
    BSTR untouched = reinterpret_cast<BSTR>(this);
    EXPECT_EQ(m_converter->Convert(nullptr, 0, nullptr, &untouched), E_POINTER);
    EXPECT_EQ(m_converter->Convert(file.Get(), VSO2XML_RETURN_OBJECT, nullptr, &untouched), E_INVALIDARG);
    EXPECT_EQ(untouched, reinterpret_cast<BSTR>(this));
    EXPECT_EQ(m_converter->Convert(file.Get(), 0, nullptr, nullptr), E_POINTER);

    std::u16string text;
    EXPECT_EQ(Convert(doc, 0, text), S_OK);  // only a check
    EXPECT_EQ(text, u"");
    EXPECT_FALSE(fs::exists(m_dir / fs::u8path("смета.xml")));
}

TEST_F(Vso2XmlTest, FailuresAnswerEFailWithTheirMessage)
{
    std::u16string text;
    // Starts as a non-null marker, so the last check proves that a failing call sets the output to
    // null and does not merely leave it alone.
    IUnknown* object = reinterpret_cast<IUnknown*>(this);
    // 0x0301FFFF is the highest version below the accepted 0x03020000.
    EXPECT_EQ(Convert(WriteDocument(0x0301FFFF, "old.vso"), VSO2XML_SAVE_FILE, text), E_FAIL);
    EXPECT_EQ(text, kMsgVersionTooOld);
    EXPECT_FALSE(fs::exists(m_dir / "old.xml"));

    const fs::path plain = m_dir / "plain.vso";
    std::ofstream(plain) << "not a compound file";
    EXPECT_EQ(Convert(plain, VSO2XML_SAVE_FILE, text), E_FAIL);
    // The prefix takes characters 0 to 7 and the hexadecimal code 8 to 15, so the rest begins at
    // 16. The code itself is left open, because it comes from the storage layer.
    EXPECT_EQ(text.substr(0, 8), u"Ошибка (");
    EXPECT_EQ(text.substr(16), u") открытия документа Vessora.");

    // The file cannot be written where a folder stands in its way.
    const fs::path doc = WriteDocument(0x03020000, "busy.vso");
    fs::create_directory(m_dir / "busy.xml");
    // Both outputs are requested, but the failed save withholds the document object as well.
    EXPECT_EQ(Convert(doc, VSO2XML_SAVE_FILE | VSO2XML_RETURN_OBJECT, text, &object), E_FAIL);
    EXPECT_EQ(text, FailureText(kMsgSave, E_ACCESSDENIED, (m_dir / "busy.xml").u16string()));
    EXPECT_EQ(object, nullptr);
}

}  // namespace
}  // namespace pellix::test
