#include "PlanSession.h"

#include "ComTools.h"
#include "Errors.h"
#include "PlanFile.h"
#include "Progress.h"

#include "idl/Calendar.h"
#include "idl/QMJobLineLibrary.h"

#include <kvcom/errorinfo.h>
#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/text.h>
#include <kvstorage/image.h>
#include <kvstorage/storage.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace korvelt {

namespace {

// Hears every delivered batch, so a long recalculation shows that it moves.
class CProgressSink : public kv::ComImpl<CProgressSink, IEventSink> {
public:
    void SetProgress(Progress* p) { m_progress = p; }
    HRESULT OnEvents(IChangeContext* context) noexcept override
    {
        int count = 0;
        if (context)
            context->GetCount(&count);
        m_items += count;
        if (m_progress)
            m_progress->Step(m_items);
        return S_OK;
    }

protected:
    ~CProgressSink() override = default;

private:
    Progress* m_progress = nullptr;
    long m_items = 0;
};

bool HasElement(IStorage* root, const char16_t* name, bool storage)
{
    if (storage) {
        kv::ComPtr<IStorage> sub;
        return SUCCEEDED(root->OpenStorage(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub));
    }
    kv::ComPtr<IStream> stream;
    return SUCCEEDED(root->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &stream));
}

constexpr int kMaxLinesPerLine = 0xFFFF;

// The storage of the plan file that keeps the views' states.
constexpr char16_t kViewStatesStorage[] = u"Views";

bool HasAnyElement(IStorage* storage)
{
    kv::ComPtr<IEnumSTATSTG> elements;
    STATSTG st{};
    ULONG got = 0;
    if (FAILED(storage->EnumElements(0, nullptr, 0, &elements)) || !elements ||
        elements->Next(1, &st, &got) != S_OK || got != 1)
        return false;
    CoTaskMemFree(st.pwcsName);
    return true;
}

// A stream of the plan file at least this large is written straight into the
// new file when the plan is saved over it: held in memory, it would be a
// second copy of most of the plan's bytes beside the plan.
constexpr uint64_t kPlacedStreamBytes = 1u << 20;

// Above this size loading and saving take long enough to be announced.
constexpr uint64_t kLargePlanBytes = 4u << 20;

std::string NotAPlan(const std::string& what) { return "Файл не является файлом плана: " + what; }

}  // namespace

PlanSession::PlanSession(Progress* progress) : m_progress(progress)
{
    CoInitialize(nullptr);
}

PlanSession::~PlanSession()
{
    Release();
    CoUninitialize();
}

void PlanSession::Release() noexcept
{
    if (m_events && m_sink)
        m_events->Unadvise(m_sink.Get());
    m_sink = nullptr;
    m_places.clear();
    m_viewStates = nullptr;
    m_links = nullptr;
    m_jobs = nullptr;
    m_master = nullptr;
    m_form = nullptr;
    m_types = nullptr;
    m_doc = nullptr;
    m_events = nullptr;
}

void PlanSession::CreateDocument()
{
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(u"Stavel4.Document", &clsid)))
        throw CliError(kExitFile, "Документ плана (Stavel4.Document) не зарегистрирован; проверьте KORVELT_REGISTRY");
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IQMDocument, m_doc.PutVoid()), kExitFile,
          "Не удалось создать документ плана");
    Check(m_doc->GetTypeManager(&m_types), kExitFile, "У документа нет менеджера типов");
    // Without the event service nothing is recalculated, but the plan can still be shown.
    if (SUCCEEDED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IID_IEventService,
                                   m_events.PutVoid())) &&
        m_events) {
        kv::ComPtr<CProgressSink> sink;
        if (SUCCEEDED(kv::CreateObject(&sink))) {
            sink->SetProgress(m_progress);
            m_sink = sink.Get();
            m_events->Advise(m_sink.Get());
        }
    }
}

