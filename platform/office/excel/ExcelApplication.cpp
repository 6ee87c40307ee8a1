/*
 * Answers late-bound spreadsheet automation through one COM class, CExcelObject, whose Kind
 * decides which members it knows. A client's call goes through GetIDsOfNames, which turns a name
 * into an id for that kind, then through Invoke, which checks the id and lets Run hand it to the
 * method for the kind. A member that yields another object makes a new CExcelObject, copies the
 * context with Bind and narrows it, so objects of one application share their state, workbooks and
 * sheets. Failures inside a call are thrown as CallError and turned into an HRESULT in Invoke.
 * Applications made visible also go on a process-wide list, from which the IKeptWorkbooks methods
 * count, save and forget workbooks even after the client has released its objects.
 */
#include "ExcelApplication.h"

#include "Workbook.h"
#include "XlsxFile.h"
#include "XlsxReader.h"

#include <kvoffice/AutomationCall.h>

#include <kvcom/errorinfo.h>
#include <kvcom/object.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvcom/variant.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

namespace excel {

namespace {

// Ranges taller than this take their cell formats on the cells that exist
// only (a whole column would otherwise make a million cells).
constexpr int64_t kMaxStyledCells = 1 << 20;

// Shared by the application object and all objects reached from it. New workbooks go to the end of
// books, so back() is the one opened last. active is null or one of books; Close and Quit must
// keep it so.
struct AppState {
    std::vector<std::shared_ptr<Workbook>> books;
    std::shared_ptr<Workbook> active;
    bool visible = false;
    bool interactive = true;
    bool screenUpdating = true;
    int bookCounter = 0;
};

// Applications made visible, kept until the process ends. Process-wide state
// of this library, in this one function-local object.
struct KeptApplications {
    // Guards the list, and is taken by Keep, Unkeep and the IKeptWorkbooks methods before they
    // read or change it.
    std::mutex lock;
    std::vector<std::shared_ptr<AppState>> applications;
};
KeptApplications& Kept()
{
    static KeptApplications kept;
    return kept;
}

// Compares by pointer, so an application made visible twice is listed once and its workbooks are
// not counted or saved twice.
void Keep(const std::shared_ptr<AppState>& state)
{
    KeptApplications& kept = Kept();
    std::lock_guard guard(kept.lock);
    if (std::find(kept.applications.begin(), kept.applications.end(), state) == kept.applications.end())
        kept.applications.push_back(state);
}

// Drops only the list's reference, and does nothing if the state is not listed. The state lives on
// while some object still holds it.
void Unkeep(const std::shared_ptr<AppState>& state)
{
    KeptApplications& kept = Kept();
    std::lock_guard guard(kept.lock);
    std::erase(kept.applications, state);
}

// Selects both the name table in NamesOf and the branch in Run, so a new kind needs an entry in
// each.
enum class Kind { Application, Workbooks, Workbook, Sheets, Worksheet, Range, Borders, Border, PageSetup };

// One id serves the same name on several kinds: kItem is used by Workbooks, Sheets and Borders.
// The numbers run on from kVisible = 1, so inserting a member renumbers those after it. 0 is the
// id COM reserves for an object's default member.
enum Member : DISPID {
    kDefault = 0,
    kVisible = 1, kInteractive, kScreenUpdating, kWorkbooks, kActiveWorkbook, kQuit,
    kAdd, kOpen, kCount, kItem,
    kSheets, kWorksheets, kSaved, kClose, kSaveAs,
    kName, kRange, kPageSetup, kProtect, kDelete,
    kFormulaR1C1, kNumberFormat, kHorizontalAlignment, kVerticalAlignment, kWrapText, kMerge, kColumnWidth,
    kEntireColumn, kEntireRow, kHidden, kLocked, kBorders,
    kWeight, kLineStyle, kColorIndex,
    kLeftHeader, kCenterHeader, kRightHeader, kLeftFooter, kCenterFooter, kRightFooter,
};

struct Name {
    const char16_t* text;
    Member id;
};

// GetIDsOfNames and Invoke both go by these tables: a member left out here is refused even if the
// Run method for the kind has a case for it. The arrays are static because the returned span only
// points at them.
std::span<const Name> NamesOf(Kind kind)
{
    switch (kind) {
    case Kind::Application:
        static const Name k1[] = {{u"Visible", kVisible}, {u"Interactive", kInteractive},
                                  {u"ScreenUpdating", kScreenUpdating}, {u"Workbooks", kWorkbooks},
                                  {u"ActiveWorkbook", kActiveWorkbook}, {u"Quit", kQuit}};
        return k1;
    case Kind::Workbooks:
        static const Name k2[] = {{u"Add", kAdd}, {u"Open", kOpen}, {u"Count", kCount}, {u"Item", kItem}};
        return k2;
    case Kind::Workbook:
        static const Name k3[] = {{u"Sheets", kSheets}, {u"Worksheets", kWorksheets}, {u"Saved", kSaved},
                                  {u"Close", kClose}, {u"SaveAs", kSaveAs}};
        return k3;
    case Kind::Sheets:
        static const Name k4[] = {{u"Count", kCount}, {u"Item", kItem}, {u"Add", kAdd}};
        return k4;
    case Kind::Worksheet:
        static const Name k5[] = {{u"Name", kName}, {u"Range", kRange}, {u"PageSetup", kPageSetup},
                                  {u"Protect", kProtect}, {u"Delete", kDelete}};
        return k5;
    case Kind::Range:
        static const Name k6[] = {{u"FormulaR1C1", kFormulaR1C1}, {u"NumberFormat", kNumberFormat},
                                  {u"HorizontalAlignment", kHorizontalAlignment},
                                  {u"VerticalAlignment", kVerticalAlignment}, {u"WrapText", kWrapText},
                                  {u"Merge", kMerge}, {u"ColumnWidth", kColumnWidth},
                                  {u"EntireColumn", kEntireColumn}, {u"EntireRow", kEntireRow}, {u"Hidden", kHidden},
                                  {u"Locked", kLocked}, {u"Borders", kBorders}};
        return k6;
    case Kind::Borders:
        static const Name k7[] = {{u"Item", kItem}};
        return k7;
    case Kind::Border:
        static const Name k8[] = {{u"Weight", kWeight}, {u"LineStyle", kLineStyle}, {u"ColorIndex", kColorIndex}};
        return k8;
    case Kind::PageSetup:
        static const Name k9[] = {{u"LeftHeader", kLeftHeader},     {u"CenterHeader", kCenterHeader},
                                  {u"RightHeader", kRightHeader},   {u"LeftFooter", kLeftFooter},
                                  {u"CenterFooter", kCenterFooter}, {u"RightFooter", kRightFooter}};
        return k9;
    }
    return {};
}

using kvoffice::SameMemberName;

using kvoffice::CallError;

// May be called only beneath Invoke's try block: the COM methods are noexcept, so a CallError
// escaping one of them would end the process.
[[noreturn]] void Fail(HRESULT hr, std::u16string what) { throw CallError{hr, std::move(what)}; }

// One class plays every part of the object model. m_kind says which part, and the other fields say
// which workbook, sheet, range or border it stands for.
class CExcelObject : public kv::ComImpl<CExcelObject, IDispatch, IKeptWorkbooks>, private kvoffice::AutomationCall {
public:
    // An object starts out as an application of its own. For one made by ReturnObject, Bind then
    // replaces this state with the parent's.
    HRESULT FinalConstruct() noexcept
    {
        m_state = std::make_shared<AppState>();
        return S_OK;
    }

