// The header chain.
#include "CalViewDecorator.h"

#include "CalViewDataInfo.h"
#include "CalViewStrategy.h"
#include "model/DayStyle.h"

#include <cstdio>
#include <memory>
#include <string>

namespace orvane {

namespace {

// Code page 1251 texts of the header.
const char kCurrentYear[] = "\xD2\xE5\xEA\xF3\xF9\xE8\xE9 \xE3\xEE\xE4: ";  // Текущий год:
// The line feed that opens each label after the first puts it on a line of its own: DrawHeader
// calls DrawTextA with format 0, which breaks lines there.
const char kProjectStart[] =
    "\n\xC4\xE0\xF2\xE0 \xED\xE0\xF7\xE0\xEB\xE0 \xEF\xF0\xEE\xE5\xEA\xF2\xE0: ";  // Дата начала проекта:
const char kProjectFinish[] = "\n\xC4\xE0\xF2\xE0 \xEE\xEA\xEE\xED\xF7\xE0\xED\xE8\xFF "
                              "\xEF\xF0\xEE\xE5\xEA\xF2\xE0: ";  // Дата окончания проекта:
const char kProjectDuration[] = "\n\xCF\xF0\xEE\xE4\xEE\xEB\xE6\xE8\xF2\xE5\xEB\xFC\xED\xEE\xF1\xF2\xFC "
                                "\xEF\xF0\xEE\xE5\xEA\xF2\xE0 (\xE4\xED\xE8): ";  // Продолжительность проекта (дни):

// Takes over a buffer allocated with new[], so it is freed even when building the string throws;
// null gives an empty string.
std::string TakeText(char* text)
{
    std::unique_ptr<char[]> owned(text);
    return owned ? std::string(owned.get()) : std::string();
}

}  // namespace

void CCalViewDecorator::Draw(SIZE* out, HDC hdc, int x, int y)
{
    const SIZE inner = DrawInner(hdc, x, y);
    if (out)
        *out = inner;
}

void CCalViewDecorator::Measure(SIZE* out, HDC, int, int)
{
    if (out)
        *out = SIZE{0, 0};
}

// Without an inner decorator the size stays (0, 0), so the caller places its own drawing as if
// nothing stood above it.
SIZE CCalViewDecorator::DrawInner(HDC hdc, int x, int y)
{
    SIZE size{0, 0};
    if (m_next)
        m_next->Draw(&size, hdc, x, y);
    return size;
}

std::string CalHeaderText(CCalViewDataInfo* provider, bool fourLines)
{
    if (!provider)
        return {};
    char number[16];
    std::snprintf(number, sizeof number, "%d", provider->GetYear());
    std::string text = std::string(kCurrentYear) + number;
    if (!fourLines)
        return text;
    text += kProjectStart + TakeText(provider->GetStartDateText());
    text += kProjectFinish + TakeText(provider->GetFinishDateText());
    text += kProjectDuration;
    const int duration = provider->GetDuration();
    if (duration >= 0) {
        std::snprintf(number, sizeof number, "%d", duration);
        text += number;
    }
    return text;
}

// Shared by both header kinds. The size is cleared before the early return, so a header that
// cannot draw takes no room and the layout moves up to the top.
void CAbsoluteHeaderDecorator::DrawHeader(SIZE* out, HDC hdc, int x, int y, bool fourLines)
{
    if (out)
        *out = SIZE{0, 0};
    if (!m_provider || !hdc)
        return;
    const SIZE inner = DrawInner(hdc, x, y);
    LOGFONTA font{};
    m_provider->GetFont(&font);
    CalColors colors{};
    m_provider->GetColors(colors.data());
    // With lfHeight 12 at 96 dpi h is 16: the four-line header takes 48 pixels, that is four lines
    // of 12, and the one-line header 32.
    const int h = MulDiv(font.lfHeight, GetDeviceCaps(hdc, LOGPIXELSY), 72);
    const int height = (fourLines ? 3 : 2) * h;
    HFONT made = CreateFontIndirectA(&font);
    HGDIOBJ oldFont = SelectObject(hdc, made);
    const COLORREF oldBack = SetBkColor(hdc, colors[size_t(ECalColor::Background)]);
    RECT client{};
    GetClientRect(m_provider->GetWindow(), &client);
    POINT scroll{0, 0};
    m_provider->GetScrollPos(&scroll);
    // The text scrolls with the document, but its right edge stays at the client's edge. With no
    // inner header and a vertical scroll of 30, the top lies at 10 - 30 = -20.
    RECT rect{client.left + x + 10 - scroll.x, client.top + y + inner.cy + 10 - scroll.y, client.right, 0};
    rect.bottom = rect.top + height;
    // Building the text allocates memory. An exception must not skip the clean-up below; the
    // height is still answered, so the layout keeps its place.
    try {
        const std::string text = CalHeaderText(m_provider, fourLines);
        DrawTextA(hdc, text.c_str(), int(text.size()), &rect, 0);
    } catch (...) {
    }
    SetBkColor(hdc, oldBack);
    // The font has to leave the device context before it can be deleted.
    SelectObject(hdc, oldFont);
    DeleteObject(made);
    if (out)
        *out = SIZE{0, height};
}

void CAbsoluteHeaderDecorator::Draw(SIZE* out, HDC hdc, int x, int y) { DrawHeader(out, hdc, x, y, true); }

void CRelativeHeaderDecorator::Draw(SIZE* out, HDC hdc, int x, int y) { DrawHeader(out, hdc, x, y, false); }

// The header's size becomes the layout's offsets: after a header 48 high the layout is drawn at
// (0, 48). The size answered is then the layout's own, without the header.
void CCalViewS2DAdaptor::Draw(SIZE* out, HDC hdc, int x, int y)
{
    const SIZE header = DrawInner(hdc, x, y);
    if (!m_layout) {
        if (out)
            *out = header;
        return;
    }
    m_layout->Draw(out, hdc, header.cx, header.cy);
}

// The chain owns the header but keeps plain pointers to the provider and the layout, so both must
// outlive it.
std::unique_ptr<CCalViewDecorator> MakeCalViewChain(int headerKind, CCalViewDataInfo* provider,
                                                    CCalViewStrategy* layout)
{
    std::unique_ptr<CCalViewDecorator> header;
    if (headerKind == 0)
        header = std::make_unique<CAbsoluteHeaderDecorator>(provider);
    else if (headerKind == 1)
        header = std::make_unique<CRelativeHeaderDecorator>(provider);
    return std::make_unique<CCalViewS2DAdaptor>(layout, std::move(header));
}

}  // namespace orvane
