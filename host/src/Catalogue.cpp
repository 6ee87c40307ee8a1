/*
 * Turns the line-based catalogue text into definitions and back, looks definitions up, and merges
 * one catalogue into another. Parsing goes line by line: a line is split into tokens, its first
 * word picks a handler, and a type line opens a type that takes the member lines after it until
 * "end". Links between types are checked once the whole text is read, so a type may refer to one
 * defined further down. Writing produces the same grammar. The lookups return pointers into the
 * catalogue's own vectors, so such a pointer lasts only until that vector grows or is replaced.
 */
#include "Catalogue.h"

#include "idl/Host.h"

#include <kvcom/text.h>

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace kvhost {

// Folds just a to z, by subtracting 32 ('a' 97 becomes 'A' 65), and compares everything else unit
// by unit. An accented letter therefore differs from its capital, unlike in a comparison by
// kv::EqualsNoCase.
bool EqualsAsciiNoCase(std::u16string_view a, std::u16string_view b) noexcept
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i], y = b[i];
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

// Linear search, null when there is no such cell. Cell() also uses it to refuse a repeated ID
// before adding one, which is what makes the first match the only one in a parsed type.
const CellDef* TypeDef::FindCell(int cellId) const noexcept
{
    for (const auto& c : cells)
        if (c.id == cellId)
            return &c;
    return nullptr;
}

// Cell() refuses a name that matches an earlier one by this same comparison, so "Name" and "name"
// can't both be cells of one parsed type.
const CellDef* TypeDef::FindCellByName(std::u16string_view n) const noexcept
{
    for (const auto& c : cells)
        if (kv::EqualsNoCase(c.name, n))
            return &c;
    return nullptr;
}

const PropertyDef* TypeDef::FindProperty(const GUID& pid) const noexcept
{
    for (const auto& p : properties)
        if (p.id == pid)
            return &p;
    return nullptr;
}

// Property() refuses repeated IDs but not repeated names; where two properties share a name, the
// one defined first is returned.
const PropertyDef* TypeDef::FindPropertyByName(std::u16string_view n) const noexcept
{
    for (const auto& p : properties)
        if (EqualsAsciiNoCase(p.name, n))
            return &p;
    return nullptr;
}

// Returns the vector itself, so that callers can add to it. Any value outside the first three
// kinds ends up at the documents.
std::vector<TypeDef>& Catalogue::Of(TypeKind kind) noexcept
{
    switch (kind) {
    case TypeKind::Line: return lines;
    case TypeKind::Master: return masters;
    case TypeKind::Form: return forms;
    default: return documents;
    }
}

const std::vector<TypeDef>& Catalogue::Of(TypeKind kind) const noexcept
{
    // The non-const overload only selects a member and changes nothing, so casting const away here
    // lets both share one switch; the result is const again on return.
    return const_cast<Catalogue*>(this)->Of(kind);
}

// The kind is part of the key: IDs are unique within a kind, not across kinds, so a line type and
// a form type may carry the same ID.
const TypeDef* Catalogue::Find(TypeKind kind, const GUID& tid) const noexcept
{
    for (const auto& t : Of(kind))
        if (t.id == tid)
            return &t;
    return nullptr;
}

const TypeDef* Catalogue::FindByName(TypeKind kind, std::u16string_view n) const noexcept
{
    for (const auto& t : Of(kind))
        if (t.name == n)
            return &t;
    return nullptr;
}

// Both kind and ID must match. A form type can't be placed in a category declared for masters,
// even if the ID is right.
const CategoryDef* Catalogue::FindCategory(TypeKind kind, const GUID& cid) const noexcept
{
    for (const auto& c : categories)
        if (c.kind == kind && c.id == cid)
            return &c;
    return nullptr;
}

