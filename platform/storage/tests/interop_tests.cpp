// Files written here are read by independent readers (olefile, gsf,
// olecfinfo), and files written by an independent writer (gsf) are read
// here. Each test is skipped when its tool is not installed.
#include "helpers.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <unistd.h>

using namespace kvtest;
using kv::ComPtr;

namespace {

// Two different class IDs, so that a reader confusing the root's class with a storage's would show
// up.
constexpr GUID kFormClass = kv::MakeGuid("9A1EC942-A895-11D5-ADD1-A2F56FED4A0D");
constexpr GUID kRootClass = kv::MakeGuid("91D5E32A-9F20-481C-8E1B-7F0B0D3D00A2");

// Used to probe for a tool: true when the shell command exits with zero. A missing program gives a
// non-zero status too, and the output is dropped.
bool Runs(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Output of a command; the exit status goes to *status.
std::string Capture(const std::string& command, int* status = nullptr)
{
    // If the command can't be started, the result is empty and *status keeps its old value.
    // Callers that check it set it to -1 first, so that case is not taken for success.
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p)
        return out;
    char buf[65536];
    size_t n;
    // Output is appended by length, so zero bytes in a stream's content survive; the gsf cat
    // comparison depends on that.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int st = ::pclose(p);
    if (status)
        *status = st;
    return out;
}

// Makes one shell word of `s`. Nothing is special inside single quotes except the quote itself,
// which is closed, escaped and reopened: a'b becomes 'a'\''b'.
std::string Quote(const std::string& s)
{
    std::string q = "'";
    for (char c : s)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Gives the same checksum as Python's zlib.crc32, which the olefile script prints. Empty data
// gives 0.
uint32_t Crc32(const std::vector<uint8_t>& data)
{
    static uint32_t table[256] = {};
    // The first call fills the table. Entry 0 is zero even when filled, so entry 1 is the one that
    // tells.
    if (!table[1])
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    uint32_t c = 0xFFFFFFFFu;
    for (uint8_t b : data)
        c = table[(c ^ b) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// The tree every reader must see: path (storages end in '/'), size and
// content of streams, class IDs of storages.
struct Item {
    // For a storage `data` stays empty, and its size of 0 is what the gsf and olecfinfo listings
    // are compared with. `clsid` is left null for streams and for storages without a class.
    bool storage;
    std::vector<uint8_t> data;
    GUID clsid{};
};
using Tree = std::map<std::string, Item>;

// Sizes are chosen around limits of the format: an empty stream, one byte either side of the
// 4096-byte mini stream cutoff and the cutoff itself, and streams of several megabytes. Non-ASCII
// names and a name with a space test how names are stored and parsed.
Tree SampleTree()
{
    Tree t;
    t["ФормыПлана/"] = {true, {}, kFormClass};
    t["ФормыПлана/Form1/"] = {true, {}, kFormClass};
    t["ФормыПлана/Form1/Пусто"] = {false, {}};
    t["ФормыПлана/Form1/s4095"] = {false, Pattern(4095, 1)};
    t["ФормыПлана/Form1/s4096"] = {false, Pattern(4096, 2)};
    t["ФормыПлана/Form1/s4097"] = {false, Pattern(4097, 3)};
    t["ФормыПлана/Пустое хранилище/"] = {true, {}};
    t["Large"] = {false, Pattern(3 * 1024 * 1024 + 17, 4)};
    t["Larger"] = {false, Pattern(7 * 1024 * 1024 + 300, 5)};  // more FAT sectors than the header lists
    t["DocData"] = {false, {1}};
    // Many siblings in one storage, with sizes from 0 to 36 * 61 = 2196 bytes, so these streams
    // are all below the cutoff.
    for (int i = 0; i < 37; ++i)
        t["Many/Поток" + std::to_string(i)] = {false, Pattern(size_t(i) * 61, unsigned(i))};
    t["Many/"] = {true, {}};
    return t;
}

void WriteTree(IStorage* root, const Tree& t)
{
    // Keeps each storage open under its path until the function returns, so that later entries can
    // be created inside it.
    std::map<std::string, ComPtr<IStorage>> storages;
    storages[""] = root;
    for (const auto& [path, item] : t) {  // map order puts a storage before what it holds
        // The search starts before a storage's own trailing slash. "Many/" thus finds no slash and
        // belongs to the root, while "Many/x" gives parent "Many/" and name "x".
        size_t slash = path.find_last_of('/', path.size() - (item.storage ? 2 : 1));
        std::string parent = slash == std::string::npos ? "" : path.substr(0, slash + 1);
        std::string name = path.substr(parent.size(), path.size() - parent.size() - (item.storage ? 1 : 0));
        // Throws if the parent is not in the tree, so a tree must list each storage as an entry of
        // its own.
        IStorage* p = storages.at(parent).Get();
        if (item.storage) {
            ComPtr<IStorage> s;
            ASSERT_EQ(p->CreateStorage(kv::FromUtf8(name).c_str(), kCreate, 0, 0, &s), S_OK) << path;
            ASSERT_EQ(s->SetClass(item.clsid), S_OK);
            storages[path] = s;
        } else {
            ASSERT_EQ(PutStream(p, kv::FromUtf8(name), item.data), S_OK) << path;
        }
    }
}

// Reads a tree back through our own interfaces.
void ReadTree(IStorage* stg, const std::string& prefix, Tree& out)
{
    // Goes down depth first and builds the same keys as SampleTree, storages with a trailing
    // slash. The root gets no entry, so its class ID is not compared here.
    for (const Element& e : List(stg)) {
        std::string path = prefix + U8(e.name);
        if (e.type == STGTY_STORAGE) {
            ComPtr<IStorage> s;
            ASSERT_EQ(stg->OpenStorage(e.name.c_str(), nullptr, kOpenRead, nullptr, 0, &s), S_OK) << path;
            Item it{true};
            ASSERT_EQ(ReadClassStg(s.Get(), &it.clsid), S_OK);
            out[path + "/"] = it;
            ReadTree(s.Get(), path + "/", out);
        } else {
            Item it{false};
            ASSERT_EQ(GetStream(stg, e.name, it.data), S_OK) << path;
            out[path] = it;
        }
    }
}

class Interop : public StorageTest {
protected:
    void SetUp() override
    {
        StorageTest::SetUp();
        m_tree = SampleTree();
        // The root is local: its release at the end of SetUp lets go of the file before a test or
        // an outside tool opens it.
        ComPtr<IStorage> root;
        ASSERT_EQ(StgCreateDocfile(WPath("ours.kvt").c_str(), kCreate, 0, &root), S_OK);
        ASSERT_EQ(root->SetClass(kRootClass), S_OK);
        WriteTree(root.Get(), m_tree);
    }
    Tree m_tree;
};

TEST_F(Interop, OlefileReadsTheSameTreeAndBytes)
{
    // The import is tried, not just the interpreter, since Python may be present without the
    // module.
    if (!Runs("/usr/bin/python3 -c 'import olefile'"))
        GTEST_SKIP() << "python3-olefile is not installed";
    // Prints the root's class first, then one line per item: "d", class ID and path for a storage,
    // or "f", size, checksum and path for a stream. The format strings below must match it
    // character for character.
    const char* script = R"PY(
import sys, zlib, olefile
o = olefile.OleFileIO(sys.argv[1])
print("root", o.root.clsid)
for e in o.listdir(streams=True, storages=True):
    p = "/".join(e)
    if o.get_type(p) == olefile.STGTY_STORAGE:
        print("d", o.getclsid(p), p + "/")
    else:
        d = o.openstream(p).read()
        print("f", len(d), "%08x" % (zlib.crc32(d) & 0xffffffff), p)
)PY";
    WriteFileBytes(Path("list.py"), std::vector<uint8_t>(script, script + strlen(script)));
    int status = -1;
    std::string out = Capture("/usr/bin/python3 " + Quote(Path("list.py")) + " " + Quote(Path("ours.kvt")), &status);
    ASSERT_EQ(status, 0) << out;
    std::ostringstream expected;
    // The substring drops the braces around the GUID, leaving its 36 characters.
    expected << "root " << kv::GuidToUtf8(kRootClass).substr(1, 36) << "\n";
    std::vector<std::string> lines;
    // The checksum stands in for the content, so megabytes of data need not pass through the
    // output. The temporary strings behind c_str() live until the snprintf statement ends.
    for (const auto& [path, item] : m_tree) {
        char line[512];
        if (item.storage)
            snprintf(line, sizeof line, "d %s %s",  // olefile prints a null class ID as nothing
                     item.clsid == GUID_NULL ? "" : kv::GuidToUtf8(item.clsid).substr(1, 36).c_str(), path.c_str());
        else
            snprintf(line, sizeof line, "f %zu %08x %s", item.data.size(), Crc32(item.data), path.c_str());
        lines.push_back(line);
    }
    // olefile lists in its own order; compare as sorted sets of lines.
    std::istringstream in(out);
    std::string first, l;
    std::getline(in, first);
    // The root line is compared apart from the others, and getline has removed its newline.
    EXPECT_EQ(first + "\n", expected.str());
    std::vector<std::string> got;
    while (std::getline(in, l))
        got.push_back(l);
    std::sort(got.begin(), got.end());
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(got, lines);
}

TEST_F(Interop, GsfListsAndCatsTheSameTree)
{
    if (::access("/usr/bin/gsf", X_OK) != 0)
        GTEST_SKIP() << "libgsf-bin is not installed";
    int status = -1;
    std::string out = Capture("/usr/bin/gsf list " + Quote(Path("ours.kvt")), &status);
    ASSERT_EQ(status, 0) << out;
    std::vector<std::string> got, expected;
    std::istringstream in(out);
    std::string l;
    while (std::getline(in, l)) {
        // Lines that do not start with one of the two kinds are no items and are passed over.
        if (l.size() < 3 || (l[0] != 'f' && l[0] != 'd'))
            continue;
        // "<f|d> [date time] <size> <path>": keep kind, size and path.
        std::istringstream w(l);
        std::vector<std::string> words;
        std::string word;
        while (w >> word)
            words.push_back(word);
        // With a date and time the size is the fourth word, as in "f 2001-02-03 04:05:06 10 name";
        // without them it is the second, as in "f 10 name". The hyphen in the second word tells
        // the two apart.
        size_t sizeAt = words.size() >= 5 && words[1].find('-') != std::string::npos ? 3 : 1;
        // The path is cut from the line itself rather than taken from the words, because it may
        // contain spaces, as one storage name in the sample does.
        std::string path = l.substr(l.find(words[sizeAt + 1], l.find(words[sizeAt]) + words[sizeAt].size()));
        // The root has no entry in the sample tree.
        if (path == "*root*")
            continue;
        got.push_back(words[0] + " " + words[sizeAt] + " " + path + (l[0] == 'd' ? "/" : ""));
    }
    for (const auto& entry : m_tree) {
        const std::string& path = entry.first;
        const auto& item = entry.second;
        // gsf shows a storage without children like an empty stream.
        bool empty = item.storage && std::none_of(m_tree.begin(), m_tree.end(), [&](const auto& other) {
            return other.first.size() > path.size() && other.first.compare(0, path.size(), path) == 0;
        });
        if (empty)
            expected.push_back("f 0 " + path.substr(0, path.size() - 1));
        else
            expected.push_back(std::string(item.storage ? "d " : "f ") + std::to_string(item.data.size()) + " " + path);
    }
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    for (const auto& [path, item] : m_tree) {
        if (item.storage)
            continue;
        std::string bytes = Capture("/usr/bin/gsf cat " + Quote(Path("ours.kvt")) + " " + Quote(path), &status);
        EXPECT_EQ(status, 0) << path;
        // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of bytes.
        EXPECT_TRUE(bytes == std::string(item.data.begin(), item.data.end()))
            << path;
    }
}

// olecfinfo prints names byte by byte with non-ASCII bytes as \xHH.
std::string Unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The bound makes sure that both hex digits are there. For "\xD0" the digits at i + 2 give
        // one byte, and adding 3 plus the loop's own step moves past the four characters. Digits
        // that are not hex would make stoi throw.
        if (s[i] == '\\' && i + 3 < s.size() + 0 && s[i + 1] == 'x') {
            out += char(std::stoi(s.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else {
            out += s[i];
        }
    }
    return out;
}

TEST_F(Interop, OlecfinfoListsTheSameTree)
{
    if (::access("/usr/bin/olecfinfo", X_OK) != 0)
        GTEST_SKIP() << "libolecf-utils is not installed";
    int status = -1;
    std::string out = Capture("/usr/bin/olecfinfo " + Quote(Path("ours.kvt")), &status);
    ASSERT_EQ(status, 0) << out;
    // "<2 spaces per level><name> (<n> bytes)" under "Storage and stream items:".
    std::istringstream in(out);
    std::string l;
    bool items = false;
    std::vector<std::string> stack;
    std::vector<std::string> got, expected;
    while (std::getline(in, l)) {
        if (l.rfind("Storage and stream items:", 0) == 0) {
            items = true;
            continue;
        }
        if (!items || l.empty())
            continue;
        size_t indent = l.find_first_not_of(' ');
        // The last " (" is used, so a parenthesis within a name does not cut it short.
        size_t paren = l.rfind(" (");
        if (indent == std::string::npos || paren == std::string::npos)
            continue;
        size_t level = indent / 2;
        std::string name = Unescape(l.substr(indent, paren - indent));
        // Takes what lies between the parenthesis and the next space: "(4095 bytes)" gives "4095".
        std::string size = l.substr(paren + 2, l.find(' ', paren + 2) - paren - 2);
        // Cutting the stack to `level` drops the previous item of this depth and whatever was
        // below it. With root, A, B on the stack, a new item C at level 1 leaves root, C.
        stack.resize(level);
        stack.push_back(name);
        if (level == 0)
            continue;  // the root entry
        std::string path;
        // Starts at 1 to leave the root's name out of the path.
        for (size_t k = 1; k < stack.size(); ++k)
            path += (k > 1 ? "/" : "") + stack[k];
        got.push_back(path + " " + size);
    }
    // This listing does not mark the kind of an item, so the slash is removed and just path and
    // size are compared.
    for (const auto& [path, item] : m_tree)
        expected.push_back((item.storage ? path.substr(0, path.size() - 1) : path) + " " +
                           std::to_string(item.data.size()));
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
}

// Uses the plain fixture, as the sample file that Interop writes is not needed.
TEST_F(StorageTest, FileWrittenByGsfOpensWithTheSameTree)
{
    if (::access("/usr/bin/gsf", X_OK) != 0)
        GTEST_SKIP() << "libgsf-bin is not installed";
    std::filesystem::path src = m_dir / "src";
    std::filesystem::create_directories(src / "Вложенная" / "deeper");
    std::filesystem::create_directories(src / "Пустая");
    const std::map<std::string, std::vector<uint8_t>> files = {
        {"small", {'h', 'i'}},
        {"Вложенная/big", Pattern(70000, 9)},
        {"Вложенная/s4096", Pattern(4096, 8)},
        {"Вложенная/deeper/empty", {}},
    };
    for (const auto& [rel, data] : files)
        WriteFileBytes((src / rel).string(), data);
    int status = -1;
    // gsf is run from within the test folder so that it is given the relative name "src", which
    // becomes the single storage at the root.
    std::string log = Capture("cd " + Quote(m_dir.string()) + " && /usr/bin/gsf createole gsf.ole src 2>&1", &status);
    ASSERT_EQ(status, 0) << log;

    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WPath("gsf.ole").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    Tree got;
    ReadTree(root.Get(), "", got);
    Tree expected;
    // Folders become storages, including the empty one. Their class IDs are not compared.
    expected["src/"] = {true};
    expected["src/Вложенная/"] = {true};
    expected["src/Вложенная/deeper/"] = {true};
    expected["src/Пустая/"] = {true};
    for (const auto& [rel, data] : files)
        expected["src/" + rel] = {false, data};
    // Equal counts, together with each expected path being found, mean that there are no extra
    // items either.
    ASSERT_EQ(got.size(), expected.size());
    for (const auto& [path, item] : expected) {
        // Must come before got[path], which would insert an empty item for a missing key.
        ASSERT_TRUE(got.count(path)) << path;
        EXPECT_EQ(got[path].storage, item.storage) << path;
        EXPECT_TRUE(got[path].data == item.data) << path;
    }
}

// Our own reader sees what our writer wrote (the same tree as above).
TEST_F(Interop, OwnReaderSeesTheSameTree)
{
    ComPtr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(WPath("ours.kvt").c_str(), nullptr, kOpenRead, nullptr, 0, &root), S_OK);
    Tree got;
    ReadTree(root.Get(), "", got);
    ASSERT_EQ(got.size(), m_tree.size());
    // Content and class IDs are both checked, unlike in the gsf listing, which shows no classes.
    for (const auto& [path, item] : m_tree) {
        ASSERT_TRUE(got.count(path)) << path;
        EXPECT_TRUE(got[path].data == item.data) << path;
        EXPECT_EQ(got[path].clsid, item.clsid) << path;
    }
}

}  // namespace
