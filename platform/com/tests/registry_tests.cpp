// The registry store: hives, the merged HKEY_CLASSES_ROOT, the Win32 calls,
// the file (its text, malformed files, atomic saves) and parallel writers.
#include "registry_fixture.h"

#include <kvcom/registry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using kvtest::ReadFile;
using kvtest::WriteFile;
using ::testing::HasSubstr;

namespace {

// Exercises the registry store from three sides: the kv helpers, the Win32-style calls and the
// text file that both end up in. A test usually writes, reopens the store so that memory is
// dropped, and reads back, which proves that the file carries the data. Others change the file
// from outside, from child processes or from threads, and expect the next call to notice and no
// write to be lost. The malformed and pipe cases check that a file the store cannot use is
// reported and left as it was.
class Registry : public kvtest::RegistryTest {};

std::u16string Read(HKEY root, std::u16string_view path, std::u16string_view name = u"")
{
    std::u16string out;
    if (!kv::RegReadString(root, path, name, out))
        return u"<none>";
    return out;
}

// Reads a value through RegQueryValueExW: its type and bytes.
struct Raw {
    // The result of the first call that failed; type and bytes mean something only when it is
    // ERROR_SUCCESS.
    LSTATUS status;
    DWORD type = 0;
    std::vector<BYTE> bytes;
};
// Works in two calls, the first for type and size and the second for the data, so a value of any
// length can be read.
Raw Query(HKEY root, const char16_t* path, const char16_t* name)
{
    HKEY key;
    // When the open fails the status is returned at once and there is no handle to close.
    Raw r{RegOpenKeyExW(root, path, 0, KEY_READ, &key)};
    if (r.status != ERROR_SUCCESS)
        return r;
    DWORD size = 0;
    r.status = RegQueryValueExW(key, name, nullptr, &r.type, nullptr, &size);
    if (r.status == ERROR_SUCCESS) {
        // For a value without bytes the buffer stays empty, so the second call gets size 0 and
        // possibly a null pointer; it must still succeed.
        r.bytes.resize(size);
        r.status = RegQueryValueExW(key, name, nullptr, &r.type, r.bytes.data(), &size);
    }
    RegCloseKey(key);
    return r;
}

// The bytes of a string value as a caller of RegSetValueExW passes them, with the terminating
// null: u"x" gives (1 + 1) * 2 = 4 bytes.
std::vector<BYTE> Utf16Bytes(std::u16string_view s)
{
    std::vector<BYTE> b((s.size() + 1) * 2);
    // A view need not end in a null, so it is copied to a string whose c_str() does. The temporary
    // lives until the copy is done.
    std::memcpy(b.data(), std::u16string(s).c_str(), b.size());
    return b;
}

// Writes bytes of a chosen type and length, wrong lengths included. The key is created first, so
// it exists even when the value is refused.
LSTATUS SetRaw(HKEY root, const char16_t* path, const char16_t* name, DWORD type, const std::vector<BYTE>& bytes)
{
    HKEY key;
    LSTATUS r = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
    if (r != ERROR_SUCCESS)
        return r;
    r = RegSetValueExW(key, name, 0, type, bytes.data(), DWORD(bytes.size()));
    RegCloseKey(key);
    return r;
}

// A missing file counts as an empty registry and not as an error. The hive roots exist even then,
// the merged classes root among them, and looking things up must not bring the file into being.
TEST_F(Registry, MissingFileIsAnEmptyRegistryAndReadsCreateNothing)
{
    EXPECT_EQ(kv::RegistryReload(), S_OK);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Software"));
    EXPECT_TRUE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u""));
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u""));
    EXPECT_TRUE(kv::RegSubKeys(HKEY_CLASSES_ROOT, u"").empty());
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"CLSID"), u"<none>");
    EXPECT_FALSE(std::filesystem::exists(m_file));
}