// Tries the six built-in words first, then "none", then reads the token as a class ID. The words
// are compared exactly, so "Integer" is not the built-in "integer" and goes on to the class ID
// reading.
bool DataTypeClsid(std::u16string_view token, CLSID& out) noexcept
{
    static const struct {
        const char16_t* name;
        const CLSID* clsid;
    } kTypes[] = {
        {u"integer", &CLSID_IntegerData}, {u"double", &CLSID_DoubleData},     {u"string", &CLSID_StringData},
        {u"boolean", &CLSID_BooleanData}, {u"datetime", &CLSID_DateTimeData}, {u"guid", &CLSID_GuidData},
    };
    for (const auto& t : kTypes)
        if (token == t.name) {
            out = *t.clsid;
            return true;
        }
    // "none" is a success with a null class ID; callers must go by the return value, not by
    // whether the ID is null.
    if (token == u"none") {
        out = GUID_NULL;
        return true;
    }
    return kv::GuidFromString(token, out);
}

namespace {

// One item of a line. `flags=3` gives key "flags" and value "3"; `"Start"` gives just a value with
// quoted set. The flag lets the handlers insist on quotes where a name or text is expected.
struct Token {
    std::string key;    // empty for a plain token
    std::string value;
    bool quoted = false;
};

// Splits a line at blanks that stand outside quotes. A carriage return counts as a blank, so text
// with CRLF line ends reads the same. Tokens found before a fault stay in `out`.
bool Tokenize(std::string_view line, std::vector<Token>& out, std::string& err)
{
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r'))
            ++i;
        if (i >= line.size())
            break;
        Token t;
        std::string bare;
        // Stops at a quote as well as at a blank: for `init="a b"` this collects `init=` and
        // leaves the quoted part to the branch below.
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"')
            bare += line[i++];
        if (i < line.size() && line[i] == '"') {
            // A quote may open a token or follow '=' directly. `ab"c"` is refused rather than
            // split in two.
            if (!bare.empty() && bare.back() != '=') {
                err = "a quote inside a word";
                return false;
            }
            ++i;
            std::string q;
            bool closed = false;
            while (i < line.size()) {
                char c = line[i++];
                // \n and \t become newline and tab; any other escaped character stands for itself,
                // which covers \" and \\. A backslash at the very end of the line leaves `closed`
                // false and is reported as unterminated text.
                if (c == '\\') {
                    if (i >= line.size())
                        break;
                    char e = line[i++];
                    q += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else if (c == '"') {
                    closed = true;
                    break;
                } else {
                    q += c;
                }
            }
            if (!closed) {
                err = "unterminated text";
                return false;
            }
            // What came before the quote ends in '=', as tested above, so dropping the last
            // character leaves the key.
            if (!bare.empty())
                t.key = bare.substr(0, bare.size() - 1);
            t.value = q;
            t.quoted = true;
        } else {
            // Splits at the first '=', so further ones stay in the value: `a=b=c` gives key "a"
            // and value "b=c".
            size_t eq = bare.find('=');
            if (eq != std::string::npos) {
                t.key = bare.substr(0, eq);
                t.value = bare.substr(eq + 1);
            } else {
                t.value = bare;
            }
        }
        out.push_back(std::move(t));
    }
    return true;
}

// The whole string must be the number: "12x" fails because reading stops at the x, and a value too
// large for int fails through the error code. A leading '+' or blank is refused too. After "12x"
// `v` already holds 12, so use it only when the result is true.
bool ParseInt(const std::string& s, int& v)
{
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool ParseGuid(const std::string& s, GUID& g) { return kv::GuidFromUtf8(s, g); }

// Appends to `out` without clearing it, and entries read before a bad one remain there.
bool ParseGuidList(const std::string& s, std::vector<GUID>& out)
{
    size_t start = 0;
    // `<=` lets a comma at the end produce one last empty part, which goes through ParseGuid like
    // the others instead of being dropped unseen.
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        std::string part = s.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        GUID g;
        if (!ParseGuid(part, g))
            return false;
        out.push_back(g);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return true;
}

// Holds the state of one pass over one text. ParseCatalogue makes a new one for each call, because
// after a failure m_current may still point into the catalogue of that failed pass.
class Parser {
public:
    bool Run(std::string_view text, Catalogue& c, std::string& err)
    {
        size_t pos = 0;
        int lineNo = 0;
        // With `<=`, a final newline yields one more empty line, which Line skips. Empty text is
        // likewise a single empty line and gives an empty catalogue.
        while (pos <= text.size()) {
            size_t nl = text.find('\n', pos);
            std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
            ++lineNo;
            if (!Line(line, c, err)) {
                err = "line " + std::to_string(lineNo) + ": " + err;
                return false;
            }
            if (nl == std::string_view::npos)
                break;
            pos = nl + 1;
        }
        if (m_current) {
            err = "the last type has no end";
            return false;
        }
        return Check(c, err);
    }

private:
    // The type now open, or null between types. It points into a vector of the catalogue being
    // built. Type() refuses to start another while it is set, so that vector can't grow and move
    // the element before "end" clears the pointer.
    TypeDef* m_current = nullptr;

    // Handles one line. '#' starts a comment only as the first non-blank character; further on it
    // is ordinary text.
    bool Line(std::string_view line, Catalogue& c, std::string& err)
    {
        size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string_view::npos || line[first] == '#')
            return true;
        std::vector<Token> t;
        if (!Tokenize(line, t, err))
            return false;
        // The line has a non-blank character by now, so a successful Tokenize has produced at
        // least one token.
        const std::string& word = t[0].value;
        if (word == "end") {
            if (!m_current) {
                err = "end without a type";
                return false;
            }
            m_current = nullptr;
            return true;
        }
        // Categories and type starts are handled before the test for an open type. A category line
        // may thus stand inside a type, while a type start there is refused by Type() with its own
        // message.
        if (word == "category")
            return Category(t, c, err);
        if (word == "line" || word == "master" || word == "form" || word == "document")
            return Type(t, c, err);
        if (!m_current) {
            err = "'" + word + "' outside a type";
            return false;
        }
        if (word == "cell")
            return Cell(t, err);
        if (word == "property")
            return Property(t, err);
        if (word == "module")
            return Module(t, err);
        if (word == "page") {
            if (t.size() != 2 || !t[1].quoted) {
                err = "page needs one quoted ProgID";
                return false;
            }
            m_current->pages.push_back(kv::FromUtf8(t[1].value));
            return true;
        }
        if (word == "script") {
            if (t.size() != 3 || !t[1].quoted || !t[2].quoted) {
                err = "script needs a quoted name and text";
                return false;
            }
            m_current->scripts.push_back({kv::FromUtf8(t[1].value), kv::FromUtf8(t[2].value)});
            return true;
        }
        err = "unknown word '" + word + "'";
        return false;
    }

    static bool KindOf(const std::string& w, TypeKind& k)
    {
        if (w == "line")
            k = TypeKind::Line;
        else if (w == "master")
            k = TypeKind::Master;
        else if (w == "form")
            k = TypeKind::Form;
        else if (w == "document")
            k = TypeKind::Document;
        else
            return false;
        return true;
    }

    // The size is tested first so that the indexing after it stays in range. Documents can't have
    // categories.
    bool Category(const std::vector<Token>& t, Catalogue& c, std::string& err)
    {
        CategoryDef d;
        if (t.size() != 4 || !KindOf(t[1].value, d.kind) || d.kind == TypeKind::Document ||
            !ParseGuid(t[2].value, d.id) || !t[3].quoted) {
            err = "category needs a kind, an ID and a quoted name";
            return false;
        }
        d.name = kv::FromUtf8(t[3].value);
        c.categories.push_back(std::move(d));
        return true;
    }

    bool Type(const std::vector<Token>& t, Catalogue& c, std::string& err)
    {
        if (m_current) {
            err = "a type inside a type";
            return false;
        }
        TypeDef d;
        // The result can be ignored: Line calls this method for the four kind words only.
        KindOf(t[0].value, d.kind);
        if (t.size() < 3 || !ParseGuid(t[1].value, d.id) || !t[2].quoted || t[2].value.empty()) {
            err = "a type needs an ID and a quoted name";
            return false;
        }
        d.name = kv::FromUtf8(t[2].value);
        // Attributes may come in any order. Repeating a single-valued one keeps the last value,
        // while repeating a list such as masters= adds to it. One left out keeps its default, and
        // a null category means that the type has none.
        for (size_t i = 3; i < t.size(); ++i) {
            const Token& a = t[i];
            bool ok = true;
            if (a.key == "class")
                ok = ParseGuid(a.value, d.clsid);
            else if (a.key == "flags")
                ok = ParseInt(a.value, d.flags);
            else if (a.key == "category")
                ok = ParseGuid(a.value, d.category);
            else if (a.key == "description")
                d.description = kv::FromUtf8(a.value);
            else if (a.key == "masters")
                ok = ParseGuidList(a.value, d.masters);
            else if (a.key == "initial")
                ok = ParseGuidList(a.value, d.initial);
            else if (a.key == "recalc")
                ok = ParseGuidList(a.value, d.recalc);
            else
                ok = false;
            if (!ok) {
                err = "bad attribute '" + (a.key.empty() ? a.value : a.key) + "'";
                return false;
            }
        }
        auto& list = c.Of(d.kind);
        if (d.kind == TypeKind::Document && !list.empty()) {
            err = "a second document type";
            return false;
        }
        list.push_back(std::move(d));
        // Taken after push_back, which may move the elements; a pointer obtained earlier could
        // dangle.
        m_current = &list.back();
        return true;
    }

    // Reads the optional tail of cell, property and module lines; `from` is the index after their
    // fixed fields. An initial value must be quoted, so `init=5` is refused. hasInit keeps
    // `init=""` apart from no initial value.
    static bool Attributes(const std::vector<Token>& t, size_t from, int& flags, bool& hasInit, std::u16string& init,
                           std::string& err)
    {
        for (size_t i = from; i < t.size(); ++i) {
            if (t[i].key == "flags" && ParseInt(t[i].value, flags))
                continue;
            if (t[i].key == "init" && t[i].quoted) {
                hasInit = true;
                init = kv::FromUtf8(t[i].value);
                continue;
            }
            err = "bad attribute '" + (t[i].key.empty() ? t[i].value : t[i].key) + "'";
            return false;
        }
        return true;
    }

    // Takes, for example, `cell 3 "Name" string flags=1 init="x"`: four fixed tokens, then
    // attributes.
    bool Cell(const std::vector<Token>& t, std::string& err)
    {
        if (m_current->kind != TypeKind::Line) {
            err = "cells belong to line types";
            return false;
        }
        CellDef d;
        if (t.size() < 4 || !ParseInt(t[1].value, d.id) || !t[2].quoted || t[2].value.empty()) {
            err = "cell needs an ID, a quoted name and a data type";
            return false;
        }
        d.name = kv::FromUtf8(t[2].value);
        // The token is kept next to the class ID resolved from it, so that WriteCatalogue can
        // write the same word back.
        d.dataType = kv::FromUtf8(t[3].value);
        if (!DataTypeClsid(d.dataType, d.dataClsid)) {
            err = "unknown data type '" + t[3].value + "'";
            return false;
        }
        if (!Attributes(t, 4, d.flags, d.hasInit, d.init, err))
            return false;
        if (m_current->FindCell(d.id) || m_current->FindCellByName(d.name)) {
            err = "cell " + t[1].value + " repeats an ID or a name";
            return false;
        }
        m_current->cells.push_back(std::move(d));
        return true;
    }

    // The fourth token decides what the fifth means: a data type after "cell", a line type ID
    // after "set".
    bool Property(const std::vector<Token>& t, std::string& err)
    {
        if (m_current->kind == TypeKind::Line) {
            err = "line types have cells, not properties";
            return false;
        }
        PropertyDef d;
        if (t.size() < 5 || !ParseGuid(t[1].value, d.id) || !t[2].quoted || t[2].value.empty()) {
            err = "property needs an ID, a quoted name, a kind and a type";
            return false;
        }
        d.name = kv::FromUtf8(t[2].value);
        if (t[3].value == "cell") {
            d.type = PROPERTY_DATA_CELL;
            d.dataType = kv::FromUtf8(t[4].value);
            if (!DataTypeClsid(d.dataType, d.dataClsid)) {
                err = "unknown data type '" + t[4].value + "'";
                return false;
            }
        } else if (t[3].value == "set") {
            d.type = PROPERTY_DATA_SET;
            // Only the form of the ID is tested here. The line type may be defined later in the
            // text, so Check looks it up at the end.
            if (!ParseGuid(t[4].value, d.setType)) {
                err = "a data set needs a line type ID";
                return false;
            }
        } else {
            err = "property kind is cell or set";
            return false;
        }
        if (!Attributes(t, 5, d.flags, d.hasInit, d.init, err))
            return false;
        if (m_current->FindProperty(d.id)) {
            err = "property ID repeats";
            return false;
        }
        m_current->properties.push_back(std::move(d));
        return true;
    }

    bool Module(const std::vector<Token>& t, std::string& err)
    {
        ModuleDef d;
        if (t.size() < 3 || !t[1].quoted || !t[2].quoted) {
            err = "module needs a quoted name and ProgID";
            return false;
        }
        d.name = kv::FromUtf8(t[1].value);
        d.progId = kv::FromUtf8(t[2].value);
        bool hasInit = false;
        std::u16string init;
        // Modules share the attribute reader but have no initial value, so one that was read
        // counts as an error. The general message replaces the more exact one from Attributes.
        if (!Attributes(t, 3, d.flags, hasInit, init, err) || hasInit) {
            err = "bad module attribute";
            return false;
        }
        m_current->modules.push_back(std::move(d));
        return true;
    }

    // References between types must resolve and IDs must be unique, so that a
    // loaded catalogue never hands out an info that points nowhere.
    static bool Check(const Catalogue& c, std::string& err)
    {
        // Documents are left out: Type() admits just one, and Category() accepts none for that
        // kind. The set of IDs starts afresh for each kind.
        for (TypeKind k : {TypeKind::Line, TypeKind::Master, TypeKind::Form}) {
            std::set<GUID> ids;
            for (const auto& t : c.Of(k)) {
                if (!ids.insert(t.id).second) {
                    err = "type ID repeats: " + kv::ToUtf8(t.name);
                    return false;
                }
                if (t.category != GUID_NULL && !c.FindCategory(k, t.category)) {
                    err = "unknown category of " + kv::ToUtf8(t.name);
                    return false;
                }
            }
        }
        auto checkSets = [&](const TypeDef& t) {
            for (const auto& p : t.properties)
                if (p.type == PROPERTY_DATA_SET && !c.Find(TypeKind::Line, p.setType)) {
                    err = "data set " + kv::ToUtf8(p.name) + " names an unknown line type";
                    return false;
                }
            return true;
        };
        // Line types are skipped because Property() gives them no properties.
        for (TypeKind k : {TypeKind::Master, TypeKind::Form, TypeKind::Document})
            for (const auto& t : c.Of(k))
                if (!checkSets(t))
                    return false;
        for (const auto& f : c.forms)
            for (const auto* list : {&f.masters, &f.initial})
                for (const auto& m : *list)
                    if (!c.Find(TypeKind::Master, m)) {
                        err = "form " + kv::ToUtf8(f.name) + " names an unknown master type";
                        return false;
                    }
        return true;
    }
};

// Writes text so that Tokenize reads it back: `a"b` becomes `"a\"b"`. A newline must be escaped,
// since Run would otherwise end the line there; a tab can stay, as blanks within quotes are kept.
// Going byte by byte works because these characters never occur inside a multi-byte UTF-8
// sequence.
std::string Quote(std::u16string_view s)
{
    std::string u = kv::ToUtf8(s), out = "\"";
    for (char ch : u) {
        if (ch == '"' || ch == '\\')
            out += '\\';
        if (ch == '\n') {
            out += "\\n";
            continue;
        }
        out += ch;
    }
    return out + '"';
}

std::string GuidList(const std::vector<GUID>& l)
{
    std::string s;
    for (size_t i = 0; i < l.size(); ++i)
        s += (i ? "," : "") + kv::GuidToUtf8(l[i]);
    return s;
}

// The reverse of KindOf; the two must agree on the words, or written text won't parse.
const char* KindWord(TypeKind k)
{
    switch (k) {
    case TypeKind::Line: return "line";
    case TypeKind::Master: return "master";
    case TypeKind::Form: return "form";
    default: return "document";
    }
}

}  // namespace