    // Copies the whole context and not just what the kind needs: a Border still has to know its
    // range and sheet, and its workbook so that Touch can mark it unsaved. The shared pointers
    // keep a sheet or workbook alive for its objects even after it is deleted or closed.
    void Bind(const CExcelObject& from, Kind kind)
    {
        m_state = from.m_state;
        m_book = from.m_book;
        m_sheet = from.m_sheet;
        m_range = from.m_range;
        m_border = from.m_border;
        m_kind = kind;
    }

    // ---- IDispatch
    HRESULT GetTypeInfoCount(UINT* count) noexcept override
    {
        // Zero means there is no type information, so clients have to find members by name.
        if (count)
            *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) noexcept override
    {
        if (!names || !ids || count == 0)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            // In IDispatch the names after the first are those of arguments. Named arguments are
            // not supported, so each gets DISPID_UNKNOWN and the call as a whole returns
            // DISP_E_UNKNOWNNAME, even when the member itself was found.
            if (i > 0 || !names[i]) {
                hr = DISP_E_UNKNOWNNAME;
                continue;
            }
            for (const Name& n : NamesOf(m_kind))
                if (SameMemberName(names[i], n.text))
                    ids[i] = n.id;
            if (ids[i] == DISPID_UNKNOWN) {
                hr = kv::SetError(DISP_E_UNKNOWNNAME, IDispatch::iid,
                                  u"Unknown member " + std::u16string(names[i]), u"Excel.Application");
            }
        }
        return hr;
    }
    // Runs one member. The EXCEPINFO argument is not filled in; error texts go out through
    // kv::SetError instead.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                   UINT*) noexcept override
    {
        // Borders is the only kind with a default member: Borders(12) arrives with id 0 and is run
        // as Borders.Item(12). For the other kinds id 0 is in no table and is refused.
        bool known = id == kDefault && m_kind == Kind::Borders;
        for (const Name& n : NamesOf(m_kind))
            known = known || n.id == id;
        if (!known)
            return kv::SetError(DISP_E_MEMBERNOTFOUND, IDispatch::iid, u"No such member", u"Excel.Application");
        try {
            // Has to come before Run, whose methods read the arguments and write the result of
            // this call.
            Begin(params, result);
            // Assigning by value and by reference are treated alike. Calls without either flag,
            // methods and reads, run with put false.
            const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
            Run(Member(id == kDefault ? kItem : id), put);
            kv::ClearError();
            return S_OK;
        } catch (const CallError& e) {
            return kv::SetError(e.hr, IDispatch::iid, e.what, u"Excel.Application");
        } catch (const std::bad_alloc&) {
            return kv::SetError(E_OUTOFMEMORY, IDispatch::iid, u"Out of memory", u"Excel.Application");
        } catch (...) {
            return kv::SetError(E_FAIL, IDispatch::iid, u"Failed", u"Excel.Application");
        }
    }