void PlanSession::CreateNew(const SYSTEMTIME& start)
{
    CreateDocument();
    kv::ComPtr<IFormTypeInfo> formType;
    Check(m_types->GetFormTypeInfoByName(kPlanFormType, &formType), kExitFile,
          "В каталоге типов нет формы \"План работ\"");
    CLSID formClass{};
    Check(formType->GetCLSID(&formClass), kExitFile, "Форма \"План работ\" не имеет класса");
    GUID formTypeID{};
    formType->GetTypeID(&formTypeID);

    kv::ComPtr<IFormManager> forms;
    Check(m_doc->GetFormManager(&forms), kExitFile, "У документа нет менеджера форм");
    kv::ComPtr<IForm> form;
    INSERT_FORM_STRUCT s{};
    s.iFlags = IFS_CREATE | IFS_INIT | IFS_INSERT | IFS_ON_CREATE | IFS_RETURN_FORM;
    s.clsid = formClass;
    s.guidFormTypeID = formTypeID;
    s.pwcFormTypeName = kPlanFormType;
    s.pTypeMgr = m_types.Get();
    s.ppRetForm = &form;
    Check(forms->InsertForm(&s), kExitFile, "Не удалось создать форму плана");
    FindPlanParts("новый план");

    auto startData = FormProperty(u"StartDate");
    kv::ComPtr<IDateTimeData> startDate;
    if (!startData || FAILED(startData.As(&startDate)) || !startDate)
        throw CliError(kExitFile, "У формы плана нет свойства StartDate");
    SYSTEMTIME st = start;
    Check(startDate->SetValue(st), kExitBadInput, "Дата начала проекта не принята");

    // The project calendar: a five-day week; the shift of a working day is
    // the calendar's own (08:00-17:00).
    kv::ComPtr<ICalendarSettings> calendar;
    if (auto cal = FormProperty(u"Calendar"); cal && SUCCEEDED(cal.As(&calendar)) && calendar) {
        const int week[7] = {CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING, CAL_DAY_WORKING,
                             CAL_DAY_WORKING, CAL_DAY_OFF,     CAL_DAY_OFF};
        calendar->SetWeek(GUID_NULL, week);
    } else {
        std::fprintf(stderr, "Предупреждение: у формы плана нет календаря проекта\n");
    }
    Recalculate();
}

void PlanSession::Open(const std::string& path)
{
    const auto file = OpenRegularFile(path, Follow::kLinks);
    if (!file)
        throw CliError(kExitFile, "Файл не найден: " + path);
    // The plan is read where it lies in the file, the sectors each read asks
    // for: the file's bytes are never held whole beside the plan. The storage
    // keeps the file it opened (a plan saved over it meanwhile is a new file).
    // A file written in place while it is read fails the reads that follow;
    // then, and whenever the file is no longer what it was when opened once
    // the plan is read, the plan is read again from the file's bytes read
    // whole, so it is never made of old and new bytes together.
    bool changed = false;
    try {
        OpenLocked(file->Fd(), uint64_t(file->Opened().st_size), path);
        changed = file->Changed();
    } catch (const CliError&) {
        if (!file->Changed())
            throw;
        changed = true;
    }
    if (!changed)
        return;
    Release();
    OpenImage(file->ReadAll(path), path);
}

void PlanSession::OpenLocked(int fd, uint64_t size, const std::string& path)
{
    uint8_t head[512];
    ssize_t got = 0;
    do
        got = ::pread(fd, head, sizeof head, 0);
    while (got < 0 && errno == EINTR);
    if (got != ssize_t(sizeof head) || !kv::StgIsStorageImage(std::vector<uint8_t>(head, head + sizeof head)))
        throw CliError(kExitFile, NotAPlan(path));
    kv::ComPtr<IStorage> root;
    const HRESULT hr = kv::StgOpenStorageOnFile(fd, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, &root);
    if (FAILED(hr) || !root)
        throw CliError(kExitFile, "Файл плана повреждён: " + path + " — " + FailureText(hr));
    LoadFrom(root.Get(), path, size);
    if (FAILED(kv::StgListStreamPlaces(root.Get(), kPlacedStreamBytes, m_places)))
        m_places.clear();
}

