// The registry store: its file, the file's text form, the lock that keeps
// parallel writers from losing each other's changes, and change batches.
//
// The file (UTF-8 text; an editor and a diff should be enough to read it):
//
//   ; comment lines begin with ';' or '#'; blank lines are ignored
//   [HKEY_LOCAL_MACHINE\Software\Classes\CLSID\{023836DF-9BFC-11D5-ADD0-DE5A33A3780D}]
//   @="QM DataSet Object"                       the key's default value
//   "ThreadingModel"="Apartment"                REG_SZ
//   "Path"=expand:"%SystemRoot%\x"              REG_EXPAND_SZ
//   "TypeID"=dword:000000cf                     REG_DWORD, hexadecimal
//   "Big"=qword:00000000000000cf                REG_QWORD, hexadecimal
//   "Blob"=hex:01,ab,ff                         REG_BINARY
//   "Other"=hex(7):61,00,00,00,00,00            any other type, by its number (hex)
//
// One [section] per key, named by its full path from the hive
// (HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE; HKEY_CLASSES_ROOT is not stored,
// it is the merged view of both Software\Classes branches). A section with
// no values still makes its key exist; parent keys exist implicitly. Value
// names and strings are in double quotes with the escapes \\ \" \n \r \t and
// \uXXXX (other control characters and unpaired surrogates). Key names hold no
// backslash or control character. Names compare without regard to letter
// case; the writer orders keys and values that way, so the file is the same
// for the same contents. A value named twice in one key, an unknown hive or
// any other line that does not fit makes the whole file malformed: it is then
// neither used nor overwritten until it is mended.
//
// Every change runs under an exclusive lock on "<file>.lock", reloads the
// file, applies the change and writes "<file>.<pid>.tmp" that is renamed over
// the file; readers need no lock because the rename replaces the file whole.
//
// Readers keep the parsed file in memory and reuse it while a stat of the
// file still shows the same inode, size and change times (nanoseconds). The
// loaded file stays open, so its inode number cannot be handed to another
// file while the tree is in use: a save by another process, which always
// makes a new file, is seen by the next read. An edit in place is seen too,
// unless it keeps the length and lands within the same tick of the file
// system's clock as the text read before it. Each change of the tree (a
// reload, a write of ours, a dropped batch) moves a generation number, so
// callers may keep what they derived from the tree while it stays the same.
#include "registry_store.h"

#include "common/files/SafeFile.h"

#include <kvcom/text.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv::reg {

// ---------------------------------------------------------------------------
// Names and paths

bool NoCaseLess::operator()(std::u16string_view a, std::u16string_view b) const noexcept
{
    return kv::CompareNoCase(a, b) < 0;
}

namespace {

bool IsSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDFFF; }
bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// A key name must survive the section line: no control character and no
// unpaired surrogate.
bool KeyNameStorable(std::u16string_view name)
{
    for (size_t i = 0; i < name.size(); ++i) {
        char16_t c = name[i];
        if (c < 0x20 || c == 0x7F)
            return false;
        if (IsHighSurrogate(c) && i + 1 < name.size() && IsLowSurrogate(name[i + 1]))
            ++i;
        else if (IsSurrogate(c))
            return false;
    }
    return true;
}

}  // namespace

bool SplitPath(std::u16string_view text, Path& out)
{
    out.clear();
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\\', start);
        if (end == std::u16string_view::npos)
            end = text.size();
        std::u16string_view name = text.substr(start, end - start);
        if (!name.empty()) {
            if (!KeyNameStorable(name))
                return false;
            out.emplace_back(name);
        }
        start = end + 1;
    }
    return true;
}

const Key* FindKey(const Key& root, const Path& path, size_t count)
{
    const Key* k = &root;
    for (size_t i = 0; i < count && k; ++i) {
        auto it = k->subkeys.find(path[i]);
        k = it == k->subkeys.end() ? nullptr : it->second.get();
    }
    return k;
}

Key* FindKey(Key& root, const Path& path)
{
    return const_cast<Key*>(FindKey(static_cast<const Key&>(root), path, path.size()));
}

Key& CreateKey(Key& root, const Path& path, bool& created)
{
    created = false;
    Key* k = &root;
    for (const auto& name : path) {
        auto it = k->subkeys.find(name);
        if (it == k->subkeys.end()) {
            it = k->subkeys.emplace(name, std::make_unique<Key>()).first;
            created = true;
        } else {
            created = false;
        }
        k = it->second.get();
    }
    return *k;
}

