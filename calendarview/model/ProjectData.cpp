// The project data the calendar view reads.
#include "model/ProjectData.h"

#include "idl/Data.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/ptr.h>
#include <kvcom/text.h>

#include <cstring>

namespace orvane {

// Fetches project values for the layouts. The two form readers go from property to data cell to
// value and check each step for failure and for a missing object, answering a fixed fallback as
// soon as one fails. The calendar query passes its results straight through, and NewText hands
// texts to callers that free them.
std::string ReadPropertyText(IForm* form, const GUID& propertyID)
{
    if (!form)
        return kNoDateText;
    kv::ComPtr<IProperty> property;
    if (FAILED(form->GetPropertyByID(propertyID, &property)) || !property)
        return kNoDateText;
    kv::ComPtr<_IData> cell;
    if (FAILED(property->GetDataCell(&cell)) || !cell)
        return kNoDateText;
    kv::Bstr text;
    if (FAILED(cell->get_String(&text)))
        return kNoDateText;
    return kv::ToAnsi(text.View());
}

int ReadDuration(IForm* form) noexcept
{
    if (!form)
        return -1;
    kv::ComPtr<IProperty> property;
    if (FAILED(form->GetPropertyByName(u"Duration", &property)) || !property)
        return -1;
    kv::ComPtr<_IData> cell;
    if (FAILED(property->GetDataCell(&cell)) || !cell)
        return -1;
    int value = 0;
    return SUCCEEDED(cell->get_Int(&value)) ? value : -1;
}

bool ReadProjectDay(ICalendarSettings* calendar, int day, int month, int year, int* dayType, int* shiftSet,
                    int* mark) noexcept
{
    if (!calendar)
        return false;
    // The call's own result is not passed on; true means that there was a calendar to ask.
    calendar->GetDay(GUID{}, day, month, year, dayType, shiftSet, mark);
    return true;
}

char* NewText(const std::string& text)
{
    // The extra byte holds the terminating zero, so "12" takes 3 bytes; the caller owns the block
    // and frees it with delete[].
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

}  // namespace orvane