TEST_F(Registry, EachHiveKeepsItsOwnKeysAcrossReloads)
{
    struct Case {
        HKEY root;
        const char16_t* path;
        const char16_t* name;
        const char16_t* value;
    };
    // The first two rows share path and name and differ only in hive and value, so a mix-up
    // between the hives would show. The last row takes non-Latin names and text through the file.
    const Case cases[] = {
        {HKEY_LOCAL_MACHINE, u"Software\\Korvelt\\Settings", u"Folder", u"/opt/korvelt"},
        {HKEY_CURRENT_USER, u"Software\\Korvelt\\Settings", u"Folder", u"/home/planner"},
        {HKEY_CLASSES_ROOT, u"KVT.Line", u"", u"Line Object"},
        {HKEY_LOCAL_MACHINE, u"Software\\Классы\\Работа", u"Имя", u"Строка данных: Работа"},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(kv::RegWriteString(c.root, c.path, c.name, c.value));
    // From here the values can come only from the file, since the loaded copy is dropped.
    Reopen();
    for (const auto& c : cases)
        EXPECT_EQ(Read(c.root, c.path, c.name), c.value);
    // HKCR writes land in the machine's classes, not in the user's.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KVT.Line"), u"Line Object");
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\KVT.Line"));
}

// Letter case is ignored beyond Latin letters too, as the Cyrillic pair shows.
TEST_F(Registry, NamesCompareWithoutLetterCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(
        kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{ABC}\\InprocServer32", u"ThreadingModel", u"Apartment"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"Работа", u"Ячейка", u"1"));
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"clsid\\{abc}\\INPROCSERVER32", u"threadingmodel"), u"Apartment");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"РАБОТА", u"ЯЧЕЙКА"), u"1");

    // Goes through another spelling of an existing key. It must find that key and leave its name
    // alone, so the listings still show CLSID and {ABC}.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"clsid\\{abc}", u"", u"Thing"));
    EXPECT_EQ(kv::RegSubKeys(HKEY_CLASSES_ROOT, u""), (std::vector<std::u16string>{u"CLSID", u"Работа"}));
    EXPECT_EQ(kv::RegSubKeys(HKEY_CLASSES_ROOT, u"CLSID"), (std::vector<std::u16string>{u"{ABC}"}));
}

TEST_F(Registry, ValuesOfEveryTypeSurviveTheFile)
{
    struct Case {
        const char16_t* name;
        DWORD type;
        std::vector<BYTE> bytes;
    };
    // Characters that a quoted line must escape or carry unchanged, then a surrogate pair, then a
    // lone surrogate, which has no valid UTF-8 form and so needs another way into the file. The
    // spaces after the \x escapes also end them.
    const std::u16string awkward = u"quote \" back\\slash\nline\ttab \x01 ё \xD83D\xDE00 lone \xD800 end";
    // The numbers are little-endian: CF 00 00 80 is 0x800000CF, with the top bit set to catch a
    // sign error. The multi-string is a, null, b, null and a closing null in UTF-16, ten bytes. A
    // name with equals signs and quotes checks that a line is split at the right place.
    const std::vector<Case> cases = {
        {u"", REG_SZ, Utf16Bytes(u"default value")},
        {u"empty", REG_SZ, Utf16Bytes(u"")},
        {u"awkward", REG_SZ, Utf16Bytes(awkward)},
        {u"=name with \"quotes\"=", REG_SZ, Utf16Bytes(u"x")},
        {u"expand", REG_EXPAND_SZ, Utf16Bytes(u"%HOME%/x")},
        {u"dword", REG_DWORD, {0xCF, 0x00, 0x00, 0x80}},
        {u"qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xFF}},
        {u"binary", REG_BINARY, {0x00, 0x7F, 0xFF}},
        {u"no bytes", REG_BINARY, {}},
        {u"multi", REG_MULTI_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0}},
        {u"none", REG_NONE, {0x42}},
    };
    for (const auto& c : cases)
        ASSERT_EQ(SetRaw(HKEY_LOCAL_MACHINE, u"Software\\Types", c.name, c.type, c.bytes), ERROR_SUCCESS) << c.type;
    Reopen();
    // Reports a parse error directly, so a file that was saved badly fails here and not as a
    // string of missing values.
    ASSERT_EQ(kv::RegistryReload(), S_OK);
    for (const auto& c : cases) {
        Raw r = Query(HKEY_LOCAL_MACHINE, u"Software\\Types", c.name);
        ASSERT_EQ(r.status, ERROR_SUCCESS) << c.type;
        EXPECT_EQ(r.type, c.type);
        EXPECT_EQ(r.bytes, c.bytes) << c.type;
    }
}

