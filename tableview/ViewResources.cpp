// The table view's resources, drawn here, and the library's whole table.
#include "ViewResources.h"

#include "InsertBar.h"
#include "TableViewProfile.h"
#include "designer/DesignerResources.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tavrin {

namespace view_resources {

// Tool bar 240: version 1, 16 x 15 images, the master and the line button.
const uint8_t kInsertToolbar[] = {1, 0, 16, 0, 15, 0, 2, 0, 0xD9, 0x8B, 0xDA, 0x8B};
static_assert(kCreateMasterCommand == 0x8BD9 && kCreateLineCommand == 0x8BDA);

constexpr char16_t kCreateMasterTip[] = u"Создать расчет";
constexpr char16_t kCreateLineTip[] = u"Создать строку";

// Bitmap 240: a new master (a framed sheet with a green plus) and a new line
// (a row between two rows with a green plus).
std::vector<uint8_t> InsertPictures()
{
    const std::vector<std::string> rows = {
        "................................",
        ".#########......................",
        ".#wwwwwww#......................",
        ".#+++++++#......##############..",
        ".#wwwwwww#......#wwwwwwwwwwww#..",
        ".#wwwwwww#......##############..",
        ".#wwwwwww#...gg.................",
        ".#wwwwwww#...gg.......gg........",
        ".#wwwwwww#gggggg......gg........",
        ".#wwwwwww#gggggg....gggggg......",
        ".#wwwwwww#...gg.....gggggg......",
        ".#########...gg.......gg........",
        "......................gg........",
        "................##############..",
        "................#wwwwwwwwwwww#..",
    };
    return designer::PackedDib(rows, 0xC0C0C0);
}

// Bitmap 205: the level mark, a dark grey square.
std::vector<uint8_t> LevelMark()
{
    const std::vector<std::string> rows(5, "ddddd");
    return designer::PackedDib(rows, 0xFFFFFF);
}

// Cursor 208: an arrow pointing right, at the rows it selects.
std::vector<uint8_t> LineSelectCursor()
{
    std::vector<std::string> rows(32, std::string(32, '.'));
    for (int y = 8; y <= 24; ++y) {
        const int reach = 2 * (8 - (y < 16 ? 16 - y : y - 16));
        for (int x = 8; x <= 8 + reach; ++x)
            rows[size_t(y)][size_t(x)] = '#';
    }
    return designer::PackedDib(rows, 0xFFFFFF);
}

struct Table {
    std::vector<uint8_t> insertPictures = InsertPictures();
    std::vector<uint8_t> levelMark = LevelMark();
    std::vector<uint8_t> cursor = LineSelectCursor();
    std::vector<KvResource> resources;

    Table()
    {
        size_t designerCount = 0;
        const KvResource* designerResources = designer::DesignerResources(&designerCount);
        resources.assign(designerResources, designerResources + designerCount);
        resources.push_back({RT_TOOLBAR, MAKEINTRESOURCEW(IDR_INSERT_TOOLBAR), kInsertToolbar,
                             DWORD(sizeof kInsertToolbar)});
        resources.push_back({RT_BITMAP, MAKEINTRESOURCEW(IDR_INSERT_TOOLBAR), insertPictures.data(),
                             DWORD(insertPictures.size())});
        resources.push_back({RT_BITMAP, MAKEINTRESOURCEW(IDB_LEVEL_MARK), levelMark.data(), DWORD(levelMark.size())});
        resources.push_back({RT_CURSOR, MAKEINTRESOURCEW(IDC_LINE_SELECT), cursor.data(), DWORD(cursor.size())});
        resources.push_back({RT_STRING, MAKEINTRESOURCEW(kCreateMasterCommand), kCreateMasterTip,
                             DWORD(sizeof kCreateMasterTip - 2)});
        resources.push_back({RT_STRING, MAKEINTRESOURCEW(kCreateLineCommand), kCreateLineTip,
                             DWORD(sizeof kCreateLineTip - 2)});
        // The built-in GUI profile, as its windows-1251 bytes.
        const std::string_view profile = TableViewProfileText();
        resources.push_back({u"XMLDATA", MAKEINTRESOURCEW(kProfileResourceId), profile.data(), DWORD(profile.size())});
    }
};

}  // namespace view_resources

const KvResource* LibraryResources(size_t* count) noexcept
{
    // One table per process, built on first use.
    static const view_resources::Table table;
    if (count)
        *count = table.resources.size();
    return table.resources.data();
}

}  // namespace tavrin
