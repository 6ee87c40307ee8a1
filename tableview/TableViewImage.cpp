// Picture export: the view's whole content, unscrolled, as one JPEG picture
// in a file the user chooses; the folder is remembered in the settings store.
#include "TableViewObject.h"

#include "common/Guarded.h"
#include "kit/PictureExport.h"

namespace tavrin {

namespace {

constexpr char16_t kTooLarge[] =
    u"Невозможно создать изображение заданного размера. Уменьшите выбранный диапазон дат или количество строк.";
// The largest picture, in pixels.
constexpr long long kMaxPicturePixels = 20000000;

}  // namespace

bool CTableFormViewObject::PictureFits(SIZE size) noexcept
{
    return size.cx > 0 && size.cy > 0 && (long long)size.cx * size.cy <= kMaxPicturePixels;
}

HRESULT CTableFormViewObject::SaveImage() noexcept
{
    kit::SPictureExport request;
    KV_TRY(common::Guarded([&] {
        request.owner = Window();
        request.prepare = [this](SIZE& size) {
            size = Model().GetContentSize();
            if (PictureFits(size))
                return S_OK;
            MessageBoxW(GetActiveWindow(), kTooLarge, u"Korvelt", MB_OK | MB_ICONWARNING);
            return E_FAIL;
        };
        request.draw = [this](HDC dc, SIZE size) {
            RECT all{0, 0, size.cx, size.cy};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            RECT clip = all;
            m_painter.DrawTable(&clip, dc, nullptr);
        };
        return S_OK;
    }, E_OUTOFMEMORY));
    return kit::ExportPictureAsJpeg(request);
}

}  // namespace tavrin