// A fixed order keeps the file stable: equal contents give equal text, whatever order they were
// written in. The registrar tests rely on this when they compare whole files.
TEST_F(Registry, TheFileIsReadableTextInAFixedOrder)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{B}\\InprocServer32", u"ThreadingModel", u"Apartment"));
    // 207 is cf in hexadecimal, and the file shows it padded to eight digits.
    ASSERT_TRUE(kv::RegWriteDword(HKEY_CLASSES_ROOT, u"CLSID\\{B}", u"TypeID", 207));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{a}", u"", u"Первый"));
    // Read right after the writes: outside a batch a successful write is already in the file.
    const std::string text = ReadFile(m_file);
    EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{a}]\n@=\"Первый\"\n"));
    EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{B}]\n\"TypeID\"=dword:000000cf\n"));
    EXPECT_THAT(text, HasSubstr("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{B}\\InprocServer32]\n"
                                "\"ThreadingModel\"=\"Apartment\"\n"));
    // Keys are sorted without letter case. By character code B (0x42) would come before a (0x61),
    // and this check would fail.
    EXPECT_LT(text.find("{a}]"), text.find("{B}]"));

    // The same contents written in another order give the same file.
    WriteFile(m_file, "");
    // Starts again from the emptied file, so the second text owes nothing to the first.
    Reopen();
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{a}", u"", u"Первый"));
    ASSERT_TRUE(kv::RegWriteDword(HKEY_CLASSES_ROOT, u"CLSID\\{B}", u"TypeID", 207));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CLASSES_ROOT, u"CLSID\\{B}\\InprocServer32", u"ThreadingModel", u"Apartment"));
    EXPECT_EQ(ReadFile(m_file), text);
}

// Reading is more lenient than writing: a byte order mark, mixed line endings, both comment signs,
// the short root name HKLM, blanks around the equals sign and a dword with fewer than eight digits
// are accepted.
TEST_F(Registry, AHandWrittenFileIsRead)
{
    WriteFile(m_file,
              "\xEF\xBB\xBF; written by hand\r\n"
              "\r\n"
              "# another comment\n"
              "[HKLM\\Software\\Classes\\KVT.Line]\r\n"
              "@ = \"Line Object\"\n"
              "  \"Count\" = dword:2a\n"
              "[HKEY_CURRENT_USER\\Software\\Empty]\n");
    Reopen();
    ASSERT_EQ(kv::RegistryReload(), S_OK);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"KVT.Line"), u"Line Object");
    DWORD count = 0;
    EXPECT_TRUE(kv::RegReadDword(HKEY_CLASSES_ROOT, u"KVT.Line", u"Count", count));
    // dword:2a is hexadecimal, 2 * 16 + 10 = 42.
    EXPECT_EQ(count, 42u);
    // A section without values still makes its key.
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CURRENT_USER, u"Software\\Empty"));
}

