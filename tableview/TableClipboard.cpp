// Cut, copy and paste of the table view: cell values and whole lines in the
// view's own clipboard formats (FORMATS.md, "Clipboard blocks") and cell
// texts as CF_TEXT and CF_UNICODETEXT.
#include "TableViewObject.h"

#include "TableClipboardBlocks.h"
#include "Tavrin.h"

#include "common/ByteIO.h"

#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tavrin {

namespace {

// Opens the clipboard for the view's window and closes it at the end of the
// scope exactly when it was opened.
class CloseClipboardIfOpen {
public:
    // OpenClipboard fails while another window holds the clipboard open, so callers test IsOpen()
    // before they touch any format.
    explicit CloseClipboardIfOpen(HWND owner) noexcept : m_open(OpenClipboard(owner) != FALSE) {}
    ~CloseClipboardIfOpen()
    {
        if (m_open)
            CloseClipboard();
    }
    // Not copyable, because a second guard would close the clipboard a second time.
    CloseClipboardIfOpen(const CloseClipboardIfOpen&) = delete;
    CloseClipboardIfOpen& operator=(const CloseClipboardIfOpen&) = delete;
    bool IsOpen() const noexcept { return m_open; }

private:
    bool m_open;
};

// A stream on a new movable block that the stream does not free: handed to
// the clipboard, or freed here when the format is abandoned.
class ClipboardBlockStream {
public:
    ClipboardBlockStream() noexcept
    {
        // The block starts at zero bytes, so the stream starts empty and grows the block as
        // records are written. FALSE in the next call leaves the block to this class when the
        // stream is released. If either call fails, Stream() stays null and callers give the
        // format up.
        m_block = GlobalAlloc(GMEM_MOVEABLE, 0);
        if (m_block && FAILED(CreateStreamOnHGlobal(m_block, FALSE, m_stream.GetAddressOf())))
            m_stream = nullptr;
    }
    ~ClipboardBlockStream()
    {
        // The stream goes first because it works on the block that is freed next.
        m_stream = nullptr;
        // Non-null only while this object still owns the block; HandTo clears the member once the
        // clipboard has taken it.
        if (m_block)
            GlobalFree(m_block);
    }
    ClipboardBlockStream(const ClipboardBlockStream&) = delete;
    ClipboardBlockStream& operator=(const ClipboardBlockStream&) = delete;

    IStream* Stream() const noexcept { return m_stream.Get(); }
    // True when the clipboard took the block.
    bool HandTo(UINT format) noexcept
    {
        if (!m_stream)
            return false;
        // Released before the hand-over, so nothing here can write to a block the clipboard owns.
        // From here on Stream() is null and a second HandTo returns false.
        m_stream = nullptr;
        if (!SetClipboardData(format, m_block))
            return false;
        // SetClipboardData succeeded, so the system owns the block now; without this the
        // destructor would free memory the clipboard still uses.
        m_block = nullptr;
        return true;
    }

private:
    // Owned here from the constructor until HandTo succeeds; null means there is nothing to free.
    HGLOBAL m_block = nullptr;
    kv::ComPtr<IStream> m_stream;
};

// A movable block holding these bytes, handed to the clipboard.
bool PutBytes(UINT format, const void* bytes, size_t size) noexcept
{
    // The block has to be movable, as SetClipboardData requires. It stays ours on every failing
    // path, which is why each of them frees it, and passes to the system only on success. The
    // caller counts the terminating zero of a text into size.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return false;
    void* at = GlobalLock(block);
    if (!at) {
        GlobalFree(block);
        return false;
    }
    std::memcpy(at, bytes, size);
    GlobalUnlock(block);
    if (!SetClipboardData(format, block)) {
        GlobalFree(block);
        return false;
    }
    return true;
}

// A stream reading the clipboard's block of a format (the block stays the
// clipboard's).
kv::ComPtr<IStream> ClipboardStream(UINT format) noexcept
{
    kv::ComPtr<IStream> stream;
    // The handle belongs to the clipboard, so the stream is made with FALSE and must not outlive
    // the open clipboard. PasteFromClipboard keeps its guard alive around every reader that calls
    // this.
    HGLOBAL block = GetClipboardData(format);
    if (!block || FAILED(CreateStreamOnHGlobal(block, FALSE, stream.GetAddressOf())))
        return nullptr;
    return stream;
}

// The clipboard's text of a format up to its first zero, or nothing.
template <class Char>
std::basic_string<Char> ClipboardText(UINT format)
{
    HGLOBAL block = GetClipboardData(format);
    const auto* chars = block ? static_cast<const Char*>(GlobalLock(block)) : nullptr;
    if (!chars)
        return {};
    // A block may be larger than its text or hold no zero at all, so the search is bounded by the
    // size in whole characters: a 10-byte block gives 5 char16_t. With no zero among them all 5
    // are taken.
    const size_t room = GlobalSize(block) / sizeof(Char);
    const std::basic_string<Char> text(chars, std::find(chars, chars + room, Char(0)));
    GlobalUnlock(block);
    return text;
}

// Control characters (line breaks, tabs) become blanks in a pasted text.
template <class Char>
void BlankControls(std::basic_string<Char>& text) noexcept
{
    // The cast matters where char is signed: the ANSI byte 0xE9 would be -23 there and count as a
    // control, while unsigned it is 233 and stays. The length does not change, so a CR LF becomes
    // two blanks.
    for (Char& c : text)
        if (static_cast<std::make_unsigned_t<Char>>(c) < 32)
            c = Char(' ');
}

// A null value or a failed get_String gives an empty text, so the caller still writes a line for
// that cell.
std::u16string ValueText(_IData* value)
{
    kv::Bstr text;
    if (!value || FAILED(value->get_String(&text)))
        return {};
    return std::u16string(text.View());
}

}  // namespace

