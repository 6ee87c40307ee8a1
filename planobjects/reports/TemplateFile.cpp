#include "TemplateFile.h"

#include "model/TemplateStream.h"

#include "common/Guarded.h"
#include "common/files/SafeFile.h"

#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/image.h>
#include <kvstorage/storage.h>
#include <kvwin/windows.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>

namespace reports {

namespace {

constexpr char16_t kCaption[] = u"Korvelt";
constexpr char16_t kLoadFailed[] = u"Ошибка при загрузке файла шаблонов.";
constexpr char16_t kCreateFailed[] = u"Ошибка при создании файла шаблонов.";
constexpr DWORD kReadExclusive = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWriteExclusive = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::filesystem::path PathOf(const std::u16string& text) { return std::filesystem::path(kv::ToUtf8(text)); }

void Tell(const char16_t* text) { MessageBoxW(GetActiveWindow(), text, kCaption, MB_OK); }

// The file image of a list: a compound file with the list as its one stream.
HRESULT TemplateImage(const std::vector<CReportTemplate>& list, std::vector<uint8_t>& image)
{
    kv::ComPtr<IStorage> storage;
    HRESULT hr = kv::StgCreateDocfileInMemory(kWriteExclusive | STGM_CREATE, &storage);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IStream> stream;
    hr = storage->CreateStream(kTemplateStreamName, STGM_CREATE | kWriteExclusive, 0, 0, &stream);
    if (SUCCEEDED(hr))
        hr = SaveTemplateList(stream, list);
    stream = nullptr;
    if (SUCCEEDED(hr))
        hr = storage->Commit(STGC_DEFAULT);
    if (SUCCEEDED(hr))
        hr = kv::StgWriteImage(storage.Get(), image);
    return hr;
}

// The bytes of a list's stream: what tells whether the list changed (the
// file image also holds the time it was made).
HRESULT TemplateStreamBytes(const std::vector<CReportTemplate>& list, std::vector<uint8_t>& bytes)
{
    kv::ComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (SUCCEEDED(hr))
        hr = SaveTemplateList(stream, list);
    ULARGE_INTEGER end{};
    if (SUCCEEDED(hr))
        hr = stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_CUR, &end);
    HGLOBAL memory = nullptr;
    if (SUCCEEDED(hr))
        hr = GetHGlobalFromStream(stream.Get(), &memory);
    if (SUCCEEDED(hr)) {
        const auto* data = static_cast<const uint8_t*>(GlobalLock(memory));
        bytes.assign(data, data + end.QuadPart);
        GlobalUnlock(memory);
    }
    return hr;
}

// Opens the template file for reading. Only a regular file is read: a pipe
// or a folder at its name is refused at once, never waited on.
HRESULT OpenTemplateStorage(const std::u16string& path, kv::ComPtr<IStorage>& storage)
{
    common::InputFile file(kv::ToUtf8(path));
    if (file.Missing())
        return STG_E_FILENOTFOUND;
    if (!file.IsOpen())
        return STG_E_ACCESSDENIED;
    return kv::StgOpenStorageOnFile(file.Fd(), kReadExclusive, nullptr, &storage);
}

// Writes a template list's file image to a private temporary file and puts
// it in place whole. A link at the file's name is replaced, never followed,
// and the temporary file has no name anyone could plant a link at first.
HRESULT PutImage(const std::u16string& path, const std::vector<uint8_t>& image,
                 common::OutputFile::Placement placement)
{
    // The image must open as a template file before it replaces one.
    kv::ComPtr<IStorage> check;
    kv::ComPtr<IStream> stream;
    HRESULT hr = kv::StgOpenStorageOnImage(std::vector<uint8_t>(image), kReadExclusive, nullptr, &check);
    if (SUCCEEDED(hr))
        hr = check->OpenStream(kTemplateStreamName, nullptr, kReadExclusive, 0, &stream);
    if (FAILED(hr))
        return hr;
    common::OutputFile file(kv::ToUtf8(path), nullptr, common::OutputFile::Links::kReplace);
    if (!file.Write(image.data(), image.size()) || !file.Commit(placement))
        return file.Fault().error == ENOSPC ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
    return S_OK;
}

}  // namespace

std::u16string GetProgramFolder()
{
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    std::u16string folder = ec ? std::u16string() : kv::FromUtf8(exe.parent_path().string());
    if (folder.empty() || folder.back() != u'/')
        folder += u'/';
    return folder;
}

std::u16string EnsureFolderPath(std::u16string path)
{
    std::error_code ec;
    if (!path.empty() && !std::filesystem::is_directory(PathOf(path), ec))
        std::filesystem::create_directories(PathOf(path), ec);  // a failure shows when the file is opened
    return path;
}