bool EraseKey(Key& root, const Path& path)
{
    if (path.empty())
        return false;
    Key* parent = const_cast<Key*>(FindKey(static_cast<const Key&>(root), path, path.size() - 1));
    if (!parent)
        return false;
    auto it = parent->subkeys.find(path.back());
    if (it == parent->subkeys.end())
        return false;
    parent->subkeys.erase(it);
    return true;
}

// ---------------------------------------------------------------------------
// The text form

namespace {

constexpr const char* kUserHive = "HKEY_CURRENT_USER";
constexpr const char* kMachineHive = "HKEY_LOCAL_MACHINE";
constexpr char kHexDigits[] = "0123456789abcdef";

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

void AppendEscape(std::string& out, char16_t c)
{
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += kHexDigits[(c >> shift) & 0xF];
}

// Key names: plain UTF-8 (KeyNameStorable has ruled out what would need escapes).
std::string NameToUtf8(std::u16string_view s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

void AppendQuoted(std::string& out, std::u16string_view s)
{
    out += '"';
    for (size_t i = 0; i < s.size(); ++i) {
        char16_t c = s[i];
        switch (c) {
        case u'\\': out += "\\\\"; continue;
        case u'"': out += "\\\""; continue;
        case u'\n': out += "\\n"; continue;
        case u'\r': out += "\\r"; continue;
        case u'\t': out += "\\t"; continue;
        default: break;
        }
        if (IsHighSurrogate(c) && i + 1 < s.size() && IsLowSurrogate(s[i + 1])) {
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00));
            ++i;
        } else if (c < 0x20 || c == 0x7F || IsSurrogate(c)) {
            AppendEscape(out, c);
        } else {
            AppendUtf8(out, c);
        }
    }
    out += '"';
}

void AppendHexNumber(std::string& out, uint64_t v, int digits)
{
    for (int i = digits - 1; i >= 0; --i)
        out += kHexDigits[(v >> (4 * i)) & 0xF];
}

void AppendValue(std::string& out, const RegValue& v)
{
    switch (v.type) {
    case REG_SZ:
        AppendQuoted(out, v.text);
        return;
    case REG_EXPAND_SZ:
        out += "expand:";
        AppendQuoted(out, v.text);
        return;
    case REG_DWORD:
        out += "dword:";
        AppendHexNumber(out, v.number & 0xFFFFFFFFu, 8);
        return;
    case REG_QWORD:
        out += "qword:";
        AppendHexNumber(out, v.number, 16);
        return;
    case REG_BINARY:
        out += "hex:";
        break;
    default: {
        out += "hex(";
        char buf[16];
        std::snprintf(buf, sizeof buf, "%x", unsigned(v.type));
        out += buf;
        out += "):";
        break;
    }
    }
    for (size_t i = 0; i < v.bytes.size(); ++i) {
        if (i)
            out += ',';
        AppendHexNumber(out, v.bytes[i], 2);
    }
}

void AppendKey(std::string& out, const std::string& path, const Key& key, bool hiveRoot)
{
    if (!hiveRoot || !key.values.empty()) {
        out += '[';
        out += path;
        out += "]\n";
        for (const auto& [name, value] : key.values) {
            if (name.empty())
                out += '@';
            else
                AppendQuoted(out, name);
            out += '=';
            AppendValue(out, value);
            out += '\n';
        }
        out += '\n';
    }
    for (const auto& [name, sub] : key.subkeys)
        AppendKey(out, path + '\\' + NameToUtf8(name), *sub, false);
}

// Reads one line of the file; every method answers false with `error` set.
class LineReader {
public:
    explicit LineReader(std::string_view line) : s_(line) {}

    std::string error;

    bool AtEnd() const { return p_ >= s_.size(); }
    char Peek() const { return AtEnd() ? '\0' : s_[p_]; }
    void SkipBlanks()
    {
        while (!AtEnd() && (s_[p_] == ' ' || s_[p_] == '\t'))
            ++p_;
    }
    bool Take(char c)
    {
        if (Peek() != c)
            return false;
        ++p_;
        return true;
    }
    bool TakeWord(std::string_view w)
    {
        if (s_.substr(p_, w.size()) != w)
            return false;
        p_ += w.size();
        return true;
    }