// The size parameter goes both ways: it carries the buffer's bytes in and the value's bytes out,
// also when the buffer is too short.
TEST_F(Registry, QueryAnswersTheSizeAndRefusesAShortBuffer)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"K", u"v", u"abc"));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"K", 0, KEY_READ, &key), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 8u);  // three characters and the terminating null
    char16_t buf[4] = {u'x', u'x', u'x', u'x'};
    // Six bytes would hold the three letters but not the null, and that is refused. The call sets
    // size to 8, which the next call then uses as the buffer's size.
    size = 6;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(buf), u"abc");
    EXPECT_EQ(RegQueryValueExW(key, u"missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A null name means the default value, which this key does not have; a value with another name
    // is no substitute.
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle already closed is recognised and refused.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// A DWORD of two bytes and a QWORD of four are refused when written, and the refused value is not
// stored.
TEST_F(Registry, ADwordTakesFourBytes)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"K", u"", u""));
    EXPECT_EQ(SetRaw(HKEY_LOCAL_MACHINE, u"K", u"d", REG_DWORD, {1, 2}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetRaw(HKEY_LOCAL_MACHINE, u"K", u"q", REG_QWORD, {1, 2, 3, 4}), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(Query(HKEY_LOCAL_MACHINE, u"K", u"d").status, ERROR_FILE_NOT_FOUND);
}

// Creating is also the way to open a key that may exist; the disposition tells which of the two
// happened. Opening alone never makes the key.
TEST_F(Registry, CreateTellsNewFromExistingAndOpenNeedsTheKey)
{
    HKEY key;
    DWORD disposition = 0;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    HKEY sub;
    // The path is relative to an open handle here, and from the hive root in the next call. The
    // different spelling must lead to the same key, so that call reports an existing one.
    ASSERT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_CREATED_NEW_KEY));
    RegCloseKey(sub);
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\NEW\\SUB", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                              &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, DWORD(REG_OPENED_EXISTING_KEY));
    RegCloseKey(sub);
    RegCloseKey(key);
    EXPECT_TRUE(kv::RegKeyExists(HKEY_CURRENT_USER, u"Software\\New\\Sub"));
    // Neither a predefined root nor a handle the store gave out, so it is refused before the path
    // matters.
    EXPECT_EQ(RegOpenKeyExW(reinterpret_cast<HKEY>(0x1234), u"x", 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

// The names are written out of order to show that enumeration sorts them. Values are numbered
// separately from sub-keys, from 0 again.
TEST_F(Registry, EnumerationIsOrderedAndReportsShortBuffers)
{
    for (const char16_t* name : {u"beta", u"Alpha", u"gamma"})
        ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, std::u16string(u"E\\") + name, u"", u""));
    ASSERT_TRUE(kv::RegWriteDword(HKEY_LOCAL_MACHINE, u"E", u"Zeta", 1));
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"E", u"alpha", u"a"));

    HKEY key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"E", 0, KEY_READ, &key), ERROR_SUCCESS);
    std::vector<std::u16string> keys;
    char16_t name[16];
    for (DWORD i = 0;; ++i) {
        // Set again on each pass because the call replaces it: it goes in as room in characters,
        // with the null, and comes out as the name's length without it.
        DWORD cch = 16;
        LSTATUS r = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        EXPECT_EQ(cch, std::char_traits<char16_t>::length(name));
        keys.push_back(name);
    }
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma"}));
    DWORD cch = 5;  // "gamma" needs six with its null
    EXPECT_EQ(RegEnumKeyExW(key, 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);

    std::vector<std::pair<std::u16string, DWORD>> values;
    for (DWORD i = 0;; ++i) {
        DWORD cchName = 16, type = 0;
        // Asks for name and type only; the data pointers may be null.
        LSTATUS r = RegEnumValueW(key, i, name, &cchName, nullptr, &type, nullptr, nullptr);
        if (r == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(r, ERROR_SUCCESS);
        values.emplace_back(name, type);
    }
    // alpha comes before Zeta because letter case is ignored; by character code Z (0x5A) would
    // precede a (0x61).
    EXPECT_EQ(values, (std::vector<std::pair<std::u16string, DWORD>>{{u"alpha", REG_SZ}, {u"Zeta", REG_DWORD}}));
    RegCloseKey(key);
}

// RegDeleteKeyW removes one key and only if it has no sub-keys, while RegDeleteTreeW takes
// everything below as well.
TEST_F(Registry, DeletionOfKeysAndValues)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"D\\A\\B", u"v", u"1"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"D", u"keep", u"1"));
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"D\\A"), ERROR_ACCESS_DENIED);  // it has a sub-key
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"D\\A\\B"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"D\\A\\B"), ERROR_FILE_NOT_FOUND);
    // Puts B back, this time with a sub-key, so the tree deletion has two levels to remove under
    // A.
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"D\\A\\B\\C", u"v", u"1"));
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"D\\A"), ERROR_SUCCESS);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"D\\A"));
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"D\\A"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);  // a hive stays

    HKEY key;
    // This handle stays open while the contents of D, and later D itself, are deleted.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"D", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"KEEP"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key, u"keep"), ERROR_FILE_NOT_FOUND);
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"D\\X", u"v", u"1"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"D", u"v", u"1"));
    EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);  // empties the key, keeps it
    EXPECT_TRUE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"D"));
    EXPECT_TRUE(kv::RegSubKeys(HKEY_LOCAL_MACHINE, u"D").empty());
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"D", u"v"), u"<none>");

    // The earlier handle still points at this key. From now on its use gives ERROR_KEY_DELETED, so
    // the holder can tell a vanished key from a missing value, and a write through it does not
    // bring the key back.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"D"), ERROR_SUCCESS);
    DWORD v = 1;
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), 4), ERROR_KEY_DELETED);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegCloseKey(key);
}

