// The views' picture export as one JPEG file.
#include "kit/PictureExport.h"

#include "common/Guarded.h"
#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvgdi/gdi.h>
#include <kvwin/commdlg.h>

#include <filesystem>
#include <string>

namespace tavrin::kit {

namespace {

constexpr char16_t kPictureCaption[] = u"Korvelt";
constexpr char16_t kPictureSaveFailed[] = u"Ошибка при сохранении";
constexpr char16_t kPictureSaveDone[] = u"Сохранение завершено";
constexpr char16_t kPictureReplaceAsk[] = u"Файл %s уже существует. Заменить его?";
// In characters, the terminator included: a path has at most 511.
constexpr size_t kPictureFileBuffer = 512;

void PictureWarn(const char16_t* text) noexcept
{
    MessageBoxW(GetActiveWindow(), text, kPictureCaption, MB_OK | MB_ICONWARNING);
}

// A failed read and an empty value look the same to the caller, which then gives the dialog no
// starting folder.
std::u16string PictureSetting(IAppRegistry* settings, const char16_t* section, const char16_t* name)
{
    kv::Bstr value;
    if (FAILED(settings->ReadString(section, name, &value)))
        return {};
    return value.Str();
}

}  // namespace

// Asks for a file name first, lets the request prepare its size, then draws into a memory bitmap
// and saves that. Cancelling at any question returns S_OK without a message; a missing settings
// object or a failed save warns the user and returns E_FAIL.
HRESULT ExportPictureAsJpeg(const SPictureExport& request) noexcept
{
    return common::Guarded([&] {
        kv::ComPtr<IAppRegistry> settings;
        if (FAILED(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_ALL, IAppRegistry::iid,
                                    settings.PutVoid())) ||
            !settings) {
            PictureWarn(kPictureSaveFailed);
            return E_FAIL;
        }
        int documentsFirst = 0;
        if (FAILED(settings->ReadInt(u"MainWindow", u"FlagOpen", &documentsFirst)))
            documentsFirst = 0;
        // A nonzero flag starts in the documents folder, otherwise in the folder of the last
        // successful export, which is written at the end of this function.
        std::u16string folder = documentsFirst ? PictureSetting(settings.Get(), u"MainWindow", u"DocumentsPatch")
                                               : PictureSetting(settings.Get(), u"MainWindow\\Recent", u"ImagePath");
        if (folder.size() > kPictureFileBuffer - 1)
            folder.resize(kPictureFileBuffer - 1);

        // The dialog takes its initial name from this buffer, so the zero fill makes it open with
        // none.
        std::u16string file(kPictureFileBuffer, u'\0');
        // Pairs of label and pattern, each ended by a zero; the literal's own terminator supplies
        // the second zero that closes the list.
        static const char16_t kFilter[] = u"Файлы изображений (*.jpg)\0*.jpg\0Все файлы (*.*)\0*.*\0";
        OPENFILENAMEW ofn{};
        ofn.lStructSize = sizeof ofn;
        ofn.hwndOwner = request.owner;
        ofn.lpstrFilter = kFilter;
        ofn.lpstrFile = file.data();
        ofn.nMaxFile = DWORD(kPictureFileBuffer);
        ofn.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
        ofn.lpstrDefExt = u"jpg";
        ofn.Flags = OFN_OVERWRITEPROMPT;
        if (!GetSaveFileNameW(&ofn) || !file[0])
            return S_OK;
        // Cuts the buffer to the name itself; otherwise text appended below would land behind the
        // zero padding.
        file.resize(std::char_traits<char16_t>::length(file.c_str()));

        SIZE size{0, 0};
        // Called only once a name is chosen. S_FALSE ends the export quietly and a failure goes to
        // the caller. Without a prepare step the size stays 0 by 0, no bitmap is made and the save
        // counts as failed.
        if (request.prepare) {
            const HRESULT hr = request.prepare(size);
            if (hr != S_OK)
                return FAILED(hr) ? hr : S_OK;
        }

        // The typed extension is the dialog's: a dot in a folder's name is
        // none. Another extension gives way to ".jpg"; a file of the new name
        // that the dialog did not ask about is replaced only when the user
        // agrees.
        const size_t extension = ofn.nFileExtension;
        // nFileExtension is the index just behind the dot. For "a.b/plan.png" it is 9: file[8] is
        // the dot, "png" differs from "jpg", so the name is cut to 8 characters and becomes
        // "a.b/plan.jpg". "plan.JPG" stays, as case is ignored.
        if (extension > 0 && extension <= file.size() && file[extension - 1] == u'.' &&
            kv::ToUpper(std::u16string_view(file).substr(extension)) != kv::ToUpper(u"jpg")) {
            file.resize(extension - 1);
            file += u".jpg";
            std::error_code ec;
            // The error code keeps exists from throwing on a file system error; such an error
            // counts as no file.
            if (std::filesystem::exists(kv::ToUtf8(file), ec)) {
                std::u16string question = kPictureReplaceAsk;
                question.replace(question.find(u"%s"), 2, file);
                if (MessageBoxW(GetActiveWindow(), question.c_str(), kPictureCaption, MB_YESNO | MB_ICONQUESTION) !=
                    IDYES)
                    return S_OK;
            }
        }

        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = size.cx;
        // A positive height makes a bottom-up bitmap.
        info.bmiHeader.biHeight = size.cy;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        HDC screen = GetDC(nullptr);
        HBITMAP picture = size.cx > 0 && size.cy > 0
                              ? CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0)
                              : nullptr;
        HDC dc = CreateCompatibleDC(screen);
        ReleaseDC(nullptr, screen);
        BOOL saved = FALSE;
        if (picture && dc) {
            // The old bitmap goes back before the save and the clean-up, because a bitmap still
            // selected into a device context cannot be deleted.
            HGDIOBJ old = SelectObject(dc, picture);
            if (request.draw)
                request.draw(dc, size);
            SelectObject(dc, old);
            saved = KvSaveBitmapJpeg(picture, kv::ToUtf8(file).c_str(), 0);
        }
        if (dc)
            DeleteDC(dc);
        if (picture)
            DeleteObject(picture);
        if (!saved) {
            PictureWarn(kPictureSaveFailed);
            return E_FAIL;
        }
        // Keeps the closing slash: "pics/plan.jpg" gives "pics/". A name without a slash stores an
        // empty folder.
        const size_t slash = file.rfind(u'/');
        const std::u16string savedFolder = slash == std::u16string::npos ? std::u16string() : file.substr(0, slash + 1);
        // The result is ignored: the picture is already saved, and only the next starting folder
        // depends on this.
        settings->WriteString(u"MainWindow\\Recent", u"ImagePath", savedFolder.c_str());
        MessageBoxW(GetActiveWindow(), kPictureSaveDone, kPictureCaption, MB_OK | MB_ICONINFORMATION);
        return S_OK;
    }, E_OUTOFMEMORY);
}

}  // namespace tavrin::kit
