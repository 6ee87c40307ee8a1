// The registry-script registrar: the scripts every component library keeps
// for its classes, in the registrar syntax of ATL:
//
//   HKCR
//   {
//       NoRemove CLSID
//       {
//           ForceRemove {023836DF-9BFC-11D5-ADD0-DE5A33A3780D} = s 'Line Object'
//           {
//               InprocServer32 = s '%MODULE%'
//               {
//                   val ThreadingModel = s 'Apartment'
//               }
//               'Implemented Categories' { {52292294-A146-4b03-8574-FECFDEE550EC} }
//               val TypeID = d '207'
//               val Blob = b '01FF'
//           }
//       }
//   }
//
// Tokens are separated by blanks; quoted names and values use single quotes,
// '' standing for one quote. %NAME% is replaced by the caller's value and %%
// by one percent sign, inside each token after the script has been split:
// a replacement value (a module path with a quote or a brace in it) is never
// read as script syntax.
//
// The whole script is read and checked before anything is written; a
// malformed one is refused with its line number. Registration and
// unregistration each run as one change of the store.
#include "registry_store.h"

#include <kvcom/text.h>

#include <cstdio>

namespace kv {
namespace {

using reg::Key;
using reg::Path;
using reg::Tree;

// One lexical unit of the script. The kind is kept beside the text so that a quoted '{' or 'val'
// can serve as a name while the bare word keeps its meaning in the syntax.
struct Token {
    enum Kind { Word, Quoted, End } kind = End;
    std::u16string raw;  // as written (quotes resolved), before replacements
    size_t line = 0;
    // Braces and the equals sign are compared exactly, keywords without regard to case. Both tests
    // demand a bare word, so a quoted token matches neither.
    bool Is(std::u16string_view w) const { return kind == Word && raw == w; }
    bool IsKeyword(std::u16string_view w) const { return kind == Word && EqualsNoCase(raw, w); }
};

struct ScriptError {
    size_t line;
    std::string message;
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::vector<Token> Split(std::u16string_view s)
{
    std::vector<Token> tokens;
    size_t line = 1;
    size_t i = 0;
    while (true) {
        while (i < s.size() && IsBlank(s[i]))
            line += s[i++] == u'\n';
        if (i >= s.size())
            break;
        Token t;
        // Taken before the text is read, so a quoted text that runs over several lines is reported
        // at its opening quote.
        t.line = line;
        if (s[i] == u'\'') {
            t.kind = Token::Quoted;
            ++i;
            for (;;) {
                if (i >= s.size())
                    throw ScriptError{t.line, "a quoted text is not closed"};
                if (s[i] == u'\'') {
                    // Two quotes in a row are one literal quote and the text goes on: 'it''s'
                    // becomes it's. A single quote, or one at the very end of the script, closes
                    // the text.
                    if (i + 1 < s.size() && s[i + 1] == u'\'') {
                        t.raw += u'\'';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                line += s[i] == u'\n';
                t.raw += s[i++];
            }
        } else {
            t.kind = Token::Word;
            // A bare word ends at a blank and nothing else. CLSID{ is therefore one word, and a
            // brace or equals sign has to stand alone to count as syntax.
            while (i < s.size() && !IsBlank(s[i]))
                t.raw += s[i++];
        }
        tokens.push_back(std::move(t));
    }
    // The list ends with an End token even for an empty script. Parser depends on it: Peek reads
    // tokens_[pos_] without a bounds check.
    Token end;
    end.line = line;
    tokens.push_back(end);
    return tokens;
}

// ForceRemove erases the key with all its content both before registering and on unregistering.
// NoRemove keeps the key itself on unregistering, though its named values and children are still
// handled. Delete erases on registering and does nothing on unregistering.
enum class Flag { None, ForceRemove, NoRemove, Delete };

// One key of the script with everything below it. hasDefault is separate from defaultValue because
// an empty text is a legitimate default.
struct ScriptKey {
    Flag flag = Flag::None;
    std::u16string name;
    bool hasDefault = false;
    RegValue defaultValue;
    std::vector<std::pair<std::u16string, RegValue>> values;
    std::vector<ScriptKey> children;
};

// Classes is not a hive of its own; RegistrarRun maps it to one of the two hives according to
// perUser.
enum class Root { Classes, CurrentUser, LocalMachine };

struct ScriptRoot {
    Root root;
    std::vector<ScriptKey> children;
};

// Recursive descent over the token list, with one token of lookahead. Errors leave through Fail as
// ScriptError, so a tree that is returned has been checked completely, replacements included.
class Parser {
public:
    Parser(std::vector<Token> tokens, const std::vector<ScriptReplacement>& replacements)
        : tokens_(std::move(tokens)), replacements_(replacements)
    {
    }

    std::vector<ScriptRoot> Script()
    {
        std::vector<ScriptRoot> roots;
        while (Peek().kind != Token::End) {
            const Token& t = Next();
            if (t.IsKeyword(u"NoRemove"))  // root keys are never removed anyway
                roots.push_back(RootKey(Next()));
            else
                roots.push_back(RootKey(t));
        }
        return roots;
    }

private:
    const Token& Peek() const { return tokens_[pos_]; }
    // Stops on the End token instead of stepping past it, so callers may take several tokens in a
    // row and check them afterwards. The references stay valid because tokens_ is not altered
    // after construction.
    const Token& Next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }

    [[noreturn]] static void Fail(const Token& at, std::string message)
    {
        if (at.kind == Token::End)
            message += " (the script ends here)";
        throw ScriptError{at.line, std::move(message)};
    }

    void Expect(std::u16string_view word, const char* what)
    {
        const Token& t = Next();
        if (!t.Is(word))
            Fail(t, std::string(what) + " expected, found '" + ToUtf8(t.raw) + "'");
    }

    // Applies %NAME% and %% to one token's text.
    std::u16string Expand(const Token& t) const
    {
        std::u16string out;
        const std::u16string& s = t.raw;
        // A single pass: the inserted value goes to the output and is not scanned again, so a
        // percent sign inside it is plain text. %%MODULE%% yields %MODULE%, since each pair is
        // resolved by itself.
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] != u'%') {
                out += s[i];
                continue;
            }
            size_t close = s.find(u'%', i + 1);
            if (close == std::u16string::npos)
                Fail(t, "a '%' without its closing '%' (write %% for a percent sign)");
            std::u16string_view name = std::u16string_view(s).substr(i + 1, close - i - 1);
            if (name.empty()) {
                out += u'%';
            } else {
                const ScriptReplacement* found = nullptr;
                // The search does not stop at a match, so when a name is given twice the later
                // entry wins.
                for (const auto& r : replacements_)
                    if (EqualsNoCase(r.name, name))
                        found = &r;
                if (!found)
                    Fail(t, "no value is given for %" + ToUtf8(name) + "%");
                out += found->value;
            }
            // Moves to the closing percent sign; the loop's own increment then steps over it.
            i = close;
        }
        return out;
    }