    // ---- IKeptWorkbooks
    HRESULT CountKeptWorkbooks(int* count) noexcept override
    {
        if (!count)
            return E_POINTER;
        // Kept applications without workbooks add nothing to the count.
        KeptApplications& kept = Kept();
        std::lock_guard guard(kept.lock);
        *count = 0;
        for (const auto& app : kept.applications)
            *count += int(app->books.size());
        return S_OK;
    }
    // Numbers the files across all kept applications: with two workbooks in the first and one in
    // the second, the folder gets Книга1.xlsx to Книга3.xlsx. The first failure ends the run, with
    // the files written so far left in place and *count telling how many they are.
    HRESULT SaveKeptWorkbooks(BSTR folder, int* count) noexcept override
    {
        if (!folder || !count)
            return E_POINTER;
        *count = 0;
        try {
            KeptApplications& kept = Kept();
            // Held until the last file is written, so no application can join or leave the list
            // during the walk.
            std::lock_guard guard(kept.lock);
            const std::filesystem::path dir(kv::ToUtf8(folder));
            for (const auto& app : kept.applications)
                for (const auto& book : app->books) {
                    const std::string name = "Книга" + std::to_string(*count + 1) + ".xlsx";
                    // SaveXlsx returns the reason for a failure as text; an empty text means the
                    // file was written.
                    if (!SaveXlsx(*book, (dir / name).string()).empty())
                        return E_FAIL;
                    ++*count;
                }
            return S_OK;
        } catch (...) {
            return E_FAIL;
        }
    }
    // Looks from the application kept last back to the first, passes over those without workbooks,
    // and saves the last workbook of the first one that has any. With no workbook at all it
    // returns S_FALSE, which SUCCEEDED accepts too, so a caller that needs the file must compare
    // with S_OK.
    HRESULT SaveLastKeptWorkbook(BSTR path) noexcept override
    {
        if (!path)
            return E_POINTER;
        try {
            KeptApplications& kept = Kept();
            std::lock_guard guard(kept.lock);
            for (auto app = kept.applications.rbegin(); app != kept.applications.rend(); ++app)
                if (!(*app)->books.empty())
                    return SaveXlsx(*(*app)->books.back(), kv::ToUtf8(path)).empty() ? S_OK : E_FAIL;
            return S_FALSE;
        } catch (...) {
            return E_FAIL;
        }
    }
    // States that clients still hold go on working but are no longer counted or saved here.
    // Setting Visible to true again puts such an application back on the list.
    HRESULT ForgetKeptWorkbooks() noexcept override
    {
        KeptApplications& kept = Kept();
        std::lock_guard guard(kept.lock);
        kept.applications.clear();
        return S_OK;
    }

protected:
    ~CExcelObject() override = default;

private:
    // The value a put assigns: its only argument.
    UINT PutArg() const { return ArgCount() ? ArgCount() - 1 : 0; }

    // Makes the object a member returns: the new one first takes this object's context, then setUp
    // changes what differs. When the client wants no result nothing is made and setUp does not
    // run, so work that must happen in any case, such as adding the sheet, belongs before this
    // call.
    void ReturnObject(Kind kind, const std::function<void(CExcelObject&)>& setUp = {})
    {
        if (!m_result)
            return;
        CExcelObject* object = nullptr;
        if (FAILED(kv::CreateObject(&object)) || !object)
            Fail(E_OUTOFMEMORY, u"Out of memory");
        object->Bind(*this, kind);
        if (setUp)
            setUp(*object);
        m_result->vt = VT_DISPATCH;
        m_result->pdispVal = object;
    }

    // Fails instead of returning null, so the Run methods can use the reference unchecked.
    // TheSheet does the same for the sheet.
    Workbook& Book() const
    {
        if (!m_book)
            Fail(E_FAIL, u"No workbook");
        return *m_book;
    }
    Sheet& TheSheet() const
    {
        if (!m_sheet)
            Fail(E_FAIL, u"No sheet");
        return *m_sheet;
    }
    // Has to follow each change to the workbook's content, or Saved would go on reporting true.
    void Touch() const
    {
        if (m_book)
            m_book->saved = false;
    }