// ---- copy ----------------------------------------------------------------------------

namespace {

// The selected lines without those whose parent line is selected too;
// false when the list cannot be made.
bool SelectedTopLines(const CTableFormViewObject& view, std::vector<SSelItem>& items) noexcept
{
    // Copying the list can allocate and throw, and the callers are noexcept, so a throw becomes
    // false here.
    try {
        items = view.Source().Selection().Items();
        view.ReduceToTopLines(items);
        return true;
    } catch (...) {
        return false;
    }
}

// One own format: the count, then a record per item written by
// writeRecord(index, stream); the block goes to the clipboard only when
// every record was written.
template <class WriteRecord>
bool PutBlock(UINT format, size_t count, WriteRecord writeRecord) noexcept
{
    // Until HandTo succeeds the block belongs to this local, so every early return frees the
    // half-written block and the clipboard never sees it.
    ClipboardBlockStream block;
    if (!block.Stream())
        return false;
    common::ByteWriter out(block.Stream());
    // The count comes first because both paste readers take it before anything else and refuse
    // zero or less.
    out.I32(int32_t(count));
    // The status is checked before each record, so a failed write of the count stops the loop
    // before the first record.
    for (size_t i = 0; i < count; ++i)
        if (FAILED(out.Status()) || !writeRecord(i, block.Stream()))
            return false;
    return SUCCEEDED(out.Status()) && block.HandTo(format);
}

// Puts the class in front of a record; on paste it is read first to decide whether and how the
// object is created from the data after it.
bool WriteGuid(IStream* stream, const GUID& id) noexcept
{
    common::ByteWriter out(stream);
    out.Guid(id);
    return SUCCEEDED(out.Status());
}

// Expects the clipboard to be open and emptied by the caller. True only when all four formats were
// put; after false, some of them may still be on the clipboard.
bool CopyCells(CTableFormViewObject& view, const std::vector<SSelItem>& items) noexcept
{
    const ClipboardFormats& formats = Formats();
    std::vector<kv::ComPtr<_IData>> values;
    try {
        for (const SSelItem& item : items) {
            kv::ComPtr<_IData> value;
            // A cell without a value still adds a null entry, which keeps values[i] matched to
            // items[i]. That null later makes the value format and both text formats drop out,
            // while the cell view format does not depend on it.
            view.GetCellData(item, value.GetAddressOf());
            values.push_back(std::move(value));
        }
    } catch (...) {
        return false;
    }
    // The values with their classes; the cell views; the texts, each
    // followed by CR LF. A format that fails is left out, the others go on.
    bool result = PutBlock(formats.dataCells, values.size(), [&](size_t i, IStream* stream) {
        kv::ComPtr<IData> data;
        GUID clsid{};
        return values[i] && SUCCEEDED(values[i]->QueryInterface(IData::iid, data.PutVoid())) &&
               SUCCEEDED(data->GetClassID(&clsid)) && WriteGuid(stream, clsid) && SUCCEEDED(data->Save(stream));
    });
    // PutBlock stands left of && so that it runs even if the format before it failed; the other
    // way round, one failure would skip the rest.
    result = PutBlock(formats.cellViews, items.size(), [&](size_t i, IStream* stream) {
        const SSelItem& item = items[i];
        const model::SCellView* cell = view.Model().FindCellViewByIDs(item.master, item.line, item.cell);
        return cell && SUCCEEDED(model::WriteCellViewRecord(*cell, stream));
    }) && result;
    try {
        // The texts are put only when every cell gave a value, so a gap is not passed off as an
        // empty cell.
        const bool complete = std::all_of(values.begin(), values.end(), [](const auto& v) { return v != nullptr; });
        std::u16string text;
        // Cells "12" and "7" give "12\r\n7\r\n", 7 characters. With the final zero that is 16
        // bytes as CF_UNICODETEXT and, one byte per character here, 8 bytes as CF_TEXT.
        for (const kv::ComPtr<_IData>& value : values)
            text += ValueText(value.Get()) + u"\r\n";
        const std::string ansi = kv::ToAnsi(text);
        result = (complete && PutBytes(CF_TEXT, ansi.c_str(), ansi.size() + 1)) && result;
        result = (complete && PutBytes(CF_UNICODETEXT, text.c_str(), (text.size() + 1) * 2)) && result;
    } catch (...) {
        result = false;
    }
    return result;
}

// Expects the clipboard to be open and emptied, like CopyCells, and likewise leaves out a format
// that fails but still tries the other.
bool CopyLines(const CTableFormViewObject& view, const std::vector<SSelItem>& items) noexcept
{
    const ClipboardFormats& formats = Formats();
    auto rowOf = [&](size_t i, const model::CMasterView** masterView) -> const model::CLineView* {
        *masterView = view.Model().FindMasterViewByID(items[i].master);
        // Null when either the master view or the line is not in the model; a non-null line
        // therefore implies a non-null *masterView, which the record writers rely on.
        return *masterView ? (*masterView)->FindLineViewByID(items[i].line) : nullptr;
    };
    // The lines with their classes, each as it writes itself; the line
    // views with their master view types.
    bool result = PutBlock(formats.dataLines, items.size(), [&](size_t i, IStream* stream) {
        const model::CMasterView* masterView = nullptr;
        const model::CLineView* lineView = rowOf(i, &masterView);
        kv::ComPtr<ILine> line;
        if (lineView)
            view.Source().GetLineObject(masterView, line.GetAddressOf(), lineView->lineId);
        GUID clsid{};
        // The class goes before the line's own data, the order in which PasteLineBlock reads it
        // back. One line without an object makes the whole format drop out.
        return line && SUCCEEDED(line->GetClassID(&clsid)) && WriteGuid(stream, clsid) &&
               SUCCEEDED(line->Save(stream, nullptr));
    });
    result = PutBlock(formats.lineViews, items.size(), [&](size_t i, IStream* stream) {
        const model::CMasterView* masterView = nullptr;
        const model::CLineView* lineView = rowOf(i, &masterView);
        // The test of lineView has to come first, as masterView may be null when it fails.
        return lineView && WriteGuid(stream, masterView->typeId) && SUCCEEDED(lineView->Save(stream, nullptr));
    }) && result;
    return result;
}

}  // namespace