    // Decodes one UTF-8 character; refuses overlong forms, surrogates and
    // anything beyond U+10FFFF.
    bool NextChar(char32_t& c)
    {
        auto byte = [&](size_t i) { return uint8_t(s_[p_ + i]); };
        uint8_t b0 = byte(0);
        size_t n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
        if (n == 0 || p_ + n > s_.size())
            return Fail("текст не в кодировке UTF-8");
        c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : n == 3 ? (b0 & 0x0F) : (b0 & 0x07);
        for (size_t i = 1; i < n; ++i) {
            if ((byte(i) & 0xC0) != 0x80)
                return Fail("текст не в кодировке UTF-8");
            c = (c << 6) | (byte(i) & 0x3F);
        }
        static const char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kMin[n] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return Fail("текст не в кодировке UTF-8");
        p_ += n;
        return true;
    }

    static void AppendUtf16(std::u16string& out, char32_t c)
    {
        if (c < 0x10000) {
            out += char16_t(c);
        } else {
            c -= 0x10000;
            out += char16_t(0xD800 + (c >> 10));
            out += char16_t(0xDC00 + (c & 0x3FF));
        }
    }

    bool Rest(std::u16string& out)
    {
        while (!AtEnd()) {
            char32_t c;
            if (!NextChar(c))
                return false;
            AppendUtf16(out, c);
        }
        return true;
    }

    bool Quoted(std::u16string& out)
    {
        if (!Take('"'))
            return Fail("ожидается текст в кавычках");
        for (;;) {
            if (AtEnd())
                return Fail("нет закрывающей кавычки");
            char ch = s_[p_];
            if (ch == '"') {
                ++p_;
                return true;
            }
            if (ch != '\\') {
                char32_t c;
                if (!NextChar(c))
                    return false;
                AppendUtf16(out, c);
                continue;
            }
            ++p_;
            switch (Peek()) {
            case '\\': out += u'\\'; break;
            case '"': out += u'"'; break;
            case 'n': out += u'\n'; break;
            case 'r': out += u'\r'; break;
            case 't': out += u'\t'; break;
            case 'u': {
                ++p_;
                uint64_t v;
                if (!HexRun(4, 4, v))
                    return Fail("после \\u нужны четыре шестнадцатеричные цифры");
                out += char16_t(v);
                continue;
            }
            default: return Fail("неизвестная escape-последовательность в тексте в кавычках");
            }
            ++p_;
        }
    }

    // Between minDigits and maxDigits hexadecimal digits.
    bool HexRun(size_t minDigits, size_t maxDigits, uint64_t& v)
    {
        v = 0;
        size_t n = 0;
        while (n < maxDigits && !AtEnd() && std::isxdigit(uint8_t(s_[p_]))) {
            char ch = s_[p_++];
            v = (v << 4) | uint64_t(ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10);
            ++n;
        }
        return n >= minDigits;
    }

    bool Bytes(std::vector<BYTE>& out)
    {
        SkipBlanks();
        if (AtEnd())
            return true;
        for (;;) {
            SkipBlanks();
            uint64_t v;
            if (!HexRun(2, 2, v))
                return Fail("байты записываются парами шестнадцатеричных цифр через запятую");
            out.push_back(BYTE(v));
            SkipBlanks();
            if (!Take(','))
                return true;
        }
    }

    bool Value(RegValue& v)
    {
        v = RegValue{};
        if (Peek() == '"') {
            v.type = REG_SZ;
            return Quoted(v.text);
        }
        if (TakeWord("expand:")) {
            v.type = REG_EXPAND_SZ;
            return Quoted(v.text);
        }
        if (TakeWord("dword:")) {
            v.type = REG_DWORD;
            if (!HexRun(1, 8, v.number))
                return Fail("после dword: не больше восьми шестнадцатеричных цифр");
            return true;
        }
        if (TakeWord("qword:")) {
            v.type = REG_QWORD;
            if (!HexRun(1, 16, v.number))
                return Fail("после qword: не больше шестнадцати шестнадцатеричных цифр");
            return true;
        }
        if (TakeWord("hex:")) {
            v.type = REG_BINARY;
            return Bytes(v.bytes);
        }
        if (TakeWord("hex(")) {
            uint64_t type;
            if (!HexRun(1, 8, type) || !Take(')') || !Take(':'))
                return Fail("ожидается hex(тип):");
            v.type = DWORD(type);
            if (v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_DWORD || v.type == REG_QWORD)
                return Fail("значение этого типа записывается в своей форме, а не как hex(тип):");
            return Bytes(v.bytes);
        }
        return Fail("неизвестная форма значения");
    }

private:
    bool Fail(const char* message)
    {
        error = message;
        return false;
    }

    std::string_view s_;
    size_t p_ = 0;
};

}  // namespace