    // Applies a change to every cell of the range (those that exist, for
    // ranges too large to fill).
    void EachCell(const std::function<void(Cell&)>& change)
    {
        // Picks one of three ways by the shape and size of the range. The count is taken in 64
        // bits, because rows times columns of a very large range may not fit in an int.
        Sheet& sheet = TheSheet();
        const int64_t count = int64_t(m_range.Rows()) * int64_t(m_range.Columns());
        if (m_range.left == 0 && m_range.right == kMaxColumns - 1 && m_range.Rows() <= kMaxStyledCells) {
            // Whole rows keep their format as a row format, which the
            // cells made in them later start from.
            for (int r = m_range.top; r <= m_range.bottom; ++r) {
                // A scratch cell lets a change written for cells edit a row's format. Only its
                // style is stored back, so a change to the value reaches just the cells that
                // already exist in the row.
                Cell row;
                row.style = sheet.rowStyles[r];
                change(row);
                sheet.rowStyles[r] = row.style;
            }
            // Existing cells carry a style of their own, so changing the row format alone would
            // not reach them.
            for (auto& [at, cell] : sheet.cells)
                if (at.first >= m_range.top && at.first <= m_range.bottom)
                    change(cell);
        } else if (count <= kMaxStyledCells) {
            // At makes the cells that are missing, so a range of 3 rows and 2 columns ends up with
            // 6 real cells.
            for (int r = m_range.top; r <= m_range.bottom; ++r)
                for (int c = m_range.left; c <= m_range.right; ++c)
                    change(sheet.At(r, c));
        } else {
            // Keys are (row, column). The limit is 1,048,576 cells, so two columns of 600,000
            // rows, 1,200,000 cells, come here and no cell is made for them.
            for (auto& [at, cell] : sheet.cells)
                if (at.first >= m_range.top && at.first <= m_range.bottom && at.second >= m_range.left &&
                    at.second <= m_range.right)
                    change(cell);
        }
        Touch();
    }
    // Reads of a range's properties answer for its top left cell alone. The result is null when
    // that cell was never made, and the callers then give the default.
    const Cell* FirstCell() const { return TheSheet().Find(m_range.top, m_range.left); }

    // Takes the lowest free number: beside Sheet1 and Sheet3 the new one is Sheet2. The sheet is
    // not added to the book, so the caller must insert it before asking for another or the same
    // name comes back.
    std::shared_ptr<Sheet> NewSheet(Workbook& book) const
    {
        for (int n = 1;; ++n) {
            const std::string name = "Sheet" + std::to_string(n);
            if (std::none_of(book.sheets.begin(), book.sheets.end(),
                             [&](const auto& s) { return s->name == name; }))
                return std::make_shared<Sheet>(name);
        }
    }

    void Run(Member id, bool put);
    void RunApplication(Member id, bool put);
    void RunWorkbooks(Member id);
    void RunWorkbook(Member id, bool put);
    void RunSheets(Member id);
    void RunWorksheet(Member id, bool put);
    void RunRange(Member id, bool put);
    void RunBorder(Member id, bool put);
    void RunPageSetup(Member id, bool put);