// The selection kind decides the formats: cells go out as values, views and texts, lines as line
// objects and line views. A false result can mean that only some formats were put, and CutLines
// then deletes nothing.
bool CTableFormViewObject::CopyToClipboard() noexcept
{
    const CTableSelection& selection = m_source.Selection();
    switch (selection.Kind()) {
    case SK_NONE:
        return false;
    case SK_CELL:
    case SK_CELLS: {
        CloseClipboardIfOpen clipboard(Window());
        if (!clipboard.IsOpen())
            return false;
        // Emptying also makes this window the clipboard's owner, which SetClipboardData needs; it
        // has to follow a successful open and precede the first format.
        EmptyClipboard();
        return CopyCells(*this, selection.Items());
    }
    case SK_LINE:
    case SK_LINES: {
        std::vector<SSelItem> items;
        // The list is made before the clipboard is opened, so a failure or an empty list leaves
        // the present contents untouched.
        if (!SelectedTopLines(*this, items))
            return false;
        if (items.empty())
            return false;
        CloseClipboardIfOpen clipboard(Window());
        if (!clipboard.IsOpen())
            return false;
        EmptyClipboard();
        return CopyLines(*this, items);
    }
    default: {
        CloseClipboardIfOpen clipboard(Window());
        if (!clipboard.IsOpen())
            return false;
        EmptyClipboard();
        return true;
    }
    }
}

// ---- paste ----------------------------------------------------------------------------