// HKEY_CLASSES_ROOT is a view over two branches. For one value the user's wins, a value or sub-key
// found in one branch only shows through, and listings join both without repeating a name.
TEST_F(Registry, ClassesRootMergesTheUserOverTheMachine)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KVT.Line", u"", u"machine"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KVT.Line", u"Only", u"machine"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Software\\Classes\\KVT.Line\\CLSID", u"", u"{M}"));
    // Spelled in lower case so that joining the branches must ignore letter case; the listing then
    // shows this spelling.
    ASSERT_TRUE(kv::RegWriteString(HKEY_CURRENT_USER, u"Software\\Classes\\kvt.line", u"", u"user"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CURRENT_USER, u"Software\\Classes\\KVT.Line\\CurVer", u"", u"KVT.Line.1"));
    ASSERT_TRUE(kv::RegWriteString(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly", u"", u"u"));

    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"KVT.Line"), u"user");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"KVT.Line", u"Only"), u"machine");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"KVT.Line\\CLSID"), u"{M}");
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"KVT.Line\\CurVer"), u"KVT.Line.1");
    // CLSID comes from the machine's branch and CurVer from the user's.
    EXPECT_EQ(kv::RegSubKeys(HKEY_CLASSES_ROOT, u"KVT.Line"), (std::vector<std::u16string>{u"CLSID", u"CurVer"}));
    // Both spellings are one key; the user's answers first.
    EXPECT_EQ(kv::RegSubKeys(HKEY_CLASSES_ROOT, u""), (std::vector<std::u16string>{u"kvt.line", u"UserOnly"}));

    // Deleting through the merged view takes the machine's key first, then the user's.
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KVT.Line"), ERROR_SUCCESS);
    // The machine's key is gone and the user's still answers, so one deletion through the view
    // does not always make a key disappear.
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"KVT.Line"), u"user");
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"KVT.Line"), ERROR_SUCCESS);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CLASSES_ROOT, u"KVT.Line"));
    EXPECT_EQ(RegDeleteTreeW(HKEY_CLASSES_ROOT, u"UserOnly"), ERROR_SUCCESS);
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CURRENT_USER, u"Software\\Classes\\UserOnly"));
}

// Writes directly into the user's branch and reads through the merged root, first by path and then
// by handle.
TEST_F(Registry, PerUserClassesAreSeenThroughClassesRoot)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{U}\\InprocServer32", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const auto path = Utf16Bytes(u"/home/u/lib.so");
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, path.data(), DWORD(path.size())), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(Read(HKEY_CLASSES_ROOT, u"CLSID\\{U}\\InprocServer32"), u"/home/u/lib.so");
    // The per-user write must leave nothing behind in the machine's branch.
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Software\\Classes\\CLSID"));

    // A handle opened through the merged view reads the user's key.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"CLSID\\{U}", 0, KEY_READ, &key), ERROR_SUCCESS);
    char16_t name[32];
    DWORD cch = 32;
    EXPECT_EQ(RegEnumKeyExW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"InprocServer32");
    RegCloseKey(key);
}

// The store keeps the file in memory, so it must notice that another process saved since. No
// Reopen is called, as that would hide a failure.
TEST_F(Registry, AnotherProcessesSaveIsSeenWithoutReload)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"K", u"v", u"old"));
    // Loads the old value into this process before the fork; otherwise the last read could be the
    // first one and prove nothing.
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"K", u"v"), u"old");
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it runs neither the rest of the test nor the fixture's
    // TearDown, which would delete the folder the parent still uses. Its exit code carries the
    // result of the write.
    if (child == 0)
        _exit(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"K", u"v", u"new") ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"K", u"v"), u"new");
}

// A file changed behind the store's back, after it was read, must be read
// again on the next call, even when the change leaves its length and
// modification time as they were.
struct OutsideEdit {
    const char* name;
    const char* after;  // the file's new text
    int replacements;   // new files renamed over the old one in turn; 0: rewritten in place
};

// GoogleTest finds this by argument lookup and prints the row's name in place of the raw bytes of
// the struct.
void PrintTo(const OutsideEdit& e, std::ostream* os) { *os << e.name; }

class OutsideEdits : public kvtest::RegistryTest, public ::testing::WithParamInterface<OutsideEdit> {};

// Loads the file, changes it without going through the store and expects the very next read to
// give the new value.
TEST_P(OutsideEdits, AreSeenByTheNextRead)
{
    const OutsideEdit& edit = GetParam();
    WriteFile(m_file, "[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"old\"\n");
    ASSERT_EQ(Read(HKEY_LOCAL_MACHINE, u"K", u"v"), u"old");
    ASSERT_EQ(Read(HKEY_LOCAL_MACHINE, u"K", u"v"), u"old");  // the second read comes from memory

    // Taken before the change, so that a replacement file can be given the same times.
    struct stat old {};
    ASSERT_EQ(::stat(m_file.c_str(), &old), 0);
    if (edit.replacements == 0)
        WriteFile(m_file, edit.after);
    // With two replacements the first file says "mid" and only the second has the final text. Once
    // the original is replaced its inode number is free, so the second new file may receive it;
    // then length, modification time and inode can all match the original.
    for (int i = 1; i <= edit.replacements; ++i) {
        const std::string next = m_file + ".new";
        WriteFile(next, i == edit.replacements ? edit.after : "[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"mid\"\n");
        // The times are set before the rename, so the file appears under its final name with the
        // old modification time already in place.
        const timespec times[2] = {old.st_atim, old.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, next.c_str(), times, 0), 0);
        ASSERT_EQ(::rename(next.c_str(), m_file.c_str()), 0);
    }
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"K", u"v"), u"new") << edit.name;
}