void PlanSession::OpenBytes(const std::vector<uint8_t>& bytes, const std::string& what)
{
    std::vector<uint8_t> image;
    try {
        image = bytes;
    } catch (const std::bad_alloc&) {
        throw CliError(kExitFile, "Недостаточно памяти для плана");
    }
    OpenImage(std::move(image), what);
}

void PlanSession::OpenImage(std::vector<uint8_t>&& bytes, const std::string& what)
{
    kv::SharedImage shared;
    try {
        shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    } catch (const std::bad_alloc&) {
        throw CliError(kExitFile, "Недостаточно памяти для плана");
    }
    OpenShared(std::move(shared), what);
}

void PlanSession::OpenShared(kv::SharedImage bytes, const std::string& what)
{
    if (!bytes)
        bytes = std::make_shared<const std::vector<uint8_t>>();
    const std::string shown = what.empty() ? "сохранённое состояние" : what;
    if (!what.empty() && !kv::StgIsStorageImage(*bytes))
        throw CliError(kExitFile, NotAPlan(what));
    const uint64_t size = bytes->size();
    // The storage keeps the bytes themselves: the streams are read where they lie.
    kv::ComPtr<IStorage> root;
    const HRESULT hr = kv::StgOpenStorageOnImage(std::move(bytes), STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, &root);
    if (FAILED(hr) || !root) {
        if (what.empty())
            throw CliError(kExitFile, "Сохранённое состояние плана повреждено: " + FailureText(hr));
        throw CliError(kExitFile, "Файл плана повреждён: " + what + " — " + FailureText(hr));
    }
    LoadFrom(root.Get(), shown, size);
}

void PlanSession::LoadFrom(IStorage* root, const std::string& what, uint64_t bytes)
{
    CLSID rootClass{};
    if (SUCCEEDED(ReadClassStg(root, &rootClass)) && rootClass != GUID_NULL && rootClass != CLSID_QMDocument)
        throw CliError(kExitFile, NotAPlan(what));
    if (!HasElement(root, u"TypeManager", true) || !HasElement(root, u"DocData", false) ||
        !HasElement(root, u"FormManager", true))
        throw CliError(kExitFile, NotAPlan(what));

    CreateDocument();
    kv::ComPtr<IPersistStorage> persist;
    Check(m_doc.As(&persist), kExitFile, "Документ не умеет загружаться");
    if (m_progress) {
        // Loading gives no steps to count; a large plan is named before it starts.
        if (bytes > kLargePlanBytes)
            m_progress->Announce("Загрузка плана");
        else
            m_progress->Begin("Загрузка плана");
    }
    const HRESULT hr = persist->Load(root);
    if (m_progress)
        m_progress->End();
    if (FAILED(hr))
        throw CliError(kExitFile, "Файл плана повреждён: " + what + " — " + FailureText(hr));
    FindPlanParts(what);
    // The views' states go with the plan; a plan without them, or with
    // damaged ones, opens all the same.
    kv::ComPtr<IStorage> views;
    if (SUCCEEDED(root->OpenStorage(kViewStatesStorage, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0,
                                    &views)) &&
        views) {
        m_viewStates = nullptr;
        if (IStorage* kept = ViewStates(); !kept || FAILED(views->CopyTo(0, nullptr, nullptr, kept)))
            m_viewStates = nullptr;
    }
    PostFinishingSteps();
    Recalculate();
}

void PlanSession::PostFinishingSteps()
{
    kv::ComPtr<IEventItem> item;
    GUID form{};
    if (!m_events || !m_form || FAILED(m_form->GetID(&form)) || FAILED(m_events->CreateItem(&item)) || !item)
        return;
    item->SetKind(EK_COMMAND);
    item->SetCode(EC_RECALC_ALL);
    item->SetFormID(form);
    m_events->PostEvent(item.Get());
}

