// The string table of the plan's property pages.
#include "PageStrings.h"

namespace osgard::pages {

namespace {

// A constant table and a linear search over it turn a string ID into its text. The texts are
// literals, so the returned pointer stays valid for the life of the process and must not be freed.
struct Entry {
    int id;
    const char16_t* text;
};

const Entry kStrings[] = {
    {103, u"Параметры"},
    {111, u"Ресурсы"},
    {113, u"Параметры"},
    {114, u"Фиксированное начало"},
    {115, u"Как можно раньше"},
    {116, u"Как можно позже"},
    {117, u"Начало не ранее"},
    {118, u"Начало не позднее"},
    {119, u"Фиксированное окончание"},
    {120, u"Окончание не ранее"},
    {121, u"Окончание не позднее"},
    {122, u"(не определено)"},
    {164, u"Физический объем"},
    {165, u"Процент завершения"},
    {166, u"Выполнение работы"},
    {167, u"Стоимость"},
    {169, u"Неопределен"},
    {170, u"Статистика"},
    {175, u"Параметры"},
};

}  // namespace

const char16_t* PageString(int id) noexcept
{
    // The first match wins, so an ID added twice would hide its later text. The order of the rows
    // does not matter.
    for (const Entry& entry : kStrings)
        if (entry.id == id)
            return entry.text;
    return u"";
}

}  // namespace osgard::pages
