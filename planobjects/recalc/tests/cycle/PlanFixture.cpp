/*
 * Builds a live plan for the tests by activating the document, form, master and calendar, then
 * edits it through line insertions and cell writes and reads the outcome back as text, numbers and
 * dates. Create has to succeed first, because the later methods use the pointers it fills without
 * testing them. A test then adds jobs and links, calls Commit to have the posted events delivered,
 * and reads the results. The event service sits behind a spy registered once per process, and all
 * plans share the one log it writes to.
 */
#include "PlanFixture.h"

#include "recalc/CellAccess.h"

#include <kvcom/module.h>
#include <kvcom/object.h>
#include <kvcom/text.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>

namespace recalctest {

namespace {

// Holds the class object of the real event service, fetched before the spy takes over its class
// id. It stays null when that lookup failed, which is how Create notices.
kv::ComPtr<IClassFactory>& RealServiceFactory()
{
    static kv::ComPtr<IClassFactory> f;
    return f;
}

// Forwards to the host's event service and notes what the recalculation posts.
class CEventSpy : public kv::ComImpl<CEventSpy, IEventService> {
public:
    // Goes to the kept factory and not to the class id, which by now leads to the spy's own class
    // object and would only make another spy.
    HRESULT FinalConstruct() noexcept
    {
        return RealServiceFactory()->CreateInstance(nullptr, IEventService::iid, m_real.PutVoid());
    }
    HRESULT Advise(IEventSink* sink) noexcept override { return m_real->Advise(sink); }
    HRESULT Unadvise(IEventSink* sink) noexcept override { return m_real->Unadvise(sink); }
    // An item is noted only if its kind and code can both be read, but it is forwarded either way.
    // The log therefore shows what was posted, in posting order, even if the real service then
    // returns an error.
    HRESULT PostEvent(IEventItem* item) noexcept override
    {
        int kind = 0, code = 0;
        if (item && SUCCEEDED(item->GetKind(&kind)) && kind == EK_COMMAND && SUCCEEDED(item->GetCode(&code)))
            Log().commands.push_back(code);
        return m_real->PostEvent(item);
    }
    HRESULT PostNotice(IEventItem* item) noexcept override
    {
        int kind = 0;
        LPOLESTR text = nullptr;
        if (item && SUCCEEDED(item->GetKind(&kind)) && kind == EK_MESSAGE && SUCCEEDED(item->GetText(&text)) && text)
            Log().messages.emplace_back(text);
        return S_OK;  // the notice is noted, not written to the terminal
    }
    HRESULT CreateItem(IEventItem** item) noexcept override { return m_real->CreateItem(item); }
    HRESULT Commit() noexcept override { return m_real->Commit(); }
    HRESULT GetPendingCount(int* count) noexcept override { return m_real->GetPendingCount(count); }

protected:
    ~CEventSpy() override = default;

private:
    kv::ComPtr<IEventService> m_real;
};

// The real class object must be fetched before the spy is registered under the same id, or the
// lookup could return the spy itself. A failed lookup returns normally from the lambda, so
// call_once counts it as done and later plans do not try again.
void InstallSpy()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (FAILED(CoGetClassObject(CLSID_EventService, CLSCTX_ALL, nullptr, IID_IClassFactory,
                                    RealServiceFactory().PutVoid())))
            return;
        kv::ComPtr<IClassFactory> spy;
        kv::ClassObjectOf<CEventSpy>(IID_IClassFactory, spy.PutVoid());
        DWORD cookie = 0;
        // The cookie is not kept, so the registration lasts for the rest of the process and serves
        // every later plan.
        CoRegisterClassObject(CLSID_EventService, spy.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    });
}

// The result of the read is not passed on; callers test the returned pointer instead.
kv::ComPtr<_IData> FormData(IForm* form, const char16_t* name)
{
    kv::ComPtr<_IData> data;
    osgard::GetFormPropertyData(form, name, data.GetAddressOf());
    return data;
}

}  // namespace

// Entries from successive plans pile up here until Clear is called, so a test that counts them
// should clear the log first.
EventLog& Log()
{
    static EventLog log;
    return log;
}

std::string DateText(const SYSTEMTIME& st)
{
    // Five WORD values take at most 5 digits each, so 25 digits, 4 separators and the terminator
    // need 30 bytes at most.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute);
    return buf;
}

// Seconds, milliseconds and the day of the week stay zero; the weekday is not worked out from the
// date.
SYSTEMTIME Date(int year, int month, int day, int hour, int minute)
{
    SYSTEMTIME st{};
    st.wYear = WORD(year);
    st.wMonth = WORD(month);
    st.wDay = WORD(day);
    st.wHour = WORD(hour);
    st.wMinute = WORD(minute);
    return st;
}