void PlanSession::FindPlanParts(const std::string& what)
{
    kv::ComPtr<IFormManager> forms;
    Check(m_doc->GetFormManager(&forms), kExitFile, "У документа нет менеджера форм");
    tagCAUUID ids{};
    forms->GetFormIDs(&ids);
    kv::ComPtr<IForm> chosen;
    for (ULONG i = 0; i < ids.cElems; ++i) {
        kv::ComPtr<IForm> form;
        if (FAILED(forms->GetForm(ids.pElems[i], &form)) || !form)
            continue;
        kv::ComPtr<IFormTypeInfo> info;
        kv::Bstr typeName;
        if (SUCCEEDED(form->GetTypeInfo(&info)) && info)
            info->GetTypeName(&typeName);
        if (typeName.View() == kPlanFormType) {
            chosen = form;
            break;
        }
    }
    CoTaskMemFree(ids.pElems);
    if (!chosen)
        throw CliError(kExitFile, "В файле нет формы \"План работ\": " + what);
    m_form = chosen;

    tagCAUUID masters{};
    m_form->GetMasterIDs(&masters);
    for (ULONG i = 0; i < masters.cElems && !m_master; ++i) {
        kv::ComPtr<IMaster> master;
        kv::ComPtr<IProperty> jobs;
        if (SUCCEEDED(m_form->GetMaster(masters.pElems[i], &master)) && master &&
            SUCCEEDED(master->GetPropertyByName(kJobsDataSet, &jobs)) && jobs)
            m_master = master;
    }
    CoTaskMemFree(masters.pElems);
    if (!m_master)
        throw CliError(kExitFile, "В форме плана нет расчёта с работами: " + what);

    auto dataSet = [&](const char16_t* name) {
        kv::ComPtr<IProperty> prop;
        kv::ComPtr<ILine> root;
        if (FAILED(m_master->GetPropertyByName(name, &prop)) || !prop || FAILED(prop->GetDataSet(&root)) || !root)
            throw CliError(kExitFile, "В плане нет набора данных \"" + kv::ToUtf8(name) + "\": " + what);
        return root;
    };
    m_jobs = dataSet(kJobsDataSet);
    m_links = dataSet(kLinksDataSet);
}

std::vector<uint8_t> PlanImage::Bytes() const { return kv::JoinRuns(m_runs); }

std::vector<uint8_t> PlanSession::SaveBytes(const std::string& what) { return SaveImage(what).Bytes(); }

PlanImage PlanSession::SaveImage(const std::string& what, int placeFd)
{
    // A line stores how many lines it holds in 16 bits; a data set above that
    // cannot be written, and the document would only answer E_FAIL.
    for (auto [root, name] : {std::pair{m_jobs.Get(), kJobsDataSet}, std::pair{m_links.Get(), kLinksDataSet}}) {
        int count = 0;
        if (root && SUCCEEDED(root->GetSubLineCount(GUID_NULL, &count, 1)) && count > kMaxLinesPerLine)
            throw CliError(kExitFile, "Набор данных \"" + kv::ToUtf8(name) + "\" содержит " + std::to_string(count) +
                                          " строк первого уровня, а файл плана хранит не более " +
                                          std::to_string(kMaxLinesPerLine) + ": " + what);
    }
    auto fail = [&](const std::string& message, HRESULT hr) {
        throw CliError(kExitFile, message + ": " + what + " — " + FailureText(hr));
    };
    if (m_progress)
        m_progress->Begin("Сохранение плана");
    // The compound file is built in memory and written as one image, each
    // stream once and the large ones where the storage keeps them; the file on
    // disk is replaced whole by the caller, under its lock.
    PlanImage image;
    HRESULT hr;
    {
        kv::ComPtr<IStorage>& root = image.m_root;
        hr = kv::StgCreateDocfileInMemory(STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, &root);
        if (hr == E_OUTOFMEMORY)
            fail("Недостаточно памяти для плана", hr);
        if (FAILED(hr) || !root)
            fail("Не удалось создать файл", hr);
        if (placeFd >= 0 && !m_places.empty())
            (void)kv::StgPlaceStreams(root.Get(), placeFd, m_places);
        WriteClassStg(root.Get(), CLSID_QMDocument);
        kv::ComPtr<IPersistStorage> persist;
        if (FAILED(hr = m_doc.As(&persist)) || FAILED(hr = persist->Save(root.Get(), FALSE)))
            fail("Не удалось сохранить план", hr);
        if (m_viewStates && HasAnyElement(m_viewStates.Get())) {
            kv::ComPtr<IStorage> views;
            if (FAILED(hr = root->CreateStorage(kViewStatesStorage, STGM_CREATE | STGM_READWRITE |
                                                                       STGM_SHARE_EXCLUSIVE,
                                                0, 0, &views)) ||
                FAILED(hr = m_viewStates->CopyTo(0, nullptr, nullptr, views.Get())) ||
                FAILED(hr = views->Commit(STGC_DEFAULT)))
                fail("Не удалось сохранить состояние видов", hr);
        }
        if (FAILED(hr = root->Commit(STGC_DEFAULT)) ||
            FAILED(hr = kv::StgWriteImageRuns(root.Get(), image.m_head, image.m_runs)))
            fail("Не удалось записать файл", hr);
        persist->SaveCompleted(nullptr);
        // The next save of the plan expects its large streams where this one
        // put them.
        if (FAILED(kv::StgListStreamPlaces(root.Get(), kPlacedStreamBytes, m_places)))
            m_places.clear();
    }
    if (m_progress)
        m_progress->End();
    return image;
}