// Parses into a local catalogue and moves it over on success, replacing the former contents of
// `out` rather than adding to them. `error` may be null.
bool ParseCatalogue(std::string_view text, Catalogue& out, std::string* error)
{
    Catalogue c;
    std::string err;
    Parser p;
    if (!p.Run(text, c, err)) {
        if (error)
            *error = err;
        return false;
    }
    out = std::move(c);
    return true;
}

// Each type becomes a header line, indented member lines and "end". Optional texts and lists are
// left out when empty. A new field needs a change both here and in the Parser method that reads
// it.
std::string WriteCatalogue(const Catalogue& c)
{
    std::string s;
    for (const auto& cat : c.categories)
        s += std::string("category ") + KindWord(cat.kind) + " " + kv::GuidToUtf8(cat.id) + " " + Quote(cat.name) + "\n";
    for (TypeKind k : {TypeKind::Line, TypeKind::Master, TypeKind::Form, TypeKind::Document}) {
        for (const auto& t : c.Of(k)) {
            s += std::string(KindWord(k)) + " " + kv::GuidToUtf8(t.id) + " " + Quote(t.name) +
                 " class=" + kv::GuidToUtf8(t.clsid) + " flags=" + std::to_string(t.flags) +
                 " category=" + kv::GuidToUtf8(t.category);
            if (!t.description.empty())
                s += " description=" + Quote(t.description);
            if (!t.masters.empty())
                s += " masters=" + GuidList(t.masters);
            if (!t.initial.empty())
                s += " initial=" + GuidList(t.initial);
            if (!t.recalc.empty())
                s += " recalc=" + GuidList(t.recalc);
            s += "\n";
            for (const auto& cell : t.cells) {
                s += "    cell " + std::to_string(cell.id) + " " + Quote(cell.name) + " " + kv::ToUtf8(cell.dataType) +
                     " flags=" + std::to_string(cell.flags);
                // Goes by hasInit, not by whether the text is empty, so an empty initial value
                // survives writing and reading.
                if (cell.hasInit)
                    s += " init=" + Quote(cell.init);
                s += "\n";
            }
            for (const auto& p : t.properties) {
                s += "    property " + kv::GuidToUtf8(p.id) + " " + Quote(p.name);
                if (p.type == PROPERTY_DATA_CELL)
                    s += " cell " + kv::ToUtf8(p.dataType);
                else
                    s += " set " + kv::GuidToUtf8(p.setType);
                s += " flags=" + std::to_string(p.flags);
                if (p.hasInit)
                    s += " init=" + Quote(p.init);
                s += "\n";
            }
            for (const auto& m : t.modules)
                s += "    module " + Quote(m.name) + " " + Quote(m.progId) + " flags=" + std::to_string(m.flags) + "\n";
            for (const auto& p : t.pages)
                s += "    page " + Quote(p) + "\n";
            for (const auto& sc : t.scripts)
                s += "    script " + Quote(sc.name) + " " + Quote(sc.text) + "\n";
            s += "end\n";
        }
    }
    return s;
}