std::string FormatTree(const Tree& tree)
{
    std::string out =
        "; Korvelt registry. Key and value names compare without regard to letter case;\n"
        "; the format is described at the top of platform/com/src/registry.cpp.\n\n";
    AppendKey(out, kUserHive, tree.currentUser, true);
    AppendKey(out, kMachineHive, tree.localMachine, true);
    return out;
}

bool ParseTree(std::string_view text, Tree& out, size_t& errorLine, std::string& message)
{
    Tree tree;
    Key* current = nullptr;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    size_t lineNo = 0;
    auto fail = [&](std::string why) {
        errorLine = lineNo;
        message = std::move(why);
        return false;
    };
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == ';' || line[first] == '#')
            continue;
        line.remove_prefix(first);

        if (line[0] == '[') {
            size_t close = line.rfind(']');
            if (close == std::string_view::npos || line.find_first_not_of(" \t", close + 1) != std::string_view::npos)
                return fail("строка раздела записывается как [КОРЕНЬ\\путь]");
            LineReader r(line.substr(1, close - 1));
            std::u16string path16;
            if (!r.Rest(path16))
                return fail(r.error);
            Path names;
            size_t start = 0;
            for (;;) {
                size_t sep = path16.find(u'\\', start);
                std::u16string_view name = std::u16string_view(path16).substr(
                    start, sep == std::u16string::npos ? std::u16string::npos : sep - start);
                if (name.empty() || !KeyNameStorable(name))
                    return fail("имя раздела пусто или содержит управляющий символ");
                names.emplace_back(name);
                if (sep == std::u16string::npos)
                    break;
                start = sep + 1;
            }
            Key* hive = nullptr;
            if (EqualsNoCase(names[0], u"HKEY_CURRENT_USER") || EqualsNoCase(names[0], u"HKCU"))
                hive = &tree.currentUser;
            else if (EqualsNoCase(names[0], u"HKEY_LOCAL_MACHINE") || EqualsNoCase(names[0], u"HKLM"))
                hive = &tree.localMachine;
            else
                return fail("неизвестный корень «" + NameToUtf8(names[0]) + "» (HKEY_CURRENT_USER или HKEY_LOCAL_MACHINE)");
            names.erase(names.begin());
            bool created;
            current = &CreateKey(*hive, names, created);
            continue;
        }

        if (!current)
            return fail("строка значения до первой строки [раздела]");
        LineReader r(line);
        std::u16string name;
        if (r.Peek() != '@' && r.Peek() != '"')
            return fail("строка значения начинается с @ или имени в кавычках");
        if (!r.Take('@') && !r.Quoted(name))
            return fail(r.error);
        r.SkipBlanks();
        if (!r.Take('='))
            return fail("после имени значения ожидается «=»");
        r.SkipBlanks();
        RegValue value;
        if (!r.Value(value))
            return fail(r.error);
        r.SkipBlanks();
        if (!r.AtEnd())
            return fail("лишний текст после значения");
        if (!current->values.emplace(std::move(name), std::move(value)).second)
            return fail("значение повторяется в одном разделе");
    }
    out = std::move(tree);
    return true;
}

// ---------------------------------------------------------------------------
// The store

namespace {

struct FileStamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};

    static FileStamp Of(const struct stat& st)
    {
        FileStamp s;
        s.exists = true;
        s.dev = st.st_dev;
        s.ino = st.st_ino;
        s.size = st.st_size;
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        return s;
    }
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size &&
               mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec &&
               ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

struct StoreState {
    std::recursive_mutex mutex;
    std::string explicitFile;

    Tree tree;
    uint64_t generation = 1;  // moves whenever `tree` may have changed
    bool loaded = false;  // `tree` reflects `loadedPath` as of `stamp`
    std::string loadedPath;
    FileStamp stamp;
    int loadedFd = -1;  // the file `stamp` describes, held open to pin its inode number
    bool bad = false;
    std::string badMessage;
    std::string reportedMessage;  // the last message written to standard error

    int batchDepth = 0;
    int lockFd = -1;
    bool batchDirty = false;
    HRESULT batchResult = S_OK;
};

// Never destroyed: other libraries' destructors may still reach the registry at exit.
StoreState& State()
{
    static StoreState* state = new StoreState;
    return *state;
}

void Report(StoreState& s, const std::string& message)
{
    if (message == s.reportedMessage)
        return;
    s.reportedMessage = message;
    std::fprintf(stderr, "%s\n", message.c_str());
}