IStorage* PlanSession::ViewStates()
{
    if (m_viewStates)
        return m_viewStates.Get();
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> storage;
    if (FAILED(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes)) ||
        FAILED(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                            &storage)))
        return nullptr;
    m_viewStates = storage;
    return m_viewStates.Get();
}

void PlanSession::Save(const std::string& path)
{
    if (m_places.empty()) {
        const PlanImage image = SaveImage(path);
        PlanFile file(path, PlanFile::Mode::kNewOrExisting);
        file.Replace(image.Runs(), nullptr);
        return;
    }
    // A plan saved or opened before writes its large streams straight into
    // the new file, at the places they had then: neither held in fresh
    // memory nor copied from there.
    PlanFile file(path, PlanFile::Mode::kNewOrExisting);
    const PlanImage image = SaveImage(path, file.BeginPlan());
    file.Replace(image.Runs(), nullptr);
}

void PlanSession::Recalculate()
{
    if (!m_events)
        return;
    if (m_progress)
        m_progress->Begin("Пересчёт плана (изменений)");
    kv::ClearError();
    const HRESULT hr = m_events->Commit();
    if (m_progress)
        m_progress->End();
    Check(hr, kExitBadInput, "Пересчёт плана не удался");
    // The recalc module tells what stopped it as error information of the
    // thread; the delivery itself still succeeds.
    if (const std::u16string why = kv::TakeErrorDescription(); !why.empty())
        std::fprintf(stderr, "Пересчёт: %s\n", kv::ToUtf8(why).c_str());
}

kv::ComPtr<_IData> PlanSession::FormProperty(std::u16string_view name) const
{
    kv::ComPtr<IProperty> prop;
    kv::ComPtr<_IData> data;
    const std::u16string n(name);
    if (m_form && SUCCEEDED(m_form->GetPropertyByName(n.c_str(), &prop)) && prop)
        prop->GetDataCell(&data);
    return data;
}

std::vector<kv::ComPtr<ILine>> PlanSession::JobLines() const { return SubLines(m_jobs.Get(), GUID_JobLineType, false); }

std::vector<kv::ComPtr<ILine>> PlanSession::LinkLines() const
{
    GUID type{};
    kv::ComPtr<ILineTypeInfo> info;
    if (m_types && SUCCEEDED(m_types->GetLineTypeInfoByName(kLinkLineType, &info)) && info)
        info->GetTypeID(&type);
    return SubLines(m_links.Get(), type, false);
}

bool PlanSession::IsGroup(ILine* job)
{
    int count = 0;
    return job && SUCCEEDED(job->GetSubLineCount(GUID_JobLineType, &count, 1)) && count > 0;
}

}  // namespace korvelt