// Replaced entries keep their place and new ones go to the end. Check isn't run again: merging
// drops no line, master, form or category ID, so references that resolved in either catalogue
// still resolve in the result.
void MergeCatalogue(Catalogue& into, const Catalogue& from)
{
    for (const auto& cat : from.categories) {
        auto it = std::find_if(into.categories.begin(), into.categories.end(),
                               [&](const CategoryDef& x) { return x.kind == cat.kind && x.id == cat.id; });
        if (it != into.categories.end())
            *it = cat;
        else
            into.categories.push_back(cat);
    }
    for (TypeKind k : {TypeKind::Line, TypeKind::Master, TypeKind::Form, TypeKind::Document}) {
        auto& list = into.Of(k);
        for (const auto& t : from.Of(k)) {
            if (k == TypeKind::Document) {
                // The document is replaced whatever its ID, which keeps the list at one entry. If
                // `from` has none, the existing document stays.
                list.assign(1, t);
                continue;
            }
            auto it = std::find_if(list.begin(), list.end(), [&](const TypeDef& x) { return x.id == t.id; });
            // Replaces the definition as a whole. Cells or properties present only in the old one
            // are gone; they are not merged member by member.
            if (it != list.end())
                *it = t;
            else
                list.push_back(t);
        }
    }
}

}  // namespace kvhost