bool CTableFormViewObject::PasteCells(const SSelItem& target) noexcept
{
    // The cell is looked up again by its IDs, and a read-only one is refused before the
    // clipboard's data is read.
    const model::SCellView* cell = Model().FindCellViewByIDs(target.master, target.line, target.cell);
    if (!cell || cell->GetReadOnly())
        return false;
    kv::ComPtr<IStream> stream = ClipboardStream(Formats().dataCells);
    CLSID clsid{};
    // The head is the 4-byte count and the 16-byte class, so the stream then stands at byte 20,
    // where Load below starts with the first value. The head also refuses a class outside the data
    // object category, which must happen before CoCreateInstance is given a class named by the
    // block.
    if (!stream || !ReadPastedCellsHead(stream.Get(), &clsid))
        return false;
    // Only the first cell of the block is used.
    kv::ComPtr<IData> pasted;
    kv::ComPtr<_IData> pastedValue;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IData::iid, pasted.PutVoid())) || !pasted ||
        FAILED(pasted->Load(stream.Get())) || FAILED(pasted->QueryInterface(_IData::iid, pastedValue.PutVoid())))
        return false;
    kv::ComPtr<_IData> current;
    GetCellData(target, current.GetAddressOf());
    kv::ComPtr<IData> currentData;
    GUID currentClass{};
    if (!current || FAILED(current->QueryInterface(IData::iid, currentData.PutVoid())) ||
        FAILED(currentData->GetClassID(&currentClass)))
        return false;
    // With equal classes the pasted object itself becomes the cell's value, so nothing is lost by
    // going through text.
    if (currentClass == clsid)
        return PutCellData(target, pastedValue.Get()), true;
    // With different classes only the text is carried over: it is set on the cell's current value,
    // which is then put back, so the cell keeps its own class.
    kv::Bstr text;
    pastedValue->get_String(&text);
    current->put_String(text);
    PutCellData(target, current.Get());
    return true;
}

// Inserts the block's lines before the target's line. The target may be a cell or a line, since
// only its master and line IDs are used.
bool CTableFormViewObject::PasteLines(const SSelItem& target) noexcept
{
    const model::CMasterView* masterView = Model().FindMasterViewByID(target.master);
    const model::CLineView* lineView = masterView ? masterView->FindLineViewByID(target.line) : nullptr;
    kv::ComPtr<ILine> lines;
    kv::ComPtr<ITypeManager2> types;
    // GetMasterObject is called only as a test here, with no object asked for; the data set is the
    // parent that receives the lines.
    if (!lineView || !m_source.GetMasterObject(masterView, nullptr) || !m_source.GetDataSet(masterView, lines.GetAddressOf()) ||
        FAILED(GetTypeManagers(types.GetAddressOf(), nullptr)) || !types)
        return false;
    kv::ComPtr<IStream> stream = ClipboardStream(Formats().dataLines);
    if (!stream)
        return false;
    try {
        // The line's ID is the position of every insertion, so lines A and B pasted at X end up as
        // A, B, X. Classes that are not among the document's line types are refused. False can
        // come after earlier lines of the block were inserted.
        return PasteLineBlock(stream.Get(), lines.Get(), DocumentLineClasses(types.Get()), lineView->lineId);
    } catch (...) {
        return false;
    }
}

// The whole clipboard text goes into the one target cell; line breaks and tabs are blanked, not
// used to spread it over several cells.
bool CTableFormViewObject::PasteText(const SSelItem& target, bool unicode) noexcept
{
    const model::SCellView* cell = Model().FindCellViewByIDs(target.master, target.line, target.cell);
    if (!cell || cell->GetReadOnly())
        return false;
    std::u16string text;
    try {
        if (unicode) {
            // Converting and copying text can throw, so it is done inside the try, before the
            // cell's value is fetched.
            text = ClipboardText<char16_t>(CF_UNICODETEXT);
            BlankControls(text);
        } else {
            std::string ansi = ClipboardText<char>(CF_TEXT);
            BlankControls(ansi);
            text = kv::FromAnsi(ansi);
        }
    } catch (...) {
        return false;
    }
    kv::ComPtr<_IData> value;
    if (!GetCellData(target, value.GetAddressOf()))
        return false;
    kv::Bstr newText(text);
    // The text is set on the cell's existing value, so its class stays, as in PasteCells when the
    // classes differ.
    value->put_String(newText);
    PutCellData(target, value.Get());
    return true;
}

