/*
 * Reads an .xlsx file from memory into the workbook model. The bytes pass through three layers:
 * CXlsxZip unpacks single entries within size limits, ParseXlsxXml turns an entry into a tree, and
 * CXlsxReader follows the relationships from the package root to the workbook and its sheets.
 * Shared strings and styles are loaded before the sheets, because cells refer to both by index.
 * Failures travel up as a text, empty meaning success, and the caller's workbook is replaced only
 * after the last sheet has been read.
 */
#include "XlsxReader.h"

#include "common/files/SafeFile.h"

#include <kvxml/xml.h>

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <minizip/unzip.h>

#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>

namespace excel {

namespace {

// ---- the zip file, read from memory

struct SXlsxMemory {
    // The bytes are borrowed, not copied, so they must outlive the zip reader that uses them.
    const char* data = nullptr;
    uint64_t size = 0;
    uint64_t at = 0;
};

// The stream handle is the SXlsxMemory itself, passed in as the opaque pointer; the file name
// plays no part.
voidpf ZCALLBACK XlsxMemOpen(voidpf opaque, const void*, int) { return opaque; }
uLong ZCALLBACK XlsxMemRead(voidpf, voidpf stream, void* buf, uLong size)
{
    auto* m = static_cast<SXlsxMemory*>(stream);
    // A read past the end is cut short: with size 100 and position 90, a request for 20 bytes
    // gives 10. The inner minimum keeps the subtraction from going below zero, and nothing is
    // copied when n is 0.
    const uint64_t n = std::min<uint64_t>(size, m->size - std::min(m->at, m->size));
    if (n)
        std::memcpy(buf, m->data + m->at, size_t(n));
    m->at += n;
    return uLong(n);
}
uLong ZCALLBACK XlsxMemWrite(voidpf, voidpf, const void*, uLong) { return 0; }
ZPOS64_T ZCALLBACK XlsxMemTell(voidpf, voidpf stream) { return static_cast<SXlsxMemory*>(stream)->at; }
long ZCALLBACK XlsxMemSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto* m = static_cast<SXlsxMemory*>(stream);
    uint64_t base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_CUR: base = m->at; break;
    case ZLIB_FILEFUNC_SEEK_END: base = m->size; break;
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    default: return -1;
    }
    // The offset is tested alone first, so that base + offset cannot wrap round and pass the
    // second test. A position equal to the size is allowed, since seeking to the end is how a
    // reader learns the length.
    if (offset > m->size || base + offset > m->size)
        return -1;
    m->at = base + offset;
    return 0;
}
// Nothing is released here, because the bytes belong to the caller.
int ZCALLBACK XlsxMemClose(voidpf, voidpf) { return 0; }
int ZCALLBACK XlsxMemError(voidpf, voidpf) { return 0; }

class CXlsxZip {
public:
    explicit CXlsxZip(std::string_view bytes)
    {
        m_memory.data = bytes.data();
        m_memory.size = bytes.size();
        zlib_filefunc64_def io{};
        io.zopen64_file = XlsxMemOpen;
        io.zread_file = XlsxMemRead;
        io.zwrite_file = XlsxMemWrite;
        io.ztell64_file = XlsxMemTell;
        io.zseek64_file = XlsxMemSeek;
        io.zclose_file = XlsxMemClose;
        io.zerror_file = XlsxMemError;
        // minizip keeps this pointer for as long as the zip is open. The object must therefore
        // stay where it is, which is why copying is deleted below.
        io.opaque = &m_memory;
        m_zip = unzOpen2_64("memory", &io);
    }
    ~CXlsxZip()
    {
        if (m_zip)
            unzClose(m_zip);
    }
    CXlsxZip(const CXlsxZip&) = delete;
    CXlsxZip& operator=(const CXlsxZip&) = delete;

    // Empty text when the zip's directory reads and stays within the limits.
    std::string Check() const
    {
        // Load calls this before the first Read, so that bytes which are not a zip, leaving m_zip
        // null, get a message of their own instead of passing for a missing entry.
        if (!m_zip)
            return "not a zip file";
        unz_global_info64 info{};
        if (unzGetGlobalInfo64(m_zip, &info) != UNZ_OK)
            return "the zip directory does not read";
        if (info.number_entry > kMaxXlsxEntries)
            return "too many entries in the zip";
        return {};
    }