    ScriptRoot RootKey(const Token& t)
    {
        ScriptRoot r;
        if (t.IsKeyword(u"HKCR") || t.IsKeyword(u"HKEY_CLASSES_ROOT"))
            r.root = Root::Classes;
        else if (t.IsKeyword(u"HKCU") || t.IsKeyword(u"HKEY_CURRENT_USER"))
            r.root = Root::CurrentUser;
        else if (t.IsKeyword(u"HKLM") || t.IsKeyword(u"HKEY_LOCAL_MACHINE"))
            r.root = Root::LocalMachine;
        else
            Fail(t, "a root key (HKCR, HKCU or HKLM) expected, found '" + ToUtf8(t.raw) + "'");
        Expect(u"{", "'{' after the root key");
        r.children = Body();
        return r;
    }

    // The keys and values up to the closing brace, which it takes.
    std::vector<ScriptKey> Body(ScriptKey* owner = nullptr)
    {
        std::vector<ScriptKey> keys;
        for (;;) {
            // Peeked rather than taken, because a token that opens a key belongs to
            // KeyDeclaration.
            const Token& t = Peek();
            if (t.kind == Token::End)
                Fail(t, "'}' missing");
            if (t.Is(u"}")) {
                Next();
                return keys;
            }
            // Only the bare word starts a value. Written as 'val' in quotes, it falls through and
            // becomes a key name.
            if (t.IsKeyword(u"val")) {
                Next();
                const Token& nameToken = Next();
                // An empty value name is accepted. It addresses the same entry as the key's
                // default, which Runner stores under the empty name.
                std::u16string name = Name(nameToken, "a value name", false);
                // RootKey calls Body without an owner, so there is no ScriptKey that could hold
                // the value.
                if (!owner)
                    Fail(nameToken, "a value cannot stand directly under a root key");
                Expect(u"=", "'=' after the value name");
                owner->values.emplace_back(std::move(name), Value());
                continue;
            }
            keys.push_back(KeyDeclaration());
        }
    }

