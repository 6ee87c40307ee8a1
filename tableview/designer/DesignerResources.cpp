// The resources of the table view type designer.
#include "designer/DesignerResources.h"

#include <kvwin/commctrl.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace tavrin::designer {

namespace {

// Supplies the designer's dialogs, menu, tool bar, pictures and tips as one array of resource
// entries. The templates, menu and strings are constants, while the bitmaps and the icon are drawn
// as character pictures that PackedDib turns into DIB bytes. The first call of DesignerResources
// builds the static Table, whose entries hold plain pointers to those constants and to buffers the
// Table owns, so neither may move or change afterwards. DesignerDialog returns the same templates
// by ID without building the Table.
constexpr WORD kNoId = WORD(-1);
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Labels take no tab stop. The dialog manager passes a label's & mnemonic on to the next control
// that can take the focus, so each label has to stand just before its control in the item arrays.
constexpr DWORD kLabel = kChild;
constexpr DWORD kEdit = kChild | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
constexpr DWORD kDropList = kChild | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST;
constexpr DWORD kButton = kChild | WS_TABSTOP;
constexpr DWORD kCheck = kChild | WS_TABSTOP | BS_AUTOCHECKBOX;
// Built from WS_CHILD alone because kChild would add WS_VISIBLE. The control still exists, so its
// ID and rectangle can be looked up.
constexpr DWORD kPlaceholder = WS_CHILD;  // hidden: a tool bar takes its place
// DS_SETFONT makes the point size and face name of the template count; that font also sets the
// size of the dialog units in which all positions are given.
constexpr DWORD kModal = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT;
// Pages are child windows inside another dialog. DS_CONTROL lets the Tab key and the mnemonics of
// the outer dialog reach the page's controls. WS_VISIBLE is absent, so a page stays hidden until
// it is shown.
constexpr DWORD kPage = WS_CHILD | DS_SETFONT | DS_CONTROL;
constexpr const char16_t* kDialogFace = u"MS Shell Dlg";

// Dialog 204: the type of a new master.
const KvDialogItem kSelMasterItems[] = {
    {u"STATIC", u"&Выберите вид расчета:", kNoId, kLabel, 0, 5, 5, 210, 8},
    {u"STATIC", u"&Категория:", kNoId, kLabel, 0, 5, 20, 43, 8},
    {u"COMBOBOX", u"", 203, kDropList | CBS_SORT, 0, 50, 20, 165, 90},
    {u"STATIC", u"Вид &расчета:", kNoId, kLabel, 0, 5, 35, 210, 8},
    {u"LISTBOX", u"", 204, kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 0, 5, 45, 210, 150},
    {u"BUTTON", u"К&онструктор...", 206, kButton, 0, 220, 20, 65, 14},
    {u"BUTTON", u"&Создать", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 220, 165, 65, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kButton, 0, 220, 180, 65, 14},
};

// Dialog 206: the type of a new line.
const KvDialogItem kSelLineItems[] = {
    {u"STATIC", u"&Выберите вид строки:", kNoId, kLabel, 0, 5, 5, 210, 8},
    {u"STATIC", u"&Категория:", kNoId, kLabel, 0, 5, 20, 43, 8},
    {u"COMBOBOX", u"", 203, kDropList | CBS_SORT, 0, 50, 20, 165, 90},
    {u"STATIC", u"Вид &строки:", kNoId, kLabel, 0, 5, 35, 210, 8},
    {u"LISTBOX", u"", 208, kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 0, 5, 45, 210, 150},
    {u"BUTTON", u"К&онструктор...", 207, kButton, 0, 220, 20, 65, 14},
    {u"BUTTON", u"&Создать", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 220, 165, 65, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kButton, 0, 220, 180, 65, 14},
};

// Dialog 212: the line view type page.
const KvDialogItem kLinePageItems[] = {
    {u"STATIC", u"#213", kNoId, kChild | SS_ICON, 0, 7, 7, 20, 20},
    {u"STATIC", u"&Имя:", kNoId, kLabel, 0, 34, 9, 58, 8},
    {u"EDIT", u"", 209, kEdit, 0, 94, 7, 205, 12},
    {u"STATIC", u"Вид &расчета:", kNoId, kLabel, 0, 34, 25, 58, 8},
    {u"STATIC", u"", 210, kLabel, 0, 94, 25, 180, 8},
    {u"STATIC", u"", 212, kPlaceholder, 0, 280, 21, 19, 14},
    {u"STATIC", u"Строка &данных:", kNoId, kLabel, 0, 34, 41, 58, 8},
    {u"COMBOBOX", u"", 211, kDropList, 0, 94, 39, 180, 120},
    {u"STATIC", u"", 213, kPlaceholder, 0, 280, 37, 19, 14},
    {u"BUTTON", u"&Видимая", 215, kCheck, 0, 94, 56, 70, 10},
    {u"BUTTON", u"&Печатаемая", 216, kCheck, 0, 170, 56, 80, 10},
    {u"STATIC", u"&Ячейки:", kNoId, kLabel, 0, 7, 72, 80, 8},
    {u"LineViewWndClass", u"", 214, kChild | WS_TABSTOP | WS_BORDER, 0, 7, 82, 292, 112},
    {u"CellViewListWndClass", u"", 217,
     kChild | WS_TABSTOP | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED, 0, 7,
     198, 292, 81},
};

// Dialog 223: the master view type page.
const KvDialogItem kMasterPageItems[] = {
    {u"STATIC", u"&Имя:", kNoId, kLabel, 0, 7, 9, 60, 8},
    {u"EDIT", u"", 209, kEdit, 0, 70, 7, 229, 12},
    {u"STATIC", u"&Расчет данных:", kNoId, kLabel, 0, 7, 25, 60, 8},
    {u"COMBOBOX", u"", 219, kDropList | CBS_SORT, 0, 70, 23, 206, 120},
    {u"STATIC", u"", 225, kPlaceholder, 0, 280, 21, 19, 14},
    {u"STATIC", u"&Свойство:", kNoId, kLabel, 0, 7, 41, 60, 8},
    {u"COMBOBOX", u"", 220, kDropList | CBS_SORT, 0, 70, 39, 206, 120},
    {u"BUTTON", u"&Корень", 221, kCheck, 0, 70, 56, 80, 10},
    {u"STATIC", u"&Виды строк:", kNoId, kLabel, 0, 7, 74, 80, 8},
    {u"STATIC", u"", 213, kPlaceholder, 0, 240, 68, 59, 14},
    {u"LISTBOX", u"", 208, kChild | WS_TABSTOP | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT, 0, 7,
     84, 292, 195},
};

// Dialog 226: the form view type page.
const KvDialogItem kFormPageItems[] = {
    {u"STATIC", u"&Имя:", kNoId, kLabel, 0, 7, 9, 60, 8},
    {u"EDIT", u"", 209, kEdit, 0, 70, 7, 229, 12},
    {u"STATIC", u"&Форма данных:", kNoId, kLabel, 0, 7, 25, 60, 8},
    {u"COMBOBOX", u"", 226, kDropList | CBS_SORT, 0, 70, 23, 206, 120},
    {u"STATIC", u"", 227, kPlaceholder, 0, 280, 21, 19, 14},
};

// Dialog 232: text and background colour with a sample.
const KvDialogItem kColorItems[] = {
    {u"STATIC", u"Образец", 241, kLabel | SS_CENTER | SS_CENTERIMAGE, 0, 7, 7, 104, 33},
    {u"BUTTON", u"Цвет &текста...", 240, kButton, 0, 115, 7, 65, 14},
    {u"BUTTON", u"Цвет &фона...", 239, kButton, 0, 115, 25, 65, 14},
    {u"BUTTON", u"OK", IDOK, kButton | BS_DEFPUSHBUTTON, 0, 76, 55, 50, 14},
    {u"BUTTON", u"Отмена", IDCANCEL, kButton, 0, 130, 55, 50, 14},
};

// std::size ties the item count to the array, so an item added there needs no second edit here.
const KvDialogTemplate kSelMaster{kModal, 0, 0, 0, 287, 201, u"Создание расчета", nullptr, 8, kDialogFace,
                                  kSelMasterItems, int(std::size(kSelMasterItems))};
const KvDialogTemplate kSelLine{kModal, 0, 0, 0, 287, 201, u"Создание строки", nullptr, 8, kDialogFace,
                                kSelLineItems, int(std::size(kSelLineItems))};
// The pages share one size, 306 x 286 units. The lowest list here ends at 7 + 292 = 299 across and
// 198 + 81 = 279 down, which leaves a margin of 7 on both sides; a control that grows past this
// needs a larger size here.
const KvDialogTemplate kLinePage{kPage, 0, 0, 0, 306, 286, nullptr, nullptr, 8, kDialogFace,
                                 kLinePageItems, int(std::size(kLinePageItems))};
const KvDialogTemplate kMasterPage{kPage, 0, 0, 0, 306, 286, nullptr, nullptr, 8, kDialogFace,
                                   kMasterPageItems, int(std::size(kMasterPageItems))};
const KvDialogTemplate kFormPage{kPage, 0, 0, 0, 306, 286, nullptr, nullptr, 8, kDialogFace,
                                 kFormPageItems, int(std::size(kFormPageItems))};
const KvDialogTemplate kColor{kModal, 0, 0, 0, 187, 76, u"Цвет", nullptr, 8, kDialogFace, kColorItems,
                              int(std::size(kColorItems))};

// Menu 214: the cell layout's context menu.
const KvMenuItem kLineViewMenu[] = {
    {MF_POPUP | MF_END, 0, u"TblLineView"},
    {MF_POPUP, 0, u"Разбить по &горизонтали"},
    {0, ID_SPLIT_NEW_LEFT, u"Новая с&лева"},
    {MF_END, ID_SPLIT_NEW_RIGHT, u"Новая с&права"},
    {MF_POPUP, 0, u"Разбить по &вертикали"},
    {0, ID_SPLIT_NEW_TOP, u"Новая с&верху"},
    {MF_END, ID_SPLIT_NEW_BOTTOM, u"Новая с&низу"},
    {MF_END, ID_CELLS_MERGE, u"&Объединить"},
};

// Tool bar 221: version 1, 16 x 15 images, the add, delete and go buttons.
const uint8_t kPageToolbar[] = {1, 0, 16, 0, 15, 0, 3, 0, 0x00, 0xE5, 0x01, 0xE5, 0x04, 0xE5};

constexpr char16_t kAddTip[] = u"Добавить";
constexpr char16_t kDeleteTip[] = u"Удалить";
constexpr char16_t kGotoTip[] = u"Перейти";

}  // namespace