    std::shared_ptr<AppState> m_state;
    // Null on the Application and Workbooks objects; set from the Workbook object downward.
    std::shared_ptr<Workbook> m_book;
    // Null until a Worksheet is reached. It may be a sheet already deleted from the workbook.
    std::shared_ptr<Sheet> m_sheet;
    // Zero-based with both ends included: B2:C4 has top 1, left 1, bottom 3 and right 2. It has a
    // meaning only for Range, Borders and Border objects.
    CellRange m_range;
    int m_border = 0;  // an XlBorderIndex
    Kind m_kind = Kind::Application;
    friend CExcelObject* AsExcelObject(const VARIANT* v);
};

// Gives null for a missing argument, for a value that is not an object, and for an object of some
// other class, which the dynamic_cast tells apart. No reference is added, so the pointer is good
// only while the argument is.
CExcelObject* AsExcelObject(const VARIANT* v)
{
    if (!v || (v->vt != VT_DISPATCH && v->vt != VT_UNKNOWN) || !v->punkVal)
        return nullptr;
    return dynamic_cast<CExcelObject*>(static_cast<IDispatch*>(v->pdispVal));
}

void CExcelObject::Run(Member id, bool put)
{
    switch (m_kind) {
    case Kind::Application: return RunApplication(id, put);
    case Kind::Workbooks: return RunWorkbooks(id);
    case Kind::Workbook: return RunWorkbook(id, put);
    case Kind::Sheets: return RunSheets(id);
    case Kind::Worksheet: return RunWorksheet(id, put);
    case Kind::Range: return RunRange(id, put);
    case Kind::Borders:
        return ReturnObject(Kind::Border, [&](CExcelObject& border) {
            // Borders has no member but Item, so the id is not looked at. Index 12 lands in the
            // default case of edgeOf in RunBorder; letting higher ones through would need cases
            // there, or they would be drawn as 12.
            border.m_border = Int(0);
            if (border.m_border < XL_EDGE_LEFT || border.m_border > 12)
                Fail(DISP_E_BADINDEX, u"No such border");
        });
    case Kind::Border: return RunBorder(id, put);
    case Kind::PageSetup: return RunPageSetup(id, put);
    }
}

void CExcelObject::RunApplication(Member id, bool put)
{
    AppState& app = *m_state;
    switch (id) {
    case kVisible:
        if (!put)
            return Return(app.visible);
        // Setting it to true keeps the application beyond the client's last release. Setting it to
        // false does not take it off the list; Quit does.
        app.visible = Bool(PutArg());
        if (app.visible)
            Keep(m_state);
        return;
    case kInteractive:
        if (!put)
            return Return(app.interactive);
        app.interactive = Bool(PutArg());
        return;
    case kScreenUpdating:
        if (!put)
            return Return(app.screenUpdating);
        app.screenUpdating = Bool(PutArg());
        return;
    case kWorkbooks:
        return ReturnObject(Kind::Workbooks);
    case kActiveWorkbook:
        // The case before the first Add or Open, after Quit, and after the last workbook is
        // closed.
        if (!app.active)
            Fail(E_FAIL, u"No active workbook");
        return ReturnObject(Kind::Workbook, [&](CExcelObject& o) { o.m_book = app.active; });
    case kQuit:
        // Workbook objects the client still holds keep their workbook alive through m_book, but it
        // no longer belongs to the application.
        app.books.clear();
        app.active = nullptr;
        app.visible = false;
        Unkeep(m_state);
        return;
    default:
        Fail(DISP_E_MEMBERNOTFOUND, u"No such member");
    }
}

void CExcelObject::RunWorkbooks(Member id)
{
    AppState& app = *m_state;
    switch (id) {
    case kAdd: {
        auto book = std::make_shared<Workbook>();
        // Each sheet is added before the next is named, which gives Sheet1, Sheet2 and Sheet3.
        for (int i = 0; i < 3; ++i)
            book->sheets.push_back(NewSheet(*book));
        book->saved = false;
        app.books.push_back(book);
        app.active = book;
        return ReturnObject(Kind::Workbook, [&](CExcelObject& o) { o.m_book = book; });
    }
    case kOpen: {
        const std::string path = Utf8(0);
        // Loaded into a separate workbook first, so a file that cannot be read leaves the list and
        // the active workbook as they were.
        auto book = std::make_shared<Workbook>();
        if (const std::string why = LoadXlsx(path, *book); !why.empty())
            Fail(E_FAIL, u"Cannot open " + kv::FromUtf8(path) + u": " + kv::FromUtf8(why));
        book->saved = true;
        app.books.push_back(book);
        app.active = book;
        return ReturnObject(Kind::Workbook, [&](CExcelObject& o) { o.m_book = book; });
    }
    case kCount:
        return Return(int(app.books.size()));
    case kItem: {
        // Clients count from 1: Item(1) is books[0], and 0 is refused.
        const int index = Int(0);
        if (index < 1 || index > int(app.books.size()))
            Fail(DISP_E_BADINDEX, u"No such workbook");
        return ReturnObject(Kind::Workbook, [&](CExcelObject& o) { o.m_book = app.books[size_t(index - 1)]; });
    }
    default:
        Fail(DISP_E_MEMBERNOTFOUND, u"No such member");
    }
}

void CExcelObject::RunWorkbook(Member id, bool put)
{
    Workbook& book = Book();
    switch (id) {
    case kSheets:
    case kWorksheets:
        return ReturnObject(Kind::Sheets);
    case kSaved:
        if (!put)
            return Return(book.saved);
        book.saved = Bool(PutArg());
        return;
    case kClose: {
        // The first argument asks for saving. Without it, or when the workbook has no path yet,
        // the workbook is closed without being written.
        if (Arg(0) && Bool(0) && !book.path.empty())
            SaveXlsx(book, book.path);
        // The reference book stays valid, since this object's m_book still owns the workbook.
        // Erasing comes first so that the next active one is picked from those left: with A, B and
        // C open, closing the active C activates B, while closing A leaves C active.
        std::erase(m_state->books, m_book);
        if (m_state->active == m_book)
            m_state->active = m_state->books.empty() ? nullptr : m_state->books.back();
        return;
    }
    case kSaveAs: {
        const std::string path = Utf8(0);
        // The format is optional. Both accepted codes produce the same .xlsx file, and any other
        // is refused before anything is written.
        if (const VARIANT* format = Arg(1)) {
            const int code = Int(1);
            if (code != XL_WORKBOOK_NORMAL && code != XL_OPEN_XML_WORKBOOK)
                Fail(E_INVALIDARG, u"Only workbooks (.xlsx) are written");
            (void)format;
        }
        if (const std::string failure = SaveXlsx(book, path); !failure.empty())
            Fail(E_FAIL, u"Cannot save the workbook: " + kv::FromUtf8(failure));
        // Set only once the file is written, so a failed SaveAs keeps the old path and the old
        // saved state.
        book.path = path;
        book.saved = true;
        return;
    }
    default:
        Fail(DISP_E_MEMBERNOTFOUND, u"No such member");
    }
}

void CExcelObject::RunSheets(Member id)
{
    Workbook& book = Book();
    switch (id) {
    case kCount:
        return Return(int(book.sheets.size()));
    case kItem: {
        const VARIANT* which = Arg(0);
        std::shared_ptr<Sheet> found;
        // A string is always taken as a name and must match exactly, so "2" looks for a sheet
        // called 2. Other values are positions counted from 1.
        if (which && which->vt == VT_BSTR) {
            const std::string name = Utf8(0);
            for (const auto& sheet : book.sheets)
                if (sheet->name == name)
                    found = sheet;
        } else {
            const int index = Int(0);
            if (index >= 1 && index <= int(book.sheets.size()))
                found = book.sheets[size_t(index - 1)];
        }
        if (!found)
            Fail(DISP_E_BADINDEX, u"No such sheet");
        return ReturnObject(Kind::Worksheet, [&](CExcelObject& o) { o.m_sheet = found; });
    }
    case kAdd: {
        auto sheet = NewSheet(book);
        size_t at = 0;  // before the first sheet unless told otherwise
        CExcelObject* before = AsExcelObject(Arg(0));
        CExcelObject* after = AsExcelObject(Arg(1));
        // Finds a sheet by identity, not by name. An object that stands for no sheet, such as a
        // Workbook, has a null m_sheet and fails here, before the workbook has been changed.
        auto indexOf = [&](CExcelObject* o) {
            const auto it = std::find(book.sheets.begin(), book.sheets.end(), o ? o->m_sheet : nullptr);
            if (it == book.sheets.end())
                Fail(E_INVALIDARG, u"The sheet is not in this workbook");
            return size_t(it - book.sheets.begin());
        };
        // after wins when both are given. With sheets A, B and C, after B gives position 2,
        // between B and C; before B gives 1.
        if (after)
            at = indexOf(after) + 1;
        else if (before)
            at = indexOf(before);
        book.sheets.insert(book.sheets.begin() + std::ptrdiff_t(at), sheet);
        Touch();
        return ReturnObject(Kind::Worksheet, [&](CExcelObject& o) { o.m_sheet = sheet; });
    }
    default:
        Fail(DISP_E_MEMBERNOTFOUND, u"No such member");
    }
}

void CExcelObject::RunWorksheet(Member id, bool put)
{
    Sheet& sheet = TheSheet();
    switch (id) {
    case kName: {
        if (!put)
            return Return(sheet.name);
        const std::string name = Utf8(PutArg());
        const std::u16string wide = kv::FromUtf8(name);
        // The limit of 31 counts UTF-16 units, not UTF-8 bytes: 31 Cyrillic letters pass although
        // they take 62 bytes.
        if (wide.empty() || wide.size() > 31 || wide.find_first_of(u"[]:*?/\\") != std::u16string::npos)
            Fail(E_INVALIDARG, u"Not a sheet name: " + wide);
        if (m_book)
            for (const auto& other : m_book->sheets)
                if (other.get() != &sheet && SameMemberName(kv::FromUtf8(other->name), wide))
                    Fail(E_INVALIDARG, u"The name is taken: " + wide);
        sheet.name = name;
        Touch();
        return;
    }
    case kRange: {
        const std::string address = Utf8(0);
        std::optional<CellRange> range = ParseAddress(address);
        // Two addresses span the smallest rectangle that holds both, in whatever order they come:
        // C5 and A2 give top 1, left 0, bottom 4, right 2, which is A2:C5. A bad second address
        // clears the range so that the check below reports it.
        if (range && Arg(1)) {
            const std::optional<CellRange> second = ParseAddress(Utf8(1));
            if (!second)
                range.reset();
            else
                range = CellRange{std::min(range->top, second->top), std::min(range->left, second->left),
                                  std::max(range->bottom, second->bottom), std::max(range->right, second->right)};
        }
        if (!range)
            Fail(E_INVALIDARG, u"Not a range on the sheet: " + kv::FromUtf8(address));
        return ReturnObject(Kind::Range, [&](CExcelObject& o) { o.m_range = *range; });
    }
    case kPageSetup:
        return ReturnObject(Kind::PageSetup);
    case kProtect:
        sheet.isProtected = true;
        sheet.password = Arg(0) ? Utf8(0) : std::string();
        Touch();
        return;
    case kDelete: {
        Workbook& book = Book();
        if (book.sheets.size() <= 1)
            Fail(E_FAIL, u"A workbook keeps at least one sheet");
        // m_sheet still owns the sheet, so this object and the ranges taken from it stay usable,
        // though their changes no longer reach the workbook.
        std::erase(book.sheets, m_sheet);
        Touch();
        return;
    }
    default:
        Fail(DISP_E_MEMBERNOTFOUND, u"No such member");
    }
}

void CExcelObject::RunRange(Member id, bool put)
{
    Sheet& sheet = TheSheet();
    switch (id) {
    case kFormulaR1C1: {
        if (!put)
            return Return(sheet.Typed(m_range.top, m_range.left));
        const VARIANT* value = Arg(PutArg());
        if (value && value->vt == VT_BSTR) {
            const std::string text = Utf8(PutArg());
            // Changes no cell, but its call to Touch marks the workbook unsaved, which the loop
            // below does not do itself.
            EachCell([&](Cell&) {});
            for (int r = m_range.top; r <= m_range.bottom && int64_t(m_range.Rows()) * m_range.Columns() <= kMaxStyledCells; ++r)
                for (int c = m_range.left; c <= m_range.right; ++c)
                    sheet.Enter(r, c, text);
        } else {
            // A missing, empty or null value clears the content and leaves the style. Real is not
            // asked to convert it.
            const bool empty = !value || value->vt == VT_EMPTY || value->vt == VT_NULL;
            const double number = empty ? 0.0 : Real(PutArg());
            EachCell([&](Cell& cell) {
                cell.kind = empty ? Cell::Empty : Cell::Number;
                cell.number = number;
                cell.text.clear();
            });
        }
        // Comes after the fill, which writes to the cells covered by a merge as well.
        sheet.ClearUnderMerges(m_range);
        return;
    }
    case kNumberFormat: {
        if (!put) {
            // A cell that does not exist reads as the default. The same holds for the other format
            // members: not wrapped, and locked.
            const Cell* cell = FirstCell();
            return Return(cell ? cell->style.numberFormat : std::string("General"));
        }
        const std::string format = Utf8(PutArg());
        return EachCell([&](Cell& cell) { cell.style.numberFormat = format; });
    }
    case kHorizontalAlignment:
    case kVerticalAlignment: {
        const bool horizontal = id == kHorizontalAlignment;
        if (!put) {
            const Cell* cell = FirstCell();
            const CellStyle style = cell ? cell->style : CellStyle{};
            return Return(horizontal ? style.horizontal : style.vertical);
        }
        const int value = Int(PutArg());
        // Checked before any cell is touched, so a wrong value leaves the range as it was.
        const bool known = horizontal ? (value == XL_LEFT || value == XL_CENTER || value == XL_RIGHT || value == XL_GENERAL)
                                      : (value == XL_TOP || value == XL_VCENTER || value == XL_BOTTOM);
        if (!known)
            Fail(E_INVALIDARG, u"Not an alignment");
        return EachCell([&](Cell& cell) { (horizontal ? cell.style.horizontal : cell.style.vertical) = value; });
    }
    case kWrapText: {
        if (!put) {
            const Cell* cell = FirstCell();
            return Return(cell && cell->style.wrap);
        }
        const bool wrap = Bool(PutArg());
        return EachCell([&](Cell& cell) { cell.style.wrap = wrap; });
    }
    case kLocked: {
        if (!put) {
            const Cell* cell = FirstCell();
            return Return(!cell || cell->style.locked);
        }
        const bool locked = Bool(PutArg());
        return EachCell([&](Cell& cell) { cell.style.locked = locked; });
    }
    case kMerge:
        // A single cell has nothing to merge and is passed over without an error.
        if (m_range.Rows() > 1 || m_range.Columns() > 1) {
            for (const CellRange& m : sheet.merges)
                if (m.left <= m_range.right && m_range.left <= m.right && m.top <= m_range.bottom &&
                    m_range.top <= m.bottom)
                    Fail(E_FAIL, u"The range overlaps a merged range");
            // Listed before the clearing, so that ClearUnderMerges already sees the new merge.
            sheet.merges.push_back(m_range);
            sheet.ClearUnderMerges(m_range);
            Touch();
        }
        return;
    case kColumnWidth: {
        if (!put) {
            // Reads the first column only; 8.43 stands for a column whose width was never set.
            const auto it = sheet.columnWidths.find(m_range.left);
            return Return(it == sheet.columnWidths.end() ? 8.43 : it->second);
        }
        const double width = Real(PutArg());
        if (width < 0 || width > 255)
            Fail(E_INVALIDARG, u"A column width lies between 0 and 255");
        for (int c = m_range.left; c <= m_range.right; ++c)
            sheet.columnWidths[c] = width;
        Touch();
        return;
    }
    case kEntireColumn:
        // The new object already has this range from Bind, so only the rows are widened and the
        // columns stay. This is the shape Hidden and the whole-row case of EachCell test for, with
        // rows and columns swapped in EntireRow.
        return ReturnObject(Kind::Range, [&](CExcelObject& o) {
            o.m_range.top = 0;
            o.m_range.bottom = kMaxRows - 1;
        });
    case kEntireRow:
        return ReturnObject(Kind::Range, [&](CExcelObject& o) {
            o.m_range.left = 0;
            o.m_range.right = kMaxColumns - 1;
        });
    case kHidden: {
        // A range covering the whole sheet is both, and is then handled as columns. For columns C
        // to E the loop below runs over 2, 3 and 4.
        const bool wholeColumns = m_range.top == 0 && m_range.bottom == kMaxRows - 1;
        const bool wholeRows = m_range.left == 0 && m_range.right == kMaxColumns - 1;
        if (!wholeColumns && !wholeRows)
            Fail(E_FAIL, u"Only whole columns or rows are hidden");
        if (!put)
            return Return(wholeColumns ? sheet.hiddenColumns.count(m_range.left) > 0
                                       : sheet.hiddenRows.count(m_range.top) > 0);
        const bool hidden = Bool(PutArg());
        for (int i = wholeColumns ? m_range.left : m_range.top; i <= (wholeColumns ? m_range.right : m_range.bottom);
             ++i) {
            std::set<int>& set = wholeColumns ? sheet.hiddenColumns : sheet.hiddenRows;
            if (hidden)
                set.insert(i);
            else
                set.erase(i);
        }
        Touch();
        return;
    }
    case kBorders:
        return ReturnObject(Kind::Borders);
    default:
        Fail(DISP_E_MEMBERNOTFOUND, u"No such member");
    }
}

void CExcelObject::RunBorder(Member id, bool put)
{
    // Inside borders (11, 12) draw between the range's cells: the left or top
    // edge of every cell past the first column or row.
    const bool inside = m_border > XL_EDGE_RIGHT;
    // Gives the index into a cell's borders, 0 left, 1 top, 2 bottom, 3 right, or -1 when the cell
    // takes no part. For B2:D4, border 11 is the left edge of the cells in C and D, and border 12
    // the top edge of those in rows 3 and 4.
    auto edgeOf = [&](int row, int column) -> int {
        switch (m_border) {
        case XL_EDGE_LEFT: return column == m_range.left ? 0 : -1;
        case XL_EDGE_TOP: return row == m_range.top ? 1 : -1;
        case XL_EDGE_BOTTOM: return row == m_range.bottom ? 2 : -1;
        case XL_EDGE_RIGHT: return column == m_range.right ? 3 : -1;
        case 11: return column > m_range.left ? 0 : -1;
        default: return row > m_range.top ? 1 : -1;
        }
    };
    (void)inside;
    if (!put) {
        const Cell* cell = FirstCell();
        const Border border = cell && edgeOf(m_range.top, m_range.left) >= 0
                                  ? cell->style.borders[size_t(edgeOf(m_range.top, m_range.left))]
                                  : Border{};
        return Return(id == kWeight ? border.weight : id == kLineStyle ? border.lineStyle : border.colorIndex);
    }
    const int value = Int(PutArg());
    if (id == kWeight && value != XL_HAIRLINE && value != XL_THIN && value != XL_MEDIUM && value != XL_THICK)
        Fail(E_INVALIDARG, u"Not a border weight");
    Sheet& sheet = TheSheet();
    // Refused before the loop starts, so a range that is too large is not left half drawn.
    if (int64_t(m_range.Rows()) * m_range.Columns() > kMaxStyledCells)
        Fail(E_FAIL, u"The range is too large for borders");
    for (int r = m_range.top; r <= m_range.bottom; ++r)
        for (int c = m_range.left; c <= m_range.right; ++c) {
            const int edge = edgeOf(r, c);
            if (edge < 0)
                continue;
            Border& border = sheet.At(r, c).style.borders[size_t(edge)];
            if (id == kWeight) {
                border.weight = value;
                // A weight alone makes a line appear where there was none; a line style already
                // chosen is kept.
                if (border.lineStyle == XL_LINE_NONE)
                    border.lineStyle = XL_CONTINUOUS;
            } else if (id == kLineStyle) {
                border.lineStyle = value;
            } else {
                border.colorIndex = value;
            }
        }
    Touch();
}

void CExcelObject::RunPageSetup(Member id, bool put)
{
    PageTexts& page = TheSheet().page;
    // The switch only picks the text, so reading and writing are done once below for all six. Fail
    // does not return, so the pointer is never null after the switch.
    std::string* text = nullptr;
    switch (id) {
    case kLeftHeader: text = &page.leftHeader; break;
    case kCenterHeader: text = &page.centerHeader; break;
    case kRightHeader: text = &page.rightHeader; break;
    case kLeftFooter: text = &page.leftFooter; break;
    case kCenterFooter: text = &page.centerFooter; break;
    case kRightFooter: text = &page.rightFooter; break;
    default: Fail(DISP_E_MEMBERNOTFOUND, u"No such member");
    }
    if (!put)
        return Return(*text);
    *text = Utf8(PutArg());
    Touch();
}

}  // namespace

// The way in for clients. Objects made through this class object begin with the default m_kind, so
// each is an Application with a state of its own.
HRESULT GetExcelApplicationClassObject(REFIID riid, void** ppv) noexcept
{
    return kv::ClassObjectOf<CExcelObject>(riid, ppv);
}

}  // namespace excel