std::u16string ChooseTemplateFolder(const std::u16string& configured)
{
    std::error_code ec;
    if (!configured.empty() && std::filesystem::is_directory(PathOf(configured), ec))
        return EnsureFolderPath(configured);
    return EnsureFolderPath(GetProgramFolder() + u"Templates");
}

std::u16string GetTemplateFolder()
{
    kv::ComPtr<IAppRegistry> settings;
    if (FAILED(CoCreateInstance(CLSID_QMAppRegistry, nullptr, CLSCTX_INPROC_SERVER, IID_IAppRegistry,
                                settings.PutVoid())) ||
        !settings)
        return {};
    kv::Bstr value;
    std::u16string configured;
    if (settings->ReadString(u"MainWindow", u"ShablonPatch", &value) == S_OK)
        configured = value.Str();
    return ChooseTemplateFolder(configured);
}

std::u16string TemplateFilePath(const std::u16string& folder)
{
    if (!folder.empty() && folder.back() == u'/')
        return folder + kTemplateFileName;
    return folder + u'/' + kTemplateFileName;
}

HRESULT WriteDefaultTemplates(const std::u16string& path)
{
    // Written aside and linked in whole: a program reading the file at the
    // same time never sees it half written, and of two programs making it at
    // once the first one's file stays.
    std::vector<uint8_t> image;
    HRESULT hr = common::Guarded([&] { return TemplateImage(BuiltInTemplates(), image); });
    if (SUCCEEDED(hr))
        hr = PutImage(path, image, common::OutputFile::Placement::kKeepExisting);
    if (FAILED(hr))
        Tell(kCreateFailed);
    return hr;
}

HRESULT LoadTemplateFile(const std::u16string& path, std::vector<CReportTemplate>& list)
{
    kv::ComPtr<IStorage> storage;
    HRESULT hr = OpenTemplateStorage(path, storage);
    if (hr == STG_E_FILENOTFOUND) {
        WriteDefaultTemplates(path);
        hr = OpenTemplateStorage(path, storage);
    }
    kv::ComPtr<IStream> stream;
    if (SUCCEEDED(hr))
        hr = storage->OpenStream(kTemplateStreamName, nullptr, kReadExclusive, 0, &stream);
    if (SUCCEEDED(hr))
        hr = LoadTemplateList(stream, list);
    if (FAILED(hr))
        Tell(kLoadFailed);
    return hr;
}

HRESULT SaveTemplateFile(const std::u16string& path, const std::vector<CReportTemplate>& list)
{
    std::vector<uint8_t> image;
    HRESULT hr = common::Guarded([&] { return TemplateImage(list, image); });
    if (SUCCEEDED(hr))
        hr = PutImage(path, image, common::OutputFile::Placement::kReplace);
    if (FAILED(hr))
        Tell(kLoadFailed);  // the one message the user knows for the template file
    return hr;
}

HRESULT LoadTemplates(std::vector<CReportTemplate>& list)
{
    const std::u16string folder = GetTemplateFolder();
    if (folder.empty()) {
        Tell(kLoadFailed);
        return E_FAIL;
    }
    return LoadTemplateFile(TemplateFilePath(folder), list);
}

HRESULT SaveTemplates(const std::vector<CReportTemplate>& list)
{
    const std::u16string folder = GetTemplateFolder();
    if (folder.empty()) {
        Tell(kLoadFailed);
        return E_FAIL;
    }
    return SaveTemplateFile(TemplateFilePath(folder), list);
}

CTemplateKeeper::CTemplateKeeper()
{
    const std::u16string folder = GetTemplateFolder();
    if (folder.empty()) {
        Tell(kLoadFailed);
        return;
    }
    m_path = TemplateFilePath(folder);
    Load();
}

CTemplateKeeper::CTemplateKeeper(std::u16string path) : m_path(std::move(path)) { Load(); }

void CTemplateKeeper::Load()
{
    m_loaded = SUCCEEDED(LoadTemplateFile(m_path, m_templates)) &&
               SUCCEEDED(common::Guarded([&] { return TemplateStreamBytes(m_templates, m_loadedList); }));
}

CTemplateKeeper::~CTemplateKeeper()
{
    // A list that did not load whole would overwrite the user's templates,
    // and a list nobody changed is not written at all.
    if (!m_loaded)
        return;
    std::vector<uint8_t> list;
    if (SUCCEEDED(common::Guarded([&] { return TemplateStreamBytes(m_templates, list); })) && list == m_loadedList)
        return;
    SaveTemplateFile(m_path, m_templates);
}

}  // namespace reports