    ScriptKey KeyDeclaration()
    {
        ScriptKey k;
        const Token* t = &Next();
        if (t->IsKeyword(u"ForceRemove"))
            k.flag = Flag::ForceRemove;
        else if (t->IsKeyword(u"NoRemove"))
            k.flag = Flag::NoRemove;
        else if (t->IsKeyword(u"Delete"))
            k.flag = Flag::Delete;
        // One flag at most is read; the token after it is the name, whatever it spells.
        if (k.flag != Flag::None)
            t = &Next();
        k.name = Name(*t, "a key name", true);
        if (Peek().Is(u"=")) {
            if (k.flag == Flag::Delete)
                Fail(Peek(), "a key marked Delete takes no value");
            Next();
            k.hasDefault = true;
            k.defaultValue = Value();
        }
        if (Peek().Is(u"{")) {
            if (k.flag == Flag::Delete)
                Fail(Peek(), "a key marked Delete takes no sub-keys");
            Next();
            // Body puts the values straight into k through the pointer and hands the sub-keys back
            // as its result.
            k.children = Body(&k);
        }
        return k;
    }

    std::u16string Name(const Token& t, const char* what, bool key)
    {
        // Tested on the token as written, before replacements, so a replacement value that is just
        // a brace still passes as a name.
        if (t.kind == Token::End || t.Is(u"{") || t.Is(u"}") || t.Is(u"="))
            Fail(t, std::string(what) + " expected, found '" + ToUtf8(t.raw) + "'");
        std::u16string name = Expand(t);
        if (key) {
            Path parts;
            // Checked after replacement, so a value holding a backslash cannot turn one name into
            // several key levels. parts is needed for the call alone; its content is not used.
            if (name.empty() || name.find(u'\\') != std::u16string::npos || !reg::SplitPath(name, parts))
                Fail(t, "a key name must be one non-empty name without a backslash or control character");
        }
        return name;
    }

    RegValue Value()
    {
        // Both tokens are taken before either is judged. If the script ends here, text is the End
        // token and the quoted-text check refuses it.
        const Token& type = Next();
        const Token& text = Next();
        if (text.kind != Token::Quoted)
            Fail(text, "a value is written in single quotes");
        std::u16string v = Expand(text);
        RegValue value;
        if (type.IsKeyword(u"s")) {
            value.type = REG_SZ;
            value.text = std::move(v);
        } else if (type.IsKeyword(u"d")) {
            value.type = REG_DWORD;
            if (!Number(v, value.number))
                Fail(text, "d takes a number from 0 to 4294967295, decimal or 0x hexadecimal");
        } else if (type.IsKeyword(u"b")) {
            value.type = REG_BINARY;
            if (!Bytes(v, value.bytes))
                Fail(text, "b takes an even count of hexadecimal digits");
        } else {
            Fail(type, "a value type (s, d or b) expected, found '" + ToUtf8(type.raw) + "'");
        }
        return value;
    }

    static int Hex(char16_t c)
    {
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        if (c >= u'a' && c <= u'f')
            return c - u'a' + 10;
        if (c >= u'A' && c <= u'F')
            return c - u'A' + 10;
        return -1;
    }

    static bool Number(std::u16string_view s, uint64_t& out)
    {
        unsigned base = 10;
        // The prefix counts only with something after it. A bare 0x stays decimal and fails on the
        // x.
        if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
            base = 16;
            s.remove_prefix(2);
        }
        if (s.empty())
            return false;
        uint64_t v = 0;
        for (char16_t c : s) {
            int d = Hex(c);
            if (d < 0 || unsigned(d) >= base)
                return false;
            v = v * base + unsigned(d);
            // Checked after each digit, so v is at most 0xFFFFFFFF before the next multiplication
            // by 10 or 16 and the 64-bit arithmetic cannot wrap. 4294967295 passes, 4294967296 is
            // refused.
            if (v > 0xFFFFFFFFu)
                return false;
        }
        out = v;
        return true;
    }

    // Two digits make one byte, high half first: 01FF gives 1 and 255. An empty text is valid and
    // gives no bytes. On failure out may hold the bytes read so far; Value then throws and drops
    // them.
    static bool Bytes(std::u16string_view s, std::vector<BYTE>& out)
    {
        if (s.size() % 2)
            return false;
        for (size_t i = 0; i < s.size(); i += 2) {
            int hi = Hex(s[i]), lo = Hex(s[i + 1]);
            if (hi < 0 || lo < 0)
                return false;
            out.push_back(BYTE(hi * 16 + lo));
        }
        return true;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
    // A reference, not a copy: the caller's list has to outlive the parser.
    const std::vector<ScriptReplacement>& replacements_;
};

// ---------------------------------------------------------------------------
// Running a checked script on the tree

class Runner {
public:
    // Gathers over the whole run whether the tree was altered; once true it stays true.
    bool changed = false;