// The replaced texts differ from the original only in a three-letter word, so the length stays the
// same; the text rewritten in place is longer. The last argument names the cases after the rows.
INSTANTIATE_TEST_SUITE_P(
    Registry, OutsideEdits,
    ::testing::Values(
        OutsideEdit{"RewrittenInPlace", "[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"new\"\n\"w\"=\"x\"\n", 0},
        OutsideEdit{"ReplacedWithTheSameLengthAndTime", "[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"new\"\n", 1},
        OutsideEdit{"ReplacedTwiceWithTheSameLengthAndTime", "[HKEY_LOCAL_MACHINE\\K]\n\"v\"=\"new\"\n", 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A write loads, changes and saves the whole file, so two processes that did this at once without
// a lock would drop each other's keys. A final count of 4 * 40 = 160 shows that no key was lost.
TEST_F(Registry, ParallelProcessesKeepEachOthersKeys)
{
    constexpr int kProcesses = 4;
    constexpr int kKeysEach = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            bool ok = true;
            for (int k = 0; k < kKeysEach; ++k) {
                // Two letters encode k, so the names stay distinct even without letter case: k = 1
                // gives Ba, k = 26 gives Ab and k = 27 gives Bb.
                std::u16string path = u"Software\\Classes\\CLSID\\P" + std::u16string(1, u'0' + p) + u"K" +
                                      std::u16string(1, u'A' + k % 26) + std::u16string(1, u'a' + k / 26);
                // The write stands before && so that it is still made after an earlier one has
                // failed.
                ok = kv::RegWriteString(HKEY_LOCAL_MACHINE, path, u"", u"x") && ok;
            }
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(kv::RegSubKeys(HKEY_CLASSES_ROOT, u"CLSID").size(), size_t(kProcesses * kKeysEach));
    // Temporary files of the saves must be gone, also after several processes saved at the same
    // time.
    for (const auto& entry : std::filesystem::directory_iterator(m_dir))
        EXPECT_THAT(entry.path().filename().string(), ::testing::Not(HasSubstr(".tmp")));
}

// The same check inside one process: four threads write 25 values each, a thread into its own key,
// and all go through the one shared store.
TEST_F(Registry, ParallelThreadsKeepEachOthersKeys)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int k = 0; k < 25; ++k)
                kv::RegWriteDword(HKEY_CURRENT_USER, u"T" + std::u16string(1, u'0' + t),
                                  u"v" + std::u16string(1, u'A' + k), DWORD(k));
        });
    for (auto& th : threads)
        th.join();
    // Drops the copy in memory, so the counts below are those of the file.
    Reopen();
    for (int t = 0; t < 4; ++t) {
        HKEY key;
        ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, (u"T" + std::u16string(1, u'0' + t)).c_str(), 0, KEY_READ, &key),
                  ERROR_SUCCESS);
        char16_t name[8];
        DWORD cch = 8;
        // Indexes start at 0, so 24 is the last of 25 values; the next call finds nothing at 25.
        // Together they prove that the number is exact.
        EXPECT_EQ(RegEnumValueW(key, 24, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        cch = 8;
        EXPECT_EQ(RegEnumValueW(key, 25, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
        RegCloseKey(key);
    }
}

// A file text, the line the error must name, counted from 1, and a fragment of the store's
// message.
struct Malformed {
    const char* text;
    int line;
    const char* why;
};

class MalformedFile : public kvtest::RegistryTest, public ::testing::WithParamInterface<Malformed> {};

// A file that cannot be parsed is not taken for an empty one, since the next save would then wipe
// what it holds. Single writes, scripts, categories and batches are refused alike, and the text
// stays as it was.
TEST_P(MalformedFile, IsNamedWithItsLineLeftAloneAndRefusesWrites)
{
    const Malformed& m = GetParam();
    WriteFile(m_file, m.text);
    Reopen();
    std::string error;
    EXPECT_EQ(kv::RegistryReload(&error), REGDB_E_READREGDB);
    EXPECT_THAT(error, HasSubstr(m_file + ":" + std::to_string(m.line) + ":"));
    EXPECT_THAT(error, HasSubstr(m.why));

    EXPECT_FALSE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"New", u"", u"x"));
    EXPECT_EQ(kv::RegistrarRun("HKCR { X = s 'y' }", true, {}, false, &error), REGDB_E_WRITEREGDB);
    EXPECT_THAT(error, HasSubstr(m_file + ":" + std::to_string(m.line) + ":"));
    EXPECT_EQ(kv::RegisterCategory(GUID{}, u"x", false), REGDB_E_WRITEREGDB);
    {
        // The result of the write inside the batch is ignored on purpose of the check: Commit
        // itself has to report the failure, since a caller may look only there.
        kv::RegistryBatch batch;
        kv::RegWriteString(HKEY_LOCAL_MACHINE, u"New", u"", u"x");
        EXPECT_EQ(batch.Commit(), REGDB_E_WRITEREGDB);
    }
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u""));  // reads fail too
    EXPECT_EQ(ReadFile(m_file), m.text);

    // Mended, the file serves again.
    WriteFile(m_file, "[HKEY_LOCAL_MACHINE\\Fixed]\n");
    // Works without Reopen: the earlier failure is not remembered once the file has changed. The
    // mended content is kept beside the new key.
    EXPECT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"New", u"", u"x"));
    EXPECT_TRUE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Fixed"));
}