    // False with `why` empty when there is no such entry.
    bool Read(const std::string& name, std::string& out, std::string& why)
    {
        // The two kinds of false must stay apart: callers treat an empty `why` as a part that may
        // be absent and a filled one as an error. The 1 passed to unzLocateFile makes the name
        // match case-sensitive.
        why.clear();
        if (unzLocateFile(m_zip, name.c_str(), 1) != UNZ_OK)
            return false;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(m_zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            why = "the entry " + name + " does not read";
            return false;
        }
        // The claimed size is tested before memory is taken for it. The first test bounds the
        // size, so the sum in the second cannot wrap. m_total adds up over all entries read, which
        // limits many middling entries as well as one large one.
        if (info.uncompressed_size > kMaxXlsxEntryBytes || m_total + info.uncompressed_size > kMaxXlsxTotalBytes) {
            why = "the entry " + name + " is too large";
            return false;
        }
        if (unzOpenCurrentFile(m_zip) != UNZ_OK) {
            why = "the entry " + name + " does not open";
            return false;
        }
        // One byte more than claimed shows an entry that claims too little.
        out.assign(size_t(info.uncompressed_size) + 1, '\0');
        size_t got = 0;
        int n = 0;
        // Pieces of at most 1 MiB are read until the buffer is full, the entry ends (0) or an
        // error comes (negative).
        while (got < out.size() &&
               (n = unzReadCurrentFile(m_zip, out.data() + got, unsigned(std::min<size_t>(out.size() - got, 1 << 20)))) > 0)
            got += size_t(n);
        const int closed = unzCloseCurrentFile(m_zip);
        // An entry that claims 10 bytes but holds 12 fills the 11 byte buffer, and 11 is not 10.
        // Closing reports a wrong checksum once the entry was read to its end, so its result
        // counts too.
        if (n < 0 || got != info.uncompressed_size || closed != UNZ_OK) {
            why = "the entry " + name + " is damaged";
            return false;
        }
        // Drops the spare byte added above.
        out.resize(got);
        m_total += got;
        return true;
    }

private:
    SXlsxMemory m_memory;
    unzFile m_zip = nullptr;
    uint64_t m_total = 0;
};

// ---- XML

struct SXmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XlsxXml = std::unique_ptr<xmlDoc, SXmlDocFree>;