std::string DefaultFile()
{
    if (const char* env = std::getenv("KORVELT_REGISTRY"); env && *env)
        return env;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else {
        struct passwd pw;
        struct passwd* found = nullptr;
        char buf[4096];
        if (getpwuid_r(getuid(), &pw, buf, sizeof buf, &found) == 0 && found)
            home = found->pw_dir;
    }
    return home + "/.config/korvelt/registry.txt";
}

std::string CurrentFile(StoreState& s) { return s.explicitFile.empty() ? DefaultFile() : s.explicitFile; }

bool ReadAll(int fd, std::string& out)
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        out.append(buf, size_t(n));
    }
}

void TreeChanged(StoreState& s) { ++s.generation; }

// Holds `fd` (the file just loaded or saved, or -1) in place of the one held before.
void HoldFile(StoreState& s, int fd)
{
    if (s.loadedFd >= 0 && s.loadedFd != fd)
        ::close(s.loadedFd);
    s.loadedFd = fd;
}

void MarkBad(StoreState& s, std::string message)
{
    s.tree = Tree{};
    TreeChanged(s);
    s.bad = true;
    s.badMessage = std::move(message);
    Report(s, s.badMessage);
}

// Brings the tree up to the file. Without `force`, an unchanged stamp keeps
// the loaded tree, and one stat tells; writers force, so that even an edit in
// place within one tick of a coarse clock cannot hide what they build on.
void Refresh(StoreState& s, bool force)
{
    std::string path = CurrentFile(s);
    bool samePath = s.loaded && s.loadedPath == path;
    if (samePath && !force) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) {
            if (s.stamp.exists && FileStamp::Of(st) == s.stamp)
                return;
        } else if (errno == ENOENT && !s.stamp.exists && !s.bad) {
            return;
        }
    }
    // Only a regular file is read: a pipe at the name is refused, never waited on.
    common::InputFile file(path);
    const int fd = file.Release();
    if (fd < 0) {
        if (!file.Missing()) {
            MarkBad(s, "Файл реестра не читается: " + path + " — " +
                           (file.Fault().mode ? common::FileKindText(file.Fault().mode)
                                              : common::SystemErrorText(file.Fault().error)));
            HoldFile(s, -1);
            s.loaded = false;
            return;
        }
        HoldFile(s, -1);
        if (samePath && !s.stamp.exists && !s.bad)
            return;
        s.tree = Tree{};
        TreeChanged(s);
        s.bad = false;
        s.badMessage.clear();
        s.stamp = FileStamp{};
    } else {
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            MarkBad(s, "Файл реестра не читается: " + path + " — " + common::SystemErrorText(errno));
            ::close(fd);
            s.loaded = false;
            return;
        }
        FileStamp stamp = FileStamp::Of(st);
        if (!force && samePath && stamp == s.stamp) {
            HoldFile(s, fd);
            return;
        }
        std::string text;
        bool ok = ReadAll(fd, text);
        int readError = errno;
        HoldFile(s, fd);
        s.stamp = stamp;
        if (!ok) {
            MarkBad(s, "Файл реестра не читается: " + path + " — " + common::SystemErrorText(readError));
        } else {
            Tree tree;
            size_t line = 0;
            std::string why;
            if (ParseTree(text, tree, line, why)) {
                s.tree = std::move(tree);
                TreeChanged(s);
                s.bad = false;
                s.badMessage.clear();
            } else {
                MarkBad(s, "Файл реестра повреждён: " + path + ":" + std::to_string(line) + ": " + why +
                               " (файл оставлен как есть; изменения не принимаются, пока он не исправлен)");
            }
        }
    }
    s.loaded = true;
    s.loadedPath = path;
}

int AcquireFileLock(StoreState& s, const std::string& path)
{
    std::error_code ec;
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    std::string lockPath = path + ".lock";
    // The lock is a regular file of its own, never reached through a link.
    int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        fd = -1;
        errno = EINVAL;
    }
    if (fd < 0) {
        Report(s, "Не удалось открыть блокировку реестра: " + lockPath + " — " + common::SystemErrorText(errno));
        return -1;
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            Report(s, "Не удалось заблокировать реестр: " + lockPath + " — " + common::SystemErrorText(errno));
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

void ReleaseFileLock(int fd)
{
    if (fd >= 0)
        ::close(fd);  // closing the last descriptor drops the flock
}

// Writes the tree to a private temporary file and puts it in place of the
// registry, so a reader sees the old file or the new one, whole.
bool Save(StoreState& s)
{
    std::string path = CurrentFile(s);
    std::string text = FormatTree(s.tree);
    common::OutputFile file(path);
    if (!file.Write(text.data(), text.size()) || !file.Commit()) {
        Report(s, "Не удалось сохранить реестр: " + path + " — " + file.Fault().Reason());
        s.loaded = false;  // the tree holds changes the file does not
        return false;
    }
    // The lock keeps other writers out, so the file there now is the one just written.
    common::InputFile saved(path);
    if (saved.IsOpen()) {
        s.stamp = FileStamp::Of(saved.Opened());
        HoldFile(s, saved.Release());
        s.loaded = true;
        s.loadedPath = path;
    } else {
        s.loaded = false;
    }
    return true;
}

}  // namespace