// Stops at the first step that fails and names it, leaving the members filled so far as they are.
// The spy goes in before anything is activated, so that the service created here by class id is
// already the spy.
std::string CPlan::Create()
{
    InstallSpy();
    if (!RealServiceFactory())
        return "no event service: " + kv::LastActivationError();
    if (FAILED(CoCreateInstance(CLSID_EventService, nullptr, CLSCTX_ALL, IEventService::iid, events.PutVoid())))
        return "no event service";
    if (FAILED(kv::CreateByProgId(u"Stavel4.Document", IQMDocument::iid, doc.PutVoid())) || !doc)
        return "no document: " + kv::LastActivationError();
    if (FAILED(doc->GetTypeManager(types.GetAddressOf())) || !types)
        return "no type manager";
    kv::ComPtr<IFormManager> fm;
    if (FAILED(doc->GetFormManager(fm.GetAddressOf())) || !fm)
        return "no form manager";
    INSERT_FORM_STRUCT s{};
    s.iFlags = IFS_CREATE | IFS_INSERT | IFS_INIT | IFS_RETURN_FORM;
    s.clsid = CLSID_FormObject;
    s.pwcFormTypeName = u"План работ";
    s.ppRetForm = form.GetAddressOf();
    if (HRESULT hr = fm->InsertForm(&s); FAILED(hr) || !form)
        return "no form: " + std::to_string(hr) + " " + kv::LastActivationError();
    CAUUID ids{};
    if (FAILED(form->GetMasterIDs(&ids)) || ids.cElems == 0)
        return "no master";
    // The id is copied out before the array is freed, since the caller owns that memory.
    const GUID first = ids.pElems[0];
    CoTaskMemFree(ids.pElems);
    if (FAILED(form->GetMaster(first, master.GetAddressOf())) || !master)
        return "no master";
    struct Set {
        const char16_t* name;
        kv::ComPtr<ILine>* root;
    };
    // Pairs each data set's property name with the member that receives its root line. AddJob and
    // AddLink insert under these roots.
    for (const Set& set : {Set{u"РаботыРесурсы", std::addressof(jobs)}, Set{u"Связи", std::addressof(links)}}) {
        kv::ComPtr<IProperty> prop;
        if (FAILED(master->GetPropertyByName(set.name, prop.GetAddressOf())) || !prop ||
            FAILED(prop->GetDataSet(set.root->GetAddressOf())) || !*set.root)
            return "no data set " + kv::ToUtf8(set.name);
    }
    kv::ComPtr<_IData> cal = FormData(form, u"Calendar");
    if (!cal || cal->QueryInterface(ICalendarSettings::iid, calendar.PutVoid()) != S_OK)
        return "no calendar";
    return {};
}

// A null parent inserts nothing and gives null back, unlike AddJob, where it means the root of the
// jobs.
kv::ComPtr<ILine> CPlan::AddLine(ILine* parent, const char16_t* type)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = type;
    s.pTypeMgr = types.Get();
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    if (parent)
        parent->InsertSubLine(&s);
    return line;
}

// The line is inserted with notification first, and its name and duration are written afterwards
// as separate edits. A null result means that no line came back or that it is not a job line.
kv::ComPtr<IPlanJobLine> CPlan::AddJob(const char16_t* name, const char16_t* duration, ILine* parent)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE;
    s.clsid = CLSID_QMPlanJobLine;
    s.pwcLineTypeName = u"Работа";
    s.pTypeMgr = types.Get();
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    (parent ? parent : jobs.Get())->InsertSubLine(&s);
    kv::ComPtr<IPlanJobLine> job = line.As<IPlanJobLine>();
    if (!job)
        return job;
    job->SetName(kv::Bstr(name));
    if (duration && *duration) {
        // Comes in whole, as a pasted job: one unit of volume, the duration entered directly.
        job->SetVolume(1.0);
        job->SetDurationCalcType(3);
        osgard::PutCellText(job.Get(), u"Duration", duration);
    }
    return job;
}

