// Picture export: the view's whole content, unscrolled, as one JPEG picture
// in a file the user chooses; the folder is remembered in the settings store.
#include "TableViewObject.h"

#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commdlg.h>

#include <algorithm>
#include <filesystem>

namespace tavrin {

namespace {

constexpr char16_t kCaption[] = u"Korvelt";
constexpr char16_t kSaveFailed[] = u"Ошибка при сохранении";
constexpr char16_t kSaveDone[] = u"Сохранение завершено";
constexpr char16_t kTooLarge[] =
    u"Невозможно создать изображение заданного размера. Уменьшите выбранный диапазон дат или количество строк.";
constexpr char16_t kReplaceAsk[] = u"Файл %s уже существует. Заменить его?";
// The largest picture, in pixels.
constexpr long long kMaxPicturePixels = 20000000;
constexpr size_t kFileBufferSize = 512;

void Warn(const char16_t* text) noexcept { MessageBoxW(GetActiveWindow(), text, kCaption, MB_OK | MB_ICONWARNING); }

std::u16string ReadSetting(IAppRegistry* settings, const char16_t* section, const char16_t* name)
{
    kv::Bstr value;
    if (FAILED(settings->ReadString(section, name, &value)))
        return {};
    return value.Str();
}

bool SameExtension(std::u16string_view a, std::u16string_view b)
{
    return kv::ToUpper(a) == kv::ToUpper(b);
}

}  // namespace

HRESULT CTableFormViewObject::SaveImage() noexcept
{
    try {
        kv::ComPtr<IAppRegistry> settings;
        if (FAILED(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_ALL, IAppRegistry::iid,
                                    settings.PutVoid())) ||
            !settings) {
            Warn(kSaveFailed);
            return E_FAIL;
        }
        int documentsFirst = 0;
        if (FAILED(settings->ReadInt(u"MainWindow", u"FlagOpen", &documentsFirst)))
            documentsFirst = 0;
        std::u16string folder = documentsFirst ? ReadSetting(settings.Get(), u"MainWindow", u"DocumentsPatch")
                                               : ReadSetting(settings.Get(), u"MainWindow\\Recent", u"ImagePath");
        if (folder.size() > kFileBufferSize - 1)
            folder.resize(kFileBufferSize - 1);

        std::u16string file(kFileBufferSize, u'\0');
        static const char16_t kFilter[] = u"Файлы изображений (*.jpg)\0*.jpg\0Все файлы (*.*)\0*.*\0";
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = Window();
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = DWORD(kFileBufferSize);
        ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        ofn.lpstrDefExt = u"jpg";
        ofn.Flags = OFN_OVERWRITEPROMPT;
        if (!GetSaveFileNameW(&ofn) || !file[0])
            return S_OK;
        file.resize(std::char_traits<char16_t>::length(file.c_str()));

        const SIZE size = GetContentSize();
        if (size.cx <= 0 || size.cy <= 0 || (long long)size.cx * size.cy > kMaxPicturePixels) {
            Warn(kTooLarge);
            return E_FAIL;
        }

        // The typed extension is the dialog's: a dot in a folder's name is
        // none. Another extension gives way to ".jpg"; a file of the new name
        // that the dialog did not ask about is replaced only when the user
        // agrees.
        const size_t extension = ofn.nFileExtension;
        if (extension > 0 && extension <= file.size() && file[extension - 1] == u'.' &&
            !SameExtension(std::u16string_view(file).substr(extension), u"jpg")) {
            file.resize(extension - 1);
            file += u".jpg";
            std::error_code ec;
            if (std::filesystem::exists(kv::ToUtf8(file), ec)) {
                std::u16string question = kReplaceAsk;
                question.replace(question.find(u"%s"), 2, file);
                if (MessageBoxW(GetActiveWindow(), question.c_str(), kCaption, MB_YESNO | MB_ICONQUESTION) != IDYES)
                    return S_OK;
            }
        }

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        info.bmiHeader.biHeight = size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HBITMAP picture = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        HDC dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        BOOL saved = FALSE;
        if (picture && dc) {
            HGDIOBJ old = SelectObject(dc, picture);
            RECT all{0, 0, size.cx, size.cy};
            FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            RECT clip = all;
            DrawTable(&clip, dc, false);
            SelectObject(dc, old);
            saved = KvSaveBitmapJpeg(picture, kv::ToUtf8(file).c_str(), 0);
        }
        if (dc)
            DeleteDC(dc);
        if (picture)
            DeleteObject(picture);
        if (!saved) {
            Warn(kSaveFailed);
            return E_FAIL;
        }
        const size_t slash = file.rfind(u'/');
        const std::u16string savedFolder = slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1);
        settings->WriteString(u"MainWindow\\Recent", u"ImagePath", savedFolder.c_str());
        MessageBoxW(GetActiveWindow(), kSaveDone, kCaption, MB_OK | MB_ICONINFORMATION);
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace tavrin