// No DTD, no entities, no network: a part with a document type is refused.
XlsxXml ParseXlsxXml(const std::string& bytes)
{
    // XML_PARSE_NOCDATA turns CDATA sections into plain text nodes; the loops below collect text
    // nodes only and would otherwise pass over them.
    XlsxXml doc(kv::xml::ReadDocument(bytes, nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    // A document without a root element is refused here as well, so a caller that gets a document
    // may use its root without testing for null.
    if (doc && (doc->intSubset || doc->extSubset || !xmlDocGetRootElement(doc.get())))
        doc.reset();
    return doc;
}

bool IsXlsxElement(const xmlNode* node, const char* name)
{
    // Only the local name is compared, so elements match whether or not the file writes them with
    // a namespace prefix.
    return node && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

const xmlNode* XlsxChild(const xmlNode* parent, const char* name)
{
    for (const xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
        if (IsXlsxElement(n, name))
            return n;
    return nullptr;
}

// An attribute by its local name, in any namespace when `anyNamespace`,
// else without one.
std::optional<std::string> XlsxAttr(const xmlNode* node, const char* name, bool anyNamespace = false)
{
    // A missing attribute gives nullopt, while one that is present but empty gives an empty text;
    // callers rely on the difference to choose their defaults.
    for (const xmlAttr* a = node ? node->properties : nullptr; a; a = a->next) {
        if (std::strcmp(reinterpret_cast<const char*>(a->name), name) != 0 || (!anyNamespace && a->ns))
            continue;
        std::string value;
        for (const xmlNode* t = a->children; t; t = t->next)
            if (t->type == XML_TEXT_NODE && t->content)
                value += reinterpret_cast<const char*>(t->content);
        return value;
    }
    return std::nullopt;
}

// The text of a string item: its <t> elements, those of rich runs too,
// without phonetic runs.
void XlsxText(const xmlNode* node, std::string& out)
{
    // Text counts only directly inside a "t" element, so the white space between elements is left
    // out. An item with two rich runs, "ab" and "cd", gives "abcd". The result is appended, which
    // lets the recursion share one string.
    for (const xmlNode* n = node ? node->children : nullptr; n; n = n->next) {
        if (n->type == XML_TEXT_NODE && IsXlsxElement(node, "t") && n->content)
            out += reinterpret_cast<const char*>(n->content);
        else if (n->type == XML_ELEMENT_NODE && !IsXlsxElement(n, "rPh"))
            XlsxText(n, out);
    }
}

std::optional<long long> XlsxInteger(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    long long value = 0;
    // The whole text must be the number: "12x", " 12", "+12" and values too large for long long
    // all give nullopt.
    const auto [at, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || at != text->data() + text->size())
        return std::nullopt;
    return value;
}

// A missing attribute counts as false; where the default is true, as for "locked", the caller has
// to test for presence first.
bool XlsxTrue(const std::optional<std::string>& text) { return text && (*text == "1" || *text == "true"); }

// ---- the package's parts

std::string XlsxFolderOf(const std::string& part)
{
    // The slash stays on: "xl/workbook.xml" gives "xl/", and a name without a folder gives an
    // empty text, so the result can be put straight before a file name.
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target as a part name: absolute from the root, else
// relative to the source's folder, ".." steps resolved.
std::string XlsxResolve(const std::string& folder, const std::string& target)
{
    // Entry names in the zip have no leading slash, so that of an absolute target is cut off. From
    // "xl/worksheets/", the target "../styles.xml" becomes "xl/styles.xml".
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : folder + target;
    std::vector<std::string> parts;
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find('/', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string piece = path.substr(begin, end - begin);
        if (piece == "..") {
            // A ".." with nothing left to remove is ignored, so a target cannot climb above the
            // root of the package.
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        begin = end + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

struct SXlsxRelation {
    std::string type, target;
};

class CXlsxReader {
public:
    // One reader serves one Load: the strings, the styles and the cell count gather in its members
    // and are not reset.
    explicit CXlsxReader(std::string_view bytes) : m_zip(bytes) {}

    std::string Load(Workbook& book)
    {
        if (std::string why = m_zip.Check(); !why.empty())
            return why;
        std::string why;
        // This usual name stands when the package has no root relationships or none for the
        // workbook.
        std::string workbookPart = "xl/workbook.xml";
        std::map<std::string, SXlsxRelation> root;
        if (!Relations("", root, why))
            return why;
        // Only the end of the type is compared, because the transitional and the strict form of
        // the format use different addresses before it.
        for (const auto& [id, relation] : root)
            if (EndsWith(relation.type, "/officeDocument"))
                workbookPart = relation.target;

        XlsxXml workbook;
        if (!Part(workbookPart, workbook, why))
            return why.empty() ? "no workbook in the file" : why;
        std::map<std::string, SXlsxRelation> relations;
        if (!Relations(workbookPart, relations, why))
            return why;
        // Both tables must be complete before any sheet is read: ReadCell looks up texts and
        // styles by index and fails on an index beyond them. A file with neither relationship
        // simply leaves them empty.
        for (const auto& [id, relation] : relations) {
            if (EndsWith(relation.type, "/sharedStrings") && !SharedStrings(relation.target, why))
                return why;
            if (EndsWith(relation.type, "/styles") && !Styles(relation.target, why))
                return why;
        }

        const xmlNode* sheets = XlsxChild(xmlDocGetRootElement(workbook.get()), "sheets");
        // Sheets gather in a local workbook, so a failure halfway leaves the caller's `book` as it
        // was.
        Workbook read;
        for (const xmlNode* s = sheets ? sheets->children : nullptr; s; s = s->next) {
            if (!IsXlsxElement(s, "sheet"))
                continue;
            if (read.sheets.size() >= kMaxXlsxSheets)
                return "too many sheets";
            const std::optional<std::string> name = XlsxAttr(s, "name");
            // The attribute is "r:id", which lives in the relationships namespace, hence the
            // lookup in any namespace. It names the relationship whose target is the sheet's part.
            const std::optional<std::string> id = XlsxAttr(s, "id", true);
            const auto relation = id ? relations.find(*id) : relations.end();
            if (!name || relation == relations.end())
                return "a sheet without its part";
            auto sheet = std::make_shared<Sheet>(*name);
            if (!Worksheet(relation->second.target, *sheet, why))
                return why;
            read.sheets.push_back(std::move(sheet));
        }
        if (read.sheets.empty())
            return "the workbook has no sheet";
        book = std::move(read);
        return {};
    }

private:
    static bool EndsWith(const std::string& text, const char* end)
    {
        const size_t n = std::strlen(end);
        return text.size() >= n && text.compare(text.size() - n, n, end) == 0;
    }

    // False with `why` empty when the part does not exist.
    bool Part(const std::string& name, XlsxXml& doc, std::string& why)
    {
        std::string bytes;
        if (!m_zip.Read(name, bytes, why))
            return false;
        doc = ParseXlsxXml(bytes);
        if (!doc) {
            why = "the part " + name + " is no readable XML";
            return false;
        }
        return true;
    }

    // The relationships of a part (none when it has no relationship part).
    bool Relations(const std::string& source, std::map<std::string, SXlsxRelation>& out, std::string& why)
    {
        const std::string folder = XlsxFolderOf(source);
        // "xl/workbook.xml" has its relationships in "xl/_rels/workbook.xml.rels"; the empty
        // source, the package itself, gives "_rels/.rels".
        const std::string name = folder + "_rels/" + source.substr(folder.size()) + ".rels";
        XlsxXml doc;
        // A missing relationship part is no error and leaves `out` empty; only a part that exists
        // but does not read fails.
        if (!Part(name, doc, why))
            return why.empty();
        for (const xmlNode* r = xmlDocGetRootElement(doc.get())->children; r; r = r->next) {
            // External targets point outside the package and are no part names. A missing
            // TargetMode compares unequal to "External" and so counts as internal.
            if (!IsXlsxElement(r, "Relationship") || XlsxAttr(r, "TargetMode") == std::string("External"))
                continue;
            const auto id = XlsxAttr(r, "Id"), type = XlsxAttr(r, "Type"), target = XlsxAttr(r, "Target");
            if (id && type && target)
                out[*id] = {*type, XlsxResolve(folder, *target)};
        }
        return true;
    }

    bool SharedStrings(const std::string& part, std::string& why)
    {
        XlsxXml doc;
        if (!Part(part, doc, why))
            return why.empty();
        // Each item is kept, an empty one too, since cells refer to the strings by position.
        for (const xmlNode* si = xmlDocGetRootElement(doc.get())->children; si; si = si->next)
            if (IsXlsxElement(si, "si")) {
                std::string text;
                XlsxText(si, text);
                m_strings.push_back(std::move(text));
            }
        return true;
    }

    bool Styles(const std::string& part, std::string& why)
    {
        XlsxXml doc;
        if (!Part(part, doc, why))
            return why.empty();
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        // Formats with these ids are built in and are not spelled out in the file. Those listed in
        // the file are added next and replace an entry with the same id.
        std::map<long long, std::string> formats = {{0, "General"}, {1, "0"},     {2, "0.00"},     {3, "#,##0"},
                                                    {4, "#,##0.00"}, {9, "0%"},   {10, "0.00%"},   {11, "0.00E+00"},
                                                    {14, "mm-dd-yy"}, {22, "m/d/yy h:mm"}, {49, "@"}};
        if (const xmlNode* list = XlsxChild(root, "numFmts"))
            for (const xmlNode* f = list->children; f; f = f->next)
                if (IsXlsxElement(f, "numFmt"))
                    if (const auto id = XlsxInteger(XlsxAttr(f, "numFmtId")); id && XlsxAttr(f, "formatCode"))
                        formats[*id] = *XlsxAttr(f, "formatCode");
        const xmlNode* xfs = XlsxChild(root, "cellXfs");
        for (const xmlNode* xf = xfs ? xfs->children : nullptr; xf; xf = xf->next) {
            if (!IsXlsxElement(xf, "xf"))
                continue;
            CellStyle style;
            // An id found in neither place leaves the style's "General" as it is.
            if (const auto id = XlsxInteger(XlsxAttr(xf, "numFmtId")))
                if (const auto f = formats.find(*id); f != formats.end())
                    style.numberFormat = f->second;
            if (const xmlNode* align = XlsxChild(xf, "alignment")) {
                const std::string h = XlsxAttr(align, "horizontal").value_or("");
                style.horizontal = h == "center" ? XL_CENTER : h == "left" ? XL_LEFT : h == "right" ? XL_RIGHT : XL_GENERAL;
                const std::string v = XlsxAttr(align, "vertical").value_or("");
                style.vertical = v == "top" ? XL_TOP : v == "center" ? XL_VCENTER : XL_BOTTOM;
                style.wrap = XlsxTrue(XlsxAttr(align, "wrapText"));
            }
            // Cells are locked unless the file says otherwise, so `locked` changes only when the
            // attribute is present.
            if (const xmlNode* protection = XlsxChild(xf, "protection"))
                if (const auto locked = XlsxAttr(protection, "locked"))
                    style.locked = XlsxTrue(locked);
            // One style is added for each "xf", in file order, because a cell's "s" attribute is
            // an index into this list; leaving one out would shift all the later ones.
            m_styles.push_back(std::move(style));
        }
        return true;
    }

    bool Worksheet(const std::string& part, Sheet& sheet, std::string& why)
    {
        XlsxXml doc;
        // Unlike strings and styles, a sheet part that is absent is an error, as the workbook has
        // named it.
        if (!Part(part, doc, why)) {
            if (why.empty())
                why = "the sheet part " + part + " is missing";
            return false;
        }
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        if (const xmlNode* cols = XlsxChild(root, "cols"))
            for (const xmlNode* col = cols->children; col; col = col->next) {
                const auto min = XlsxInteger(XlsxAttr(col, "min")), max = XlsxInteger(XlsxAttr(col, "max"));
                // An entry with bad bounds is passed over instead of failing the file. The upper
                // bound also limits the loop below to the columns of a sheet.
                if (!IsXlsxElement(col, "col") || !min || !max || *min < 1 || *max < *min || *max > kMaxColumns)
                    continue;
                const std::optional<std::string> width = XlsxAttr(col, "width");
                // The bounds are inclusive and count from 1: min 2 and max 4 set columns 1, 2 and
                // 3 of the model. A width is taken only when it is marked as custom; other columns
                // keep the default.
                for (long long c = *min; c <= *max; ++c) {
                    if (XlsxTrue(XlsxAttr(col, "hidden")))
                        sheet.hiddenColumns.insert(int(c - 1));
                    if (width && XlsxTrue(XlsxAttr(col, "customWidth")))
                        if (const auto w = ReadInvariantNumber(*width))
                            sheet.columnWidths[int(c - 1)] = *w;
                }
            }
        const xmlNode* data = XlsxChild(root, "sheetData");
        int nextRow = 0;
        for (const xmlNode* row = data ? data->children : nullptr; row; row = row->next) {
            if (!IsXlsxElement(row, "row"))
                continue;
            // A row without a number follows the one before it: after row 5 of the file, stored as
            // 4, the next is 5 here.
            int r = nextRow;
            if (const auto number = XlsxAttr(row, "r")) {
                const auto n = XlsxInteger(number);
                if (!n || *n < 1 || *n > kMaxRows) {
                    why = "a row number off the sheet";
                    return false;
                }
                r = int(*n - 1);
            }
            // Catches the row that gets its place by counting: after the sheet's last row, nextRow
            // equals kMaxRows.
            if (r >= kMaxRows) {
                why = "a row off the sheet";
                return false;
            }
            nextRow = r + 1;
            if (XlsxTrue(XlsxAttr(row, "hidden")))
                sheet.hiddenRows.insert(r);
            int nextColumn = 0;
            for (const xmlNode* c = row->children; c; c = c->next)
                if (IsXlsxElement(c, "c") && !ReadCell(c, r, nextColumn, sheet, why))
                    return false;
        }
        if (const xmlNode* merges = XlsxChild(root, "mergeCells"))
            for (const xmlNode* m = merges->children; m; m = m->next)
                if (IsXlsxElement(m, "mergeCell"))
                    if (const auto ref = XlsxAttr(m, "ref"))
                        if (const auto range = ParseAddress(*ref); range && sheet.merges.size() < kMaxXlsxCells)
                            sheet.merges.push_back(*range);
        if (const xmlNode* protection = XlsxChild(root, "sheetProtection"))
            sheet.isProtected = XlsxTrue(XlsxAttr(protection, "sheet"));
        return true;
    }

    bool ReadCell(const xmlNode* c, int row, int& nextColumn, Sheet& sheet, std::string& why)
    {
        int column = nextColumn;
        if (const auto ref = XlsxAttr(c, "r")) {
            const std::optional<CellRange> at = ParseAddress(*ref);
            // The reference must be one single cell in the row being read. "B" parses as a whole
            // column and fails the test on Rows(), and "B3" inside row 5 fails the last one.
            if (!at || at->Rows() != 1 || at->Columns() != 1 || at->top != row) {
                why = "a cell reference out of place: " + *ref;
                return false;
            }
            column = at->left;
        }
        // ParseAddress already refuses a column beyond the sheet, so this catches a cell without a
        // reference that follows the last column.
        if (column >= kMaxColumns) {
            why = "a cell off the sheet";
            return false;
        }
        nextColumn = column + 1;
        // The count is a member and runs over all sheets, so the limit holds for the whole
        // workbook. Empty cells that carry only a style count too.
        if (++m_cells > kMaxXlsxCells) {
            why = "too many cells";
            return false;
        }
        Cell cell;
        if (const auto s = XlsxInteger(XlsxAttr(c, "s"))) {
            // Without a style attribute the cell keeps the default style; an index outside the
            // list fails the load instead of falling back to it.
            if (*s < 0 || size_t(*s) >= m_styles.size()) {
                why = "a cell style out of range";
                return false;
            }
            cell.style = m_styles[size_t(*s)];
        }
        // "n" for a number is the format's default when the attribute is missing.
        const std::string type = XlsxAttr(c, "t").value_or("n");
        std::string value;
        bool hasValue = false;
        if (const xmlNode* v = XlsxChild(c, "v")) {
            hasValue = true;
            for (const xmlNode* t = v->children; t; t = t->next)
                if (t->type == XML_TEXT_NODE && t->content)
                    value += reinterpret_cast<const char*>(t->content);
        }
        std::string formula;
        if (const xmlNode* f = XlsxChild(c, "f"))
            for (const xmlNode* t = f->children; t; t = t->next)
                if (t->type == XML_TEXT_NODE && t->content)
                    formula += reinterpret_cast<const char*>(t->content);
        // The formula goes before the stored value, which is only its last result. It is kept in
        // R1C1 form, which SaveXlsx turns back to A1 from the cell's position. A formula element
        // without text leaves the stored value to count.
        if (!formula.empty()) {
            cell.kind = Cell::Formula;
            cell.text = FormulaA1ToR1C1(formula, row, column);
        } else if (type == "s") {
            const auto index = XlsxInteger(value);
            // For type "s" the value is an index into the shared strings; a missing or empty value
            // does not read as an integer and fails here too.
            if (!index || *index < 0 || size_t(*index) >= m_strings.size()) {
                why = "a shared string index out of range";
                return false;
            }
            cell.kind = Cell::Text;
            cell.text = m_strings[size_t(*index)];
        } else if (type == "inlineStr") {
            cell.kind = Cell::Text;
            XlsxText(XlsxChild(c, "is"), cell.text);
        } else if (type == "str" || type == "e") {
            // "str" is a text given in place and "e" an error such as "#N/A"; both are kept as
            // plain text.
            cell.kind = hasValue ? Cell::Text : Cell::Empty;
            cell.text = value;
        } else if (hasValue) {
            const std::optional<double> number = ReadInvariantNumber(value);
            if (!number) {
                // The value comes from the file and may be long, so only its first 40 bytes go
                // into the message.
                why = "a number that does not read: " + value.substr(0, 40);
                return false;
            }
            cell.kind = Cell::Number;
            cell.number = *number;
        }
        // The model has no empty texts: Enter also stores an empty content as Empty. The style
        // stays with the cell.
        if (cell.kind == Cell::Text && cell.text.empty())
            cell.kind = Cell::Empty;
        // Stored directly and not through Enter, which would turn a text such as "12" into a
        // number. A second cell at the same place replaces the first.
        sheet.cells[{row, column}] = std::move(cell);
        return true;
    }

    CXlsxZip m_zip;
    std::vector<std::string> m_strings;
    std::vector<CellStyle> m_styles;
    size_t m_cells = 0;
};

bool IsA1NameChar(char c)
{
    // The '$' counts as a name character, so the letters in "$A$1" do not start a second
    // reference, and bytes from 0x80 up keep UTF-8 names whole.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' ||
           static_cast<unsigned char>(c) >= 0x80;
}

}  // namespace

std::string FormulaA1ToR1C1(std::string_view formula, int row, int column)
{
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < formula.size();) {
        const char c = formula[i];
        // Texts in double quotes and sheet names in single quotes are copied unchanged. A doubled
        // quote closes the text and opens it again at once, which gives the same output.
        if (quote) {
            if (c == quote)
                quote = 0;
            out += c;
            ++i;
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
            ++i;
            continue;
        }
        // A reference starts only where no name is under way: the E of "2E5" follows a digit and
        // is passed over.
        if ((c == '$' || std::isalpha(static_cast<unsigned char>(c))) && (i == 0 || !IsA1NameChar(formula[i - 1]))) {
            size_t at = i;
            const bool columnAbsolute = formula[at] == '$';
            if (columnAbsolute)
                ++at;
            const size_t letters = at;
            int k = 0;
            // Three letters and seven digits are enough for the last cell, XFD1048576, and keep
            // both numbers small. Anything longer leaves a name character behind, which the test
            // below refuses.
            while (at < formula.size() && at - letters < 3 && std::isupper(static_cast<unsigned char>(formula[at])))
                k = k * 26 + (formula[at++] - 'A' + 1);
            const size_t letterCount = at - letters;
            const bool rowAbsolute = at < formula.size() && formula[at] == '$';
            if (rowAbsolute)
                ++at;
            const size_t digits = at;
            long r = 0;
            while (at < formula.size() && at - digits < 7 && std::isdigit(static_cast<unsigned char>(formula[at])))
                r = r * 10 + (formula[at++] - '0');
            // In "LOG10(" the letters and digits would make a cell, but the '(' shows a function.
            // "A0" fails on r and "XFE1" on the column limit.
            const bool reference = letterCount >= 1 && at > digits && r >= 1 && r <= kMaxRows && k <= kMaxColumns &&
                                   (at == formula.size() || (!IsA1NameChar(formula[at]) && formula[at] != '('));
            if (reference) {
                // Seen from row 1, column 1: "A1" gives dr = -1 and dc = -1 and becomes
                // "R[-1]C[-1]", "B2" becomes "RC", and "$B$3" becomes "R3C2" wherever it stands.
                // Absolute parts count from 1, so r and k go out unchanged.
                const int dr = int(r - 1) - row, dc = (k - 1) - column;
                out += rowAbsolute ? "R" + std::to_string(r) : dr ? "R[" + std::to_string(dr) + "]" : "R";
                out += columnAbsolute ? "C" + std::to_string(k) : dc ? "C[" + std::to_string(dc) + "]" : "C";
                i = at;
                continue;
            }
            // Not a reference: the whole name goes as it is.
            size_t end = i + 1;
            // In "Sheet1!A1" this copies "Sheet1" and stops at the '!', after which "A1" is read
            // as a reference of its own.
            while (end < formula.size() && IsA1NameChar(formula[end]))
                ++end;
            out.append(formula.substr(i, end - i));
            i = end;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

std::string LoadXlsxBytes(std::string_view bytes, Workbook& book)
{
    if (bytes.size() > kMaxXlsxFileBytes)
        return "the file is too large";
    // Running out of memory becomes a message like any other failure. The caller's workbook is
    // still whole then, because Load assigns it last.
    try {
        CXlsxReader reader(bytes);
        return reader.Load(book);
    } catch (const std::bad_alloc&) {
        return "out of memory";
    }
}

std::string LoadXlsx(const std::string& path, Workbook& book)
{
    // Only a regular file is read: a pipe at the name is refused, never waited on.
    common::FileFault fault;
    const auto read = common::ReadWholeFile(path, kMaxXlsxFileBytes, &fault);
    // Tested before `read`, so that a file over the limit gets the same words as in LoadXlsxBytes.
    if (fault.error == EFBIG)
        return "the file is too large";
    if (!read)
        return fault.Text();
    // This copy must live until LoadXlsxBytes returns, since the reader only points into it.
    const std::string bytes(read->begin(), read->end());
    std::string why = LoadXlsxBytes(bytes, book);
    // Set after loading, because Load replaces the whole workbook and would clear a path set
    // earlier; on failure the old path stays.
    if (why.empty())
        book.path = path;
    return why;
}

}  // namespace excel