kv::ComPtr<ILine> CPlan::AddLink(IPlanJobLine* from, IPlanJobLine* to, const char16_t* delay, LinkType type)
{
    kv::ComPtr<ILine> line;
    INSERT_SUBLINE_STRUCT s{};
    // Neither ISS_INSERT nor ISS_NOTIFY is set, so this call only makes the line. The cells are
    // filled next, and the second call inserts it, so nobody is notified of a link without its
    // ends.
    s.iFlags = ISS_CREATE | ISS_INIT | ISS_RETURN_LINE;
    s.clsid = CLSID_QMLine;
    s.pwcLineTypeName = u"Связь";
    s.pTypeMgr = types.Get();
    s.iPos = ISP_LAST;
    s.ppRetLine = line.GetAddressOf();
    links->InsertSubLine(&s);
    if (!line)
        return line;
    GUID a{}, b{};
    from->GetID(&a);
    to->GetID(&b);
    osgard::PutCellGuid(line.Get(), u"StartJobID", &a);
    osgard::PutCellGuid(line.Get(), u"FinishJobID", &b);
    osgard::PutCellInt(line.Get(), u"Type", type);
    osgard::PutCellText(line.Get(), u"Delay", delay);
    // Inserted complete, as the link editor inserts it.
    INSERT_SUBLINE_STRUCT ins{};
    ins.iFlags = ISS_INSERT | ISS_NOTIFY;
    ins.pLine = line.Get();
    ins.iPos = ISP_LAST;
    links->InsertSubLine(&ins);
    return line;
}

void CPlan::SetProjectStart(const SYSTEMTIME& st)
{
    kv::ComPtr<IDateTimeData> dt = FormData(form, u"StartDate").As<IDateTimeData>();
    if (dt)
        dt->SetValue(st);
}

// AddShiftSet has to run first, because it supplies the number that SetJobShiftSet passes on. The
// seven week entries are equal, so no weekday differs from another.
void CPlan::MakeRoundTheClock()
{
    const SHIFT day{1, 0, 0, 0, 0};
    int set = 0;
    calendar->AddShiftSet(&day, 1, &set);
    const int week[7] = {0, 0, 0, 0, 0, 0, 0};
    calendar->SetWeek(GUID_NULL, week);
    calendar->SetJobShiftSet(GUID_NULL, set);
}

void CPlan::Commit()
{
    events->Commit();
}

std::u16string CPlan::FormText(const char16_t* property)
{
    kv::Bstr s;
    if (auto d = FormData(form, property))
        d->get_String(&s);
    return s.Str();
}

// Gives -1 when the property is missing or its read writes nothing.
int CPlan::FormInt(const char16_t* property)
{
    int v = -1;
    if (auto d = FormData(form, property))
        d->get_Int(&v);
    return v;
}

// Without a date to read the result is all zeros, which DateText prints as "0000-00-00 00:00", so
// a comparison with a real date fails visibly.
SYSTEMTIME CPlan::FormDate(const char16_t* property)
{
    SYSTEMTIME st{};
    if (auto dt = FormData(form, property).As<IDateTimeData>())
        dt->GetValue(&st);
    return st;
}

bool RedefineLineType(ITypeManager2* types, const char* lineName,
                      std::initializer_list<std::pair<const char*, const char*>> replace, const char* extraCells)
{
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/host/catalogue/plan.catalogue");
    if (!in)
        return false;
    // The quotes make the whole name match: Job finds "Job" but not "SubJob".
    const std::string quoted = std::string("\"") + lineName + "\"";
    std::string text, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("category ", 0) == 0) {
            text += line + "\n";
            continue;
        }
        if (line.rfind("line ", 0) == 0)
            inside = line.find(quoted) != std::string::npos;
        if (!inside)
            continue;
        // Each pair replaces the first match in a line, and later pairs see the result of earlier
        // ones: a to b followed by b to c turns a into c. The type's opening line is covered too.
        for (const auto& [from, to] : replace)
            if (const size_t at = line.find(from); at != std::string::npos)
                line.replace(at, std::strlen(from), to);
        if (line == "end") {
            // Nothing is put between this text and the closing line, so it must end with its own
            // line break.
            text += extraCells;
            inside = false;
        }
        text += line + "\n";
    }
    // If the name was not found, the text holds only the categories, so true alone does not prove
    // that the type was redefined.
    return SUCCEEDED(types->DefineTypes(kv::FromUtf8(text).c_str()));
}

JobDates ReadJob(IPlanJobLine* job)
{
    JobDates d;
    SYSTEMTIME st{};
    job->GetStartDate(&st), d.start = DateText(st);
    job->GetFinishDate(&st), d.finish = DateText(st);
    job->GetStartDateEarly(&st), d.startEarly = DateText(st);
    job->GetFinishDateEarly(&st), d.finishEarly = DateText(st);
    job->GetStartDateLate(&st), d.startLate = DateText(st);
    job->GetFinishDateLate(&st), d.finishLate = DateText(st);
    // Starting from -1 keeps an unwritten flag apart from 0 and 1. The conflict below starts from
    // CT_NONE instead.
    LONG critical = -1;
    job->GetCritical(&critical);
    d.critical = critical;
    ConflictType c = CT_NONE;
    job->GetConflict(&c);
    d.conflict = c;
    return d;
}

}  // namespace recalctest