LSTATUS ReadStore(const std::function<LSTATUS(const Tree&)>& read)
{
    return ReadStoreVersioned([&](const Tree& tree, uint64_t) { return read(tree); });
}

LSTATUS ReadStoreVersioned(const std::function<LSTATUS(const Tree&, uint64_t generation)>& read)
{
    StoreState& s = State();
    std::lock_guard lock(s.mutex);
    if (s.batchDepth == 0)
        Refresh(s, false);
    if (s.bad)
        return ERROR_BADDB;
    return read(s.tree, s.generation);
}

uint64_t HeldGeneration()
{
    StoreState& s = State();
    std::lock_guard lock(s.mutex);
    return s.generation;
}

LSTATUS WriteStore(const std::function<LSTATUS(Tree&, bool& changed)>& write)
{
    StoreState& s = State();
    std::lock_guard lock(s.mutex);
    bool changed = false;
    if (s.batchDepth > 0) {
        if (s.lockFd < 0 || s.bad) {
            s.batchResult = REGDB_E_WRITEREGDB;
            return s.bad ? ERROR_BADDB : ERROR_CANTWRITE;
        }
        TreeChanged(s);  // before the call: it may change the tree and then throw
        LSTATUS r = write(s.tree, changed);
        s.batchDirty = s.batchDirty || changed;
        return r;
    }
    int fd = AcquireFileLock(s, CurrentFile(s));
    if (fd < 0)
        return ERROR_CANTWRITE;
    Refresh(s, true);
    LSTATUS r;
    try {
        if (s.bad) {
            r = ERROR_BADDB;
        } else {
            TreeChanged(s);
            r = write(s.tree, changed);
            if (changed && !Save(s))
                r = ERROR_CANTWRITE;
        }
    } catch (...) {
        s.loaded = false;  // the change may have been half made
        ReleaseFileLock(fd);
        throw;
    }
    ReleaseFileLock(fd);
    return r;
}

std::string StoreProblem()
{
    StoreState& s = State();
    std::lock_guard lock(s.mutex);
    return s.bad ? s.badMessage : s.reportedMessage;
}

}  // namespace kv::reg

namespace kv {

using reg::State;

void RegistrySetFile(const std::string& path)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.explicitFile = path;
    s.loaded = false;
    s.bad = false;
    reg::TreeChanged(s);  // what callers derived from the old file no longer holds
}

std::string RegistryFile()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return reg::CurrentFile(s);
}

HRESULT RegistryReload(std::string* error)
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.batchDepth == 0)
        reg::Refresh(s, true);
    if (s.bad) {
        if (error)
            *error = s.badMessage;
        return REGDB_E_READREGDB;
    }
    if (error)
        error->clear();
    return S_OK;
}

RegistryBatch::RegistryBatch()
{
    auto& s = State();
    s.mutex.lock();
    if (s.batchDepth++ == 0) {
        s.batchDirty = false;
        s.batchResult = S_OK;
        s.lockFd = reg::AcquireFileLock(s, reg::CurrentFile(s));
        reg::Refresh(s, true);
    }
}

HRESULT RegistryBatch::Commit()
{
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.batchDepth == 1 && s.batchDirty) {
        s.batchDirty = false;
        if (!reg::Save(s))
            s.batchResult = REGDB_E_WRITEREGDB;
    }
    return s.batchResult;
}

RegistryBatch::~RegistryBatch()
{
    auto& s = State();
    if (s.batchDepth == 1) {
        if (s.batchDirty) {
            // Not committed: drop the changes; the next call reloads the file.
            s.batchDirty = false;
            s.loaded = false;
            reg::TreeChanged(s);
        }
        reg::ReleaseFileLock(s.lockFd);
        s.lockFd = -1;
    }
    --s.batchDepth;
    s.mutex.unlock();
}

}  // namespace kv
