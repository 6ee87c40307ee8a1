// The calendar view library's resource table.
#include "Resources.h"

#include <kvcom/text.h>
#include <kvwin/resource.h>

#include <iterator>
#include <string>

extern const KvResource OrvaneBitmaps[];
extern const size_t OrvaneBitmapsCount;

namespace orvane {
namespace {

// Tool-bar resource: version 1, picture width and height, item count, then
// the command of each picture in bitmap order.
const unsigned char kToolbar[] = {
    1, 0, 16, 0, 15, 0, 9, 0,                                        //
    0x00, 0xE5, 0x01, 0xE5, 0x02, 0xE5, 0x03, 0xE5, 0x04, 0xE5,  // 58624..58628
    0x07, 0xE5, 0x06, 0xE5, 0x08, 0xE5, 0x09, 0xE5,              // 58631, 58630, 58632, 58633
};

// The view window's accelerators: Ctrl+Z for undo.
const ACCEL kCalAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'Z', ID_EDIT_UNDO},
};

constexpr char16_t kGotoDataFormTip[] = u"Перейти к типу формы данных";

// The profile in code page 1251, as the GUI framework reads it; kept for the
// life of the process.
const std::string& CalProfile1251()
{
    static const std::string text = kv::ToAnsi(kv::FromUtf8(CalProfileXml()));
    return text;
}

HINSTANCE RegisteredInstance() noexcept
{
    const HINSTANCE instance = KvModuleInstance(reinterpret_cast<const void*>(&ResourceInstance));
    const std::string& profile = CalProfile1251();
    const KvResource own[] = {
        {u"XMLDATA", MAKEINTRESOURCEW(IDR_CALVIEW_PROFILE), profile.data(), DWORD(profile.size())},
        {RT_TOOLBAR, MAKEINTRESOURCEW(IDR_CALVIEW_TOOLBAR), kToolbar, sizeof kToolbar},
        {RT_ACCELERATOR, MAKEINTRESOURCEW(IDR_CALVIEW_ACCELERATORS), kCalAccelerators, sizeof kCalAccelerators},
        {RT_STRING, MAKEINTRESOURCEW(ID_GOTO_DATAFORMTYPE), kGotoDataFormTip,
         sizeof kGotoDataFormTip - sizeof(char16_t)},
    };
    // The table is kept for the life of the process: the window layer reads it in place.
    static KvResource table[std::size(own) + 4];
    size_t count = 0;
    for (const KvResource& r : own)
        table[count++] = r;
    for (size_t i = 0; i < OrvaneBitmapsCount && count < std::size(table); ++i)
        table[count++] = OrvaneBitmaps[i];
    KvRegisterResources(instance, table, count);
    return instance;
}

}  // namespace

HINSTANCE ResourceInstance() noexcept
{
    // Registered once per process, for whichever module holds this code.
    static const HINSTANCE instance = RegisteredInstance();
    return instance;
}

}  // namespace orvane