// Writes a 40-byte BITMAPINFOHEADER and then the pixel rows, with no file header and no palette,
// as a bitmap resource expects. An empty `rows` gives just the header with zero width and height.
std::vector<uint8_t> PackedDib(const std::vector<std::string>& rows, uint32_t background)
{
    const int height = int(rows.size());
    // The first row sets the width for the whole picture, and later rows are indexed up to it
    // without a check, so every row must be at least this long.
    const int width = height ? int(rows[0].size()) : 0;
    // DIB rows are padded to a multiple of 4 bytes. A width of 18 needs 54 bytes and gets (54 + 3)
    // & ~3 = 56; a width of 48 needs 144 and stays at 144.
    const int stride = (width * 3 + 3) & ~3;
    // The zero fill also supplies the padding bytes and the header fields not set below, among
    // them the compression field, where 0 means uncompressed. For 18 x 9 pixels the size is 40 +
    // 56 * 9 = 544 bytes.
    std::vector<uint8_t> dib(40 + size_t(stride) * size_t(height), 0);
    // Stores a header field low byte first, whatever the alignment of the offset.
    auto put32 = [&dib](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            dib[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    put32(0, 40);
    put32(4, uint32_t(width));
    // A positive height declares the rows as bottom-up, which the row address in the loop below
    // has to match.
    put32(8, uint32_t(height));
    dib[12] = 1;   // planes
    dib[14] = 24;  // bits per pixel
    // Image size in bytes, padding included and header excluded.
    put32(20, uint32_t(stride * height));
    for (int y = 0; y < height; ++y) {
        // Picture row 0 lands last in the buffer. With 15 rows of 144 bytes it starts at 40 + 144
        // * 14 = 2056, and row 14 starts at 40.
        uint8_t* row = dib.data() + 40 + size_t(stride) * size_t(height - 1 - y);  // bottom-up
        for (int x = 0; x < width; ++x) {
            uint32_t rgb = background;
            // Colours are written as 0xRRGGBB here, the reverse of a COLORREF. Unlisted characters
            // keep the background, so a mistyped letter shows up as a gap and not as an error.
            switch (rows[size_t(y)][size_t(x)]) {
            case '#': rgb = 0x000000; break;
            case '+': rgb = 0x808080; break;
            case 'g': rgb = 0x008000; break;
            case 'r': rgb = 0xC00000; break;
            case 'b': rgb = 0x0000C0; break;
            case 'w': rgb = 0xFFFFFF; break;
            case 'd': rgb = 0x404040; break;
            default: break;
            }
            // A 24-bit DIB stores blue first: 'r', 0xC00000, becomes the bytes 00 00 C0.
            row[x * 3 + 0] = uint8_t(rgb);        // blue
            row[x * 3 + 1] = uint8_t(rgb >> 8);   // green
            row[x * 3 + 2] = uint8_t(rgb >> 16);  // red
        }
    }
    return dib;
}

namespace {

// The three 16 x 15 pictures of tool bar 221: a plus, a cross, an arrow.
std::vector<uint8_t> ToolbarPictures()
{
    // Each string is one pixel row of the whole strip, 3 * 16 = 48 characters wide, and there are
    // 15 of them. These sizes must stay in step with the image size and button count in
    // kPageToolbar.
    const std::vector<std::string> rows = {
        "................................................",
        "................................................",
        ".......gg.........................b.............",
        ".......gg...........r.....r.......bb............",
        ".......gg..........rrr...rrr......bbb...........",
        ".......gg...........rrr.rrr.......bbbb..........",
        "...gggggggggg........rrrrr...bbbbbbbbbb.........",
        "...gggggggggg.........rrr....bbbbbbbbbbb........",
        ".......gg............rrrrr...bbbbbbbbbb.........",
        ".......gg...........rrr.rrr.......bbbb..........",
        ".......gg..........rrr...rrr......bbb...........",
        ".......gg...........r.....r.......bb............",
        ".......gg.........................b.............",
        "................................................",
        "................................................",
    };
    return PackedDib(rows, 0xC0C0C0);
}

// Bitmap 235: two 9 x 9 boxes, checked on the left, empty on the right.
std::vector<uint8_t> CheckImages()
{
    // Adjacent literals join, so each pair of lines is one 18-character row: 9 pixels of the
    // checked box, then 9 of the empty one. A comma between the halves would make 18 rows of 9 and
    // stack the boxes.
    const std::vector<std::string> rows = {
        "#########"
        "#########",
        "#.......#"
        "#.......#",
        "#.....#.#"
        "#.......#",
        "#....##.#"
        "#.......#",
        "##..###.#"
        "#.......#",
        "#####...#"
        "#.......#",
        "#.###...#"
        "#.......#",
        "#.......#"
        "#.......#",
        "#########"
        "#########",
    };
    return PackedDib(rows, 0xFFFFFF);
}

// Icon 213: a small grid of cells, 32 x 32.
std::vector<uint8_t> PageIcon()
{
    // Starts as 32 rows of background, so the loops only touch the grid area, x 2 to 29 and y 4 to
    // 27, and leave a white border around it.
    std::vector<std::string> rows(32, std::string(32, '.'));
    for (int y = 4; y < 28; ++y) {
        for (int x = 2; x < 30; ++x) {
            // Lines at y 4, 12, 20 and 27 and at x 2, 12 and 29 form the grid. The line at x 20
            // exists only below y 12, so the top band has two cells and the two lower bands have
            // three.
            const bool edge = y == 4 || y == 27 || y == 12 || y == 20 || x == 2 || x == 29 || x == 12 ||
                              (x == 20 && y > 12);
            // Cells above y 12 are filled blue, the others stay white. Pixel (20, 8) is therefore
            // blue, while (20, 16) is on the extra line and black.
            rows[size_t(y)][size_t(x)] = edge ? '#' : (y < 12 ? 'b' : '.');
        }
    }
    return PackedDib(rows, 0xFFFFFF);
}

// The whole table; one per process, built on first use.
struct Table {
    // These three buffers own the bytes that the bitmap and icon entries point to. Their
    // initializers run before the constructor body, so data() is final when it is stored there. A
    // copied Table would still point into the buffers of the first one.
    std::vector<uint8_t> toolbarPictures = ToolbarPictures();
    std::vector<uint8_t> checkImages = CheckImages();
    std::vector<uint8_t> icon = PageIcon();
    std::vector<KvResource> resources;

    Table()
    {
        // Stores the address of `t`, so only templates with static lifetime may be passed. The
        // size is that of the template structure alone; the items are reached through its pointer.
        auto dialog = [this](int id, const KvDialogTemplate& t) {
            resources.push_back({RT_DIALOG, MAKEINTRESOURCEW(id), &t, DWORD(sizeof t)});
        };
        dialog(IDD_SEL_MASTER_TYPE, kSelMaster);
        dialog(IDD_SEL_LINE_TYPE, kSelLine);
        dialog(IDD_LINE_VIEW_PAGE, kLinePage);
        dialog(IDD_MASTER_VIEW_PAGE, kMasterPage);
        dialog(IDD_FORM_VIEW_PAGE, kFormPage);
        dialog(IDD_COLOR, kColor);
        resources.push_back({RT_MENU, MAKEINTRESOURCEW(IDR_LINE_VIEW_MENU), kLineViewMenu, DWORD(sizeof kLineViewMenu)});
        resources.push_back({RT_TOOLBAR, MAKEINTRESOURCEW(IDR_PAGE_TOOLBAR), kPageToolbar, DWORD(sizeof kPageToolbar)});
        // Has the same ID as the tool bar entry above; the resource type tells the two apart, and
        // a tool bar finds its pictures by this shared ID.
        resources.push_back({RT_BITMAP, MAKEINTRESOURCEW(IDR_PAGE_TOOLBAR), toolbarPictures.data(),
                             DWORD(toolbarPictures.size())});
        resources.push_back({RT_BITMAP, MAKEINTRESOURCEW(IDB_CHECK_IMAGES), checkImages.data(),
                             DWORD(checkImages.size())});
        resources.push_back({RT_ICON, MAKEINTRESOURCEW(IDI_LINE_VIEW), icon.data(), DWORD(icon.size())});
        // The size leaves out the 2-byte terminating null: the 8 letters of kAddTip take 18 bytes
        // with it and are entered as 16. Code that reads the entry has to go by the size.
        resources.push_back({RT_STRING, MAKEINTRESOURCEW(ID_TYPE_ADD), kAddTip, DWORD(sizeof kAddTip - 2)});
        resources.push_back({RT_STRING, MAKEINTRESOURCEW(ID_TYPE_DELETE), kDeleteTip, DWORD(sizeof kDeleteTip - 2)});
        resources.push_back({RT_STRING, MAKEINTRESOURCEW(ID_TYPE_GOTO), kGotoTip, DWORD(sizeof kGotoTip - 2)});
    }
};

const Table& TheTable()
{
    // A function-local static is built by the first caller while other threads wait. Being const,
    // it keeps its vectors, and so the pointers given out, unchanged.
    static const Table table;
    return table;
}

}  // namespace

// Returns the first entry of a contiguous array that the caller must not free. `count` may be
// null, but the array has no end marker, so a caller that walks it needs the count.
const KvResource* DesignerResources(size_t* count) noexcept
{
    const Table& table = TheTable();
    if (count)
        *count = table.resources.size();
    return table.resources.data();
}

const KvDialogTemplate* DesignerDialog(int id) noexcept
{
    // These cases repeat the dialog entries made in Table's constructor. A new dialog has to be
    // added in both places, or it is found by one route and not by the other.
    switch (id) {
    case IDD_SEL_MASTER_TYPE: return &kSelMaster;
    case IDD_SEL_LINE_TYPE: return &kSelLine;
    case IDD_LINE_VIEW_PAGE: return &kLinePage;
    case IDD_MASTER_VIEW_PAGE: return &kMasterPage;
    case IDD_FORM_VIEW_PAGE: return &kFormPage;
    case IDD_COLOR: return &kColor;
    default: return nullptr;
    }
}

}  // namespace tavrin::designer