bool CTableFormViewObject::PasteFromClipboard() noexcept
{
    // Checked first, so a read-only view does not even open the clipboard.
    if (Model().GetReadOnly())
        return false;
    CloseClipboardIfOpen clipboard(Window());
    if (!clipboard.IsOpen())
        return false;
    const CTableSelection& selection = m_source.Selection();
    const ClipboardFormats& formats = Formats();
    // A selected line takes lines before it, as a cell of it would.
    if (selection.Kind() == SK_LINE)
        return IsClipboardFormatAvailable(formats.dataLines) && PasteLines(selection.Items().front());
    if (selection.Kind() != SK_CELL)
        return false;
    // A copy, not a reference, so the target stays the same if the paste changes the selection.
    const SSelItem target = selection.Current();
    if (!Model().FindCellViewByIDs(target.master, target.line, target.cell))
        return false;
    // The first available format decides, and its result is final: if PasteCells fails, the texts
    // are not tried. Cell values come first because they carry their class, and Unicode comes
    // before ANSI because the ANSI code page may not hold every character.
    if (IsClipboardFormatAvailable(formats.dataCells))
        return PasteCells(target);
    if (IsClipboardFormatAvailable(formats.dataLines))
        return PasteLines(target);
    if (IsClipboardFormatAvailable(CF_UNICODETEXT))
        return PasteText(target, true);
    if (IsClipboardFormatAvailable(CF_TEXT))
        return PasteText(target, false);
    return false;
}

// ---- cut, the editor's commands and the enabled states -----------------------------------

bool CTableFormViewObject::CutLines() noexcept
{
    if (Model().GetReadOnly() || m_source.Selection().Kind() == SK_NONE)
        return false;
    // Copying comes before any deletion, and the lines stay if even one format could not be put.
    if (!CopyToClipboard())
        return false;
    const CTableSelection& selection = m_source.Selection();
    // Only lines are deleted; for a cell selection the copy has been made by now, and the result
    // is false.
    if (selection.Kind() != SK_LINE && selection.Kind() != SK_LINES)
        return false;
    std::vector<SSelItem> items;
    // The same reduction as in the copy, into a separate list, so the loop does not walk the
    // selection while lines are being deleted.
    if (!SelectedTopLines(*this, items))
        return false;
    bool deleted = true;
    for (const SSelItem& item : items)
        deleted = DeleteLine(item.master, item.line) && deleted;
    return deleted;
}

// With the in-place editor open the three commands act on its text (the
// text kind only; the date and choice editors have no clipboard).
void CTableFormViewObject::EditCut() noexcept
{
    if (m_editing) {
        m_editor.Cut();
        return;
    }
    CutLines();
}

void CTableFormViewObject::EditCopy() noexcept
{
    if (m_editing) {
        m_editor.Copy();
        return;
    }
    CopyToClipboard();
}

void CTableFormViewObject::EditPaste() noexcept
{
    if (m_editing) {
        m_editor.Paste();
        return;
    }
    PasteFromClipboard();
}

bool CTableFormViewObject::CanCut() const noexcept
{
    // Mirrors CutLines, which deletes only for these two kinds.
    const int kind = m_source.Selection().Kind();
    return !Model().GetReadOnly() && (kind == SK_LINE || kind == SK_LINES);
}

bool CTableFormViewObject::CanCopy() const noexcept
{
    const CTableSelection& selection = m_source.Selection();
    if (selection.Kind() == SK_NONE)
        return false;
    // Any selection other than a single cell can be copied without looking at the model; a single
    // cell must exist and not be read-only.
    if (selection.Kind() != SK_CELL)
        return true;
    const SSelItem& current = selection.Current();
    const model::SCellView* cell = Model().FindCellViewByIDs(current.master, current.line, current.cell);
    return cell && !cell->GetReadOnly();
}

bool CTableFormViewObject::CanPaste() const noexcept
{
    if (Model().GetReadOnly())
        return false;
    const CTableSelection& selection = m_source.Selection();
    const ClipboardFormats& formats = Formats();
    // The same test PasteFromClipboard makes for a selected line, but without opening the
    // clipboard, which IsClipboardFormatAvailable does not need.
    if (selection.Kind() == SK_LINE)
        return IsClipboardFormatAvailable(formats.dataLines) != FALSE;
    if (selection.Kind() != SK_CELL)
        return false;
    const SSelItem& current = selection.Current();
    const model::SCellView* cell = Model().FindCellViewByIDs(current.master, current.line, current.cell);
    if (!cell)
        return false;
    // Lines are inserted beside the cell's line and leave the cell itself alone, so its read-only
    // state matters only for the values and texts below.
    if (IsClipboardFormatAvailable(formats.dataLines))
        return true;
    return (IsClipboardFormatAvailable(formats.dataCells) || IsClipboardFormatAvailable(CF_TEXT)) &&
           !cell->GetReadOnly();
}

}  // namespace tavrin