// Letter case matters for duplicates: "V" after "v" is the same name again, reported on the second
// line of the two. A doubled backslash leaves an empty key name. C3 opens a two-byte UTF-8
// sequence and 28 cannot continue it.
INSTANTIATE_TEST_SUITE_P(
    Registry, MalformedFile,
    ::testing::Values(Malformed{"[HKEY_USERS\\x]\n", 1, "неизвестный корень"},
                      Malformed{"; c\n\"v\"=\"x\"\n", 2, "до первой строки [раздела]"},
                      Malformed{"[HKLM\\a]\n\"v\"=\"x\n", 2, "нет закрывающей кавычки"},
                      Malformed{"[HKLM\\a]\n\"v\"=\"\\q\"\n", 2, "неизвестная escape-последовательность"},
                      Malformed{"[HKLM\\a]\n\n\"v\"=dword:xyz\n", 3, "dword"},
                      Malformed{"[HKLM\\a]\n\"v\"=hex:1,2\n", 2, "парами шестнадцатеричных"},
                      Malformed{"[HKLM\\a]\n\"v\"=\"x\" trailing\n", 2, "после значения"},
                      Malformed{"[HKLM\\a]\n\"v\"=\"x\"\n\"V\"=\"y\"\n", 3, "повторяется"},
                      Malformed{"[HKLM\\a\\\\b]\n", 1, "пусто"},
                      Malformed{"[HKLM\\a\n", 1, "строка раздела"},
                      Malformed{"[HKLM\\a]\n\"\xC3\x28\"=\"x\"\n", 2, "не в кодировке UTF-8"},
                      Malformed{"[HKLM\\a]\nv=\"x\"\n", 2, "имени в кавычках"},
                      Malformed{"[HKLM\\a]\n\"v\"=hex(1):00\n", 2, "в своей форме"}));

// Inside a batch, changes are visible to reads at once but reach the file only through Commit.
// Leaving the scope without it drops them, from memory as well.
TEST_F(Registry, BatchSavesOnCommitAndDropsOtherwise)
{
    ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Before", u"", u"x"));
    const std::string before = ReadFile(m_file);
    {
        kv::RegistryBatch batch;
        ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Dropped", u"", u"x"));
        EXPECT_TRUE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Dropped"));
        EXPECT_EQ(ReadFile(m_file), before);
    }
    EXPECT_FALSE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Dropped"));
    EXPECT_EQ(ReadFile(m_file), before);
    {
        kv::RegistryBatch outer;
        ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Kept1", u"", u"x"));
        {
            kv::RegistryBatch inner;
            ASSERT_TRUE(kv::RegWriteString(HKEY_LOCAL_MACHINE, u"Kept2", u"", u"x"));
            // Success here means only that the inner batch is done; its key waits for the outer
            // commit, as the unchanged file shows.
            EXPECT_EQ(inner.Commit(), S_OK);
        }
        EXPECT_EQ(ReadFile(m_file), before);  // only the outermost batch saves
        EXPECT_EQ(outer.Commit(), S_OK);
    }
    Reopen();
    EXPECT_TRUE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Kept1"));
    EXPECT_TRUE(kv::RegKeyExists(HKEY_LOCAL_MACHINE, u"Kept2"));
}