    void Register(Key& root, Path& path, const ScriptKey& k)
    {
        // path is shared by the whole recursion. Each call adds its own name and takes it off at
        // the end, so the caller gets it back as it was.
        path.push_back(k.name);
        if (k.flag == Flag::Delete || k.flag == Flag::ForceRemove)
            changed = reg::EraseKey(root, path) || changed;
        if (k.flag != Flag::Delete) {
            bool created;
            Key& key = reg::CreateKey(root, path, created);
            changed = changed || created;
            if (k.hasDefault)
                Set(key, u"", k.defaultValue);
            for (const auto& [name, value] : k.values)
                Set(key, name, value);
            // The children come last, and key is not used after them, as the recursion alters the
            // tree it points into.
            for (const auto& child : k.children)
                Register(root, path, child);
        }
        path.pop_back();
    }

    // Undoes Register: children first, then the values the script names,
    // then the key itself unless something else still lives in it.
    void Unregister(Key& root, Path& path, const ScriptKey& k)
    {
        path.push_back(k.name);
        if (k.flag == Flag::ForceRemove) {
            // The whole branch goes, including content the script does not name, so the children
            // need no visit of their own.
            changed = reg::EraseKey(root, path) || changed;
        } else if (k.flag != Flag::Delete && reg::FindKey(root, path)) {
            for (auto child = k.children.rbegin(); child != k.children.rend(); ++child)
                Unregister(root, path, *child);
            // Looked up afresh because the recursion has just altered the tree below this key.
            Key* key = reg::FindKey(root, path);
            if (k.hasDefault)
                changed = key->values.erase(std::u16string()) > 0 || changed;
            // Values go by name alone; what they hold now is not compared with the script.
            for (const auto& [name, value] : k.values)
                changed = key->values.erase(name) > 0 || changed;
            // Relies on the children having been handled first: a key whose sub-keys were all
            // removed counts as empty here, so a branch folds up from its leaves.
            if (k.flag != Flag::NoRemove && key->values.empty() && key->subkeys.empty())
                changed = reg::EraseKey(root, path) || changed;
        }
        path.pop_back();
    }

private:
    void Set(Key& key, const std::u16string& name, const RegValue& value)
    {
        auto it = key.values.find(name);
        if (it == key.values.end()) {
            key.values.emplace(name, value);
            changed = true;
        } else if (it->second.type != value.type || it->second.text != value.text ||
                   it->second.number != value.number || it->second.bytes != value.bytes) {
            it->second = value;
            changed = true;
        }
    }
};

}  // namespace

// Returns E_INVALIDARG for a malformed script, REGDB_E_WRITEREGDB when the store reports a failure
// and E_OUTOFMEMORY when memory runs out; the last comes without a message. error may be null, in
// which case messages go to stderr.
HRESULT RegistrarRun(std::string_view script, bool registering, const std::vector<ScriptReplacement>& replacements,
                     bool perUser, std::string* error)
{
    auto report = [&](const std::string& message) {
        if (error)
            *error = message;
        else
            std::fprintf(stderr, "registry script: %s\n", message.c_str());
    };
    std::vector<ScriptRoot> roots;
    try {
        roots = Parser(Split(FromUtf8(script)), replacements).Script();
    } catch (const ScriptError& e) {
        report("line " + std::to_string(e.line) + ": " + e.message);
        return E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }

    LSTATUS r;
    try {
        r = reg::WriteStore([&](Tree& tree, bool& changed) -> LSTATUS {
            Runner run;
            for (const auto& root : roots) {
                Path path;
                Key* hive = &tree.localMachine;
                // perUser redirects HKCR alone. HKCU and HKLM name their hive themselves and
                // ignore it.
                if (root.root == Root::CurrentUser || (root.root == Root::Classes && perUser))
                    hive = &tree.currentUser;
                // Class keys live under a prefix inside the chosen hive, so path starts with it;
                // for the other two roots path starts empty.
                if (root.root == Root::Classes)
                    path = reg::ClassesPrefix();
                for (const auto& k : root.children) {
                    if (registering)
                        run.Register(*hive, path, k);
                    else
                        run.Unregister(*hive, path, k);
                }
            }
            changed = run.changed;
            return ERROR_SUCCESS;
        });
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    if (r != ERROR_SUCCESS) {
        report(reg::StoreProblem());
        return REGDB_E_WRITEREGDB;
    }
    // Clears a message left over from an earlier call, so an empty text goes with success.
    if (error)
        error->clear();
    return S_OK;
}

}  // namespace kv
