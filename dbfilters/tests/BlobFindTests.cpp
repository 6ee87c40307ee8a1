// The text search function called in-process with the server's argument
// shapes, and the code page and entity tables it relies on.
#include "Cp1251.h"
#include "Exports.h"
#include "HtmlEntities.h"
#include "support/Python.h"
#include "support/ServerDoubles.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>

namespace dbfilters::test {
namespace {

// The title lies outside the tags, so it counts as visible text; the lower-case `<body` in this
// frame is what lets ContainsVisibleText search the page at all.
std::string Page(const std::string& body)
{
    return "<html>\r\n<head><title>Смета</title></head>\r\n<body bgcolor=\"white\">\r\n" + body + "\r\n</body></html>";
}

// Document and text are both converted to code page 1251 here, so the cases can be written as
// ordinary literals. An absent `text` becomes a null pointer, unlike an empty one, which is passed
// as a string of length 0.
ISC_LONG Find(const std::string& document, const std::optional<std::string>& text)
{
    FakeBlob blob(Cp1251(document));
    if (!text)
        return BlobFind(nullptr, blob.Descriptor());
    VaryingText varying(Cp1251(*text));
    return BlobFind(varying.Get(), blob.Descriptor());
}

TEST(BlobFind, FindsTextAsTheDocumentShowsIt)
{
    // 40,000 bytes exceed the 32,767 of kBlobReadLength, so the match lies past the first read.
    const std::string longBody = std::string(40000, 'x') + " Сварка труб";  // read in two segments
    // A run of `&nbsp;` leaves one byte 0xA0, which differs from the pattern's 0x20, while two
    // blanks in the pattern fail because the document's second blank is dropped. In `AT&T rules;
    // done` the entity is the whole of `&T rules;`; being unknown, it stands for no character. For
    // AAB in AAAB the third A fails against B, and the search resumes at the second A. The
    // zero-byte rows state their UTF-8 lengths, 8 + 1 + 10 = 19 and 1 + 1 + 12 = 14, as a plain
    // literal would end at the zero.
    const struct {
        const char* name;
        std::string document;
        std::optional<std::string> text;
        ISC_LONG found;
    } cases[] = {
        {"blank and line break fold, upper-case text", Page("<p>Сварка \r\nтруб</p>"), "СВАРКА ТРУБ", 1},
        {"blank and line break fold, lower-case text", Page("<p>Сварка \r\nтруб</p>"), "сварка труб", 1},
        {"tab as a blank", Page("Сварка\tтруб"), "СВАРКА ТРУБ", 1},
        {"two no-break blanks are no blank", Page("Сварка&nbsp;&nbsp;труб"), "СВАРКА ТРУБ", 0},
        {"a no-break blank matches its own byte", Page("Сварка&nbsp;&nbsp;труб"), "СВАРКА\u00A0ТРУБ", 1},
        {"two blanks in the text never match", Page("Сварка  труб"), "СВАРКА  ТРУБ", 0},
        {"text only inside a tag", Page("<p>x</p>"), "BODY", 0},
        {"an attribute name", Page("<p class=\"marker\">x</p>"), "MARKER", 0},
        {"no lower-case body tag", "<HTML><BODY>Сварка труб</BODY></HTML>", "СВАРКА", 0},
        {"an entity decodes", Page("Fish &amp; chips"), "FISH & CHIPS", 1},
        {"a less-than entity matches, the byte never", Page("a &lt; b"), "A < B", 1},
        {"an unknown entity breaks the match", Page("x&foo;y"), "XY", 0},
        {"an entity runs to the next semicolon", Page("AT&T rules; done"), "T RULES", 0},
        {"entities keep their letter case", Page("A &AMP; B"), "A & B", 0},
        {"entity characters in code page 1251", Page("&laquo;Труба&raquo; &mdash; 5&nbsp;&euro;"),
         "«ТРУБА» — 5\u00A0€", 1},
        {"entity characters outside the code page", Page("caf&eacute;"), "CAF?", 1},
        {"resumes after the start of a failed match", Page("AAAB"), "AAB", 1},
        {"Ё and ё fold", Page("Ёлки и ёжики"), "ЁЛКИ И ЁЖИКИ", 1},
        {"the head is searched outside tags", Page(""), "СМЕТА", 1},
        {"a text over two segments of the blob", Page(longBody), "X СВАРКА", 1},
        {"a text that is absent", Page("Сварка труб"), "БЕТОН", 0},
        {"no text", Page("Сварка"), std::nullopt, 1},
        {"an empty text", Page("Сварка"), "", 0},
        {"the text ends at its first zero byte", Page("Сварка труб"), std::string("ТРУБ\0БЕТОН", 19), 1},
        {"the document ends at its first zero byte", Page(std::string("a\0Сварка", 14)), "СВАРКА", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.document, c.text), c.found) << c.name;
}

TEST(BlobFind, NullBlobHoldsNothing)
{
    VaryingText text("A");
    EXPECT_EQ(BlobFind(text.Get(), nullptr), 0);
    // This page does contain the text, so an answer of 0 comes from the null handle, and zero
    // reads show that the blob was refused before its reader ran.
    FakeBlob blob(Page("A"));
    blob.Descriptor()->blob_handle = nullptr;
    EXPECT_EQ(BlobFind(text.Get(), blob.Descriptor()), 0);
    EXPECT_EQ(blob.Reads(), 0u);
}

// Python's own tables are the check: every entity of HTML 4.01 (and &apos;) with its character, and the
// letter case and the characters of code page 1251.
TEST(BlobFind, TablesAgreeWithAnotherReader)
{
    std::istringstream entities(RunPython("import html.entities as h\n"
                                          "d = dict(h.name2codepoint); d['apos'] = 39\n"
                                          "for k, v in sorted(d.items()): print(k, v)\n"));
    std::string name;
    unsigned code = 0;
    int count = 0;
    while (entities >> name >> code) {
        ++count;
        EXPECT_EQ(LookUpEntity("&" + name + ";"), std::optional<char16_t>(static_cast<char16_t>(code))) << name;
    }
    // Without the count, an empty output of the script would pass with no entity compared.
    EXPECT_EQ(count, 253);
    // Near misses: no semicolon, the wrong letter case, one semicolon too many.
    EXPECT_FALSE(LookUpEntity("&amp"));
    EXPECT_FALSE(LookUpEntity("&AMP;"));
    EXPECT_FALSE(LookUpEntity("&amp;;"));

    // Each line holds a byte, its upper-case byte and its character. A byte keeps itself when its
    // capital has no place in the code page, as with the micro sign, whose capital is a Greek
    // letter. An undefined byte prints the character 0, and so does byte 0 itself, so neither is
    // looked up with FromUnicode.
    std::istringstream codePage(RunPython("for b in range(256):\n"
                                          "    try: u = bytes([b]).decode('cp1251')\n"
                                          "    except UnicodeDecodeError: print(b, b, 0); continue\n"
                                          "    U = u.upper()\n"
                                          "    e = U.encode('cp1251', 'replace') if len(U) == 1 else b'?'\n"
                                          "    print(b, e[0] if e != b'?' else b, ord(u))\n"));
    unsigned byte = 0, upper = 0, character = 0;
    count = 0;
    while (codePage >> byte >> upper >> character) {
        ++count;
        EXPECT_EQ(cp1251::ToUpper(static_cast<unsigned char>(byte)), upper) << "byte " << byte;
        if (character != 0) {
            EXPECT_EQ(cp1251::FromUnicode(static_cast<char16_t>(character)), byte) << "byte " << byte;
        }
    }
    EXPECT_EQ(count, 256);
    EXPECT_EQ(cp1251::FromUnicode(u'é'), '?');
    EXPECT_EQ(cp1251::FromUnicode(u'\u03A9'), '?');
}

}  // namespace
}  // namespace dbfilters::test