// A file given to RegistrySetFile wins over the environment variable, and without either the path
// is built from HOME.
TEST_F(Registry, TheFileComesFromTheEnvironmentUnlessSet)
{
    const char* oldEnv = std::getenv("KORVELT_REGISTRY");
    // Copied, because the pointer from getenv may no longer be good after setenv or unsetenv.
    const std::string saved = oldEnv ? oldEnv : "";
    const std::string fromEnv = (m_dir / "env.txt").string();
    setenv("KORVELT_REGISTRY", fromEnv.c_str(), 1);
    kv::RegistrySetFile("");
    EXPECT_EQ(kv::RegistryFile(), fromEnv);
    ASSERT_TRUE(kv::RegWriteString(HKEY_CURRENT_USER, u"Env", u"", u"x"));
    EXPECT_TRUE(std::filesystem::exists(fromEnv));
    kv::RegistrySetFile(m_file);
    EXPECT_EQ(kv::RegistryFile(), m_file);
    // The key was written to the other file, so switching files must also switch the contents in
    // memory.
    EXPECT_FALSE(kv::RegKeyExists(HKEY_CURRENT_USER, u"Env"));

    unsetenv("KORVELT_REGISTRY");
    const char* home = std::getenv("HOME");
    // Only the path is asked for from here on; no key is read or written until the test's own file
    // is set again.
    kv::RegistrySetFile("");
    if (home) {
        EXPECT_EQ(kv::RegistryFile(), std::string(home) + "/.config/korvelt/registry.txt");
    }
    // The environment belongs to the whole process, so later tests would otherwise run without the
    // variable.
    if (!saved.empty())
        setenv("KORVELT_REGISTRY", saved.c_str(), 1);
    kv::RegistrySetFile(m_file);
}

// Neither folder a nor b exists, so the first save has to create both.
TEST_F(Registry, SavingCreatesTheFolderAndLeavesNoTemporaryFile)
{
    const auto deep = m_dir / "a" / "b" / "registry.txt";
    kv::RegistrySetFile(deep.string());
    ASSERT_TRUE(kv::RegWriteString(HKEY_CURRENT_USER, u"K", u"", u"x"));
    EXPECT_TRUE(std::filesystem::exists(deep));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(deep.parent_path()))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so the names are sorted before the comparison.
    std::sort(names.begin(), names.end());
    // The lock file stays beside the registry after the save; only temporary files must be gone.
    EXPECT_EQ(names, (std::vector<std::string>{"registry.txt", "registry.txt.lock"}));
}

// A pipe at the registry's name or at its lock's is refused at once, and a
// link at the lock's name is never followed.
TEST_F(Registry, APipeAtTheFileOrItsLockIsRefusedWithoutWaiting)
{
    ::alarm(30);  // a read that waits on the pipe fails the test instead of hanging it
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. The alarm set above would end the process by its signal.
    ASSERT_EQ(::mkfifo(m_file.c_str(), 0600), 0);
    Reopen();
    std::string error;
    EXPECT_EQ(kv::RegistryReload(&error), REGDB_E_READREGDB);
    EXPECT_THAT(error, HasSubstr("это именованный канал, а не файл"));
    EXPECT_FALSE(kv::RegWriteString(HKEY_CURRENT_USER, u"K", u"", u"x"));
    // The refused write must not have put a regular file in the pipe's place.
    EXPECT_TRUE(std::filesystem::is_fifo(m_file));

    // Takes the pipe away, so that from here only the lock can be the reason for a refusal.
    std::filesystem::remove(m_file);
    const std::string lock = m_file + ".lock";
    std::filesystem::remove(lock);
    // Does not exist and must not appear: opening the lock through the link with permission to
    // create would make this file.
    const std::string victim = (m_dir / "victim").string();
    for (bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "pipe" : "link");
        if (pipe)
            ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0);
        else
            std::filesystem::create_symlink(victim, lock);
        Reopen();
        EXPECT_FALSE(kv::RegWriteString(HKEY_CURRENT_USER, u"K", u"", u"x"));
        // Without the lock nothing may be saved, so the registry file is still absent.
        EXPECT_FALSE(std::filesystem::exists(m_file));
        // Removes the link itself and not what it points to, which leaves the final check on the
        // target meaningful.
        std::filesystem::remove(lock);
    }
    EXPECT_FALSE(std::filesystem::exists(victim));
    ::alarm(0);
}

}  // namespace
