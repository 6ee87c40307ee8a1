#include "TemplateFile.h"

#include "model/TemplateStream.h"

#include "common/Guarded.h"

#include "idl/Host.h"

#include <kvcom/module.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>
#include <kvwin/windows.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

namespace reports {

namespace {

constexpr char16_t kCaption[] = u"Korvelt";
constexpr char16_t kLoadFailed[] = u"Ошибка при загрузке файла шаблонов.";
constexpr char16_t kCreateFailed[] = u"Ошибка при создании файла шаблонов.";
constexpr DWORD kReadExclusive = STGM_READ | STGM_SHARE_EXCLUSIVE;
constexpr DWORD kWriteExclusive = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

std::filesystem::path PathOf(const std::u16string& text) { return std::filesystem::path(kv::ToUtf8(text)); }

void Tell(const char16_t* text) { MessageBoxW(GetActiveWindow(), text, kCaption, MB_OK); }

// Writes the list as the file's one stream into a new compound file.
HRESULT WriteFile(const std::u16string& path, const std::vector<CReportTemplate>& list, DWORD createMode)
{
    kv::ComPtr<IStorage> storage;
    HRESULT hr = StgCreateDocfile(path.c_str(), kWriteExclusive | createMode, 0, &storage);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IStream> stream;
    hr = storage->CreateStream(kTemplateStreamName, STGM_CREATE | kWriteExclusive, 0, 0, &stream);
    if (SUCCEEDED(hr))
        hr = SaveTemplateList(stream, list);
    stream = nullptr;
    if (SUCCEEDED(hr))
        hr = storage->Commit(STGC_DEFAULT);
    return hr;
}

// A name beside `path` that no other program writes at the same time.
std::u16string ScratchNameFor(const std::u16string& path)
{
    return path + u".new." + kv::FromUtf8(std::to_string(getpid()));
}

// Proves that a file opens as a compound file with the template stream.
HRESULT CheckReadable(const std::u16string& path)
{
    kv::ComPtr<IStorage> storage;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, kReadExclusive, nullptr, 0, &storage);
    if (FAILED(hr))
        return hr;
    kv::ComPtr<IStream> stream;
    return storage->OpenStream(kTemplateStreamName, nullptr, kReadExclusive, 0, &stream);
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
    const std::u16string fresh = ScratchNameFor(path);
    std::error_code ec, ignored;
    HRESULT hr = common::Guarded([&] { return WriteFile(fresh, BuiltInTemplates(), STGM_CREATE); });
    if (SUCCEEDED(hr))
        hr = CheckReadable(fresh);
    if (SUCCEEDED(hr)) {
        std::filesystem::create_hard_link(PathOf(fresh), PathOf(path), ec);
        // A folder whose file system has no hard links takes the whole file
        // by renaming, unless another program's file is there by now.
        if (ec && ec != std::errc::file_exists && !std::filesystem::exists(PathOf(path), ignored)) {
            ec.clear();
            std::filesystem::rename(PathOf(fresh), PathOf(path), ec);
        }
        if (ec && ec != std::errc::file_exists)
            hr = STG_E_WRITEFAULT;
    }
    std::filesystem::remove(PathOf(fresh), ignored);
    if (FAILED(hr))
        Tell(kCreateFailed);
    return hr;
}

HRESULT LoadTemplateFile(const std::u16string& path, std::vector<CReportTemplate>& list)
{
    kv::ComPtr<IStorage> storage;
    HRESULT hr = StgOpenStorage(path.c_str(), nullptr, kReadExclusive, nullptr, 0, &storage);
    if (hr == STG_E_FILENOTFOUND) {
        WriteDefaultTemplates(path);
        hr = StgOpenStorage(path.c_str(), nullptr, kReadExclusive, nullptr, 0, &storage);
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
    const std::u16string fresh = ScratchNameFor(path);
    std::error_code ec;
    HRESULT hr = common::Guarded([&] { return WriteFile(fresh, list, STGM_CREATE); });
    if (SUCCEEDED(hr))
        hr = CheckReadable(fresh);
    if (SUCCEEDED(hr)) {
        std::filesystem::rename(PathOf(fresh), PathOf(path), ec);
        if (ec)
            hr = STG_E_WRITEFAULT;
    }
    if (FAILED(hr)) {
        std::filesystem::remove(PathOf(fresh), ec);
        Tell(kLoadFailed);  // the one message the user knows for the template file
    }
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
    m_loaded = SUCCEEDED(LoadTemplateFile(m_path, m_templates));
}

CTemplateKeeper::CTemplateKeeper(std::u16string path) : m_path(std::move(path))
{
    m_loaded = SUCCEEDED(LoadTemplateFile(m_path, m_templates));
}

CTemplateKeeper::~CTemplateKeeper()
{
    // A list that did not load whole would overwrite the user's templates.
    if (m_loaded)
        SaveTemplateFile(m_path, m_templates);
}

}  // namespace reports
