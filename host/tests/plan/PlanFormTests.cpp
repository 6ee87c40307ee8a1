// The plan's form as the document and the views use it, through the
// registry: the form, its master, the lines of Ostrel and Brask, the
// calendar data object, the event service and the undo driver.
#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMPlanningObjectsLibrary.h"
#include "idl/Undo.h"

#include <kvcom/module.h>
#include <kvcom/ole.h>
#include <kvcom/ptr.h>
#include <kvcom/text.h>
#include <kvstorage/storage.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

// A plain copy of an event item's fields, so tests can compare them after delivery is over. Every
// field starts at zero, so a getter that writes nothing leaves a zero GUID or number here.
struct Seen {
    int kind = 0;
    GUID form{}, master{}, property{}, object{};
    int code = 0;
    int param1 = 0;
};

// The getters' results are not checked. A failed one shows up later, when a test compares the
// field with the ID or code it expects.
Seen Read(IEventItem* item)
{
    Seen s;
    item->GetKind(&s.kind);
    item->GetFormID(&s.form);
    item->GetMasterID(&s.master);
    item->GetPropertyID(&s.property);
    item->GetObjectID(&s.object);
    item->GetCode(&s.code);
    item->GetParam1(&s.param1);
    return s;
}

// What the plan master's recalc module sees: the items of each Recalc.
std::vector<Seen> g_moduleItems;
// Both counters are globals because the test holds only the class factory, not the module
// instances made from it. SetUp resets them after the form is built, so what its creation caused
// is not counted.
int g_moduleCalls = 0;

// Stands in the registry's place for the plan master's recalc module. It computes nothing: it
// reads the master's change context to the end and copies each item into g_moduleItems.
class CRecordingModule : public kv::ComImpl<CRecordingModule, _IRecalcModule, IRecalcModule> {
public:
    HRESULT SetSite(IUnknown* site, DWORD cookie) noexcept override
    {
        // The old site is dropped first, so if the new one lacks IRecalcModuleSite the pointer
        // stays null and Recalc answers E_FAIL instead of asking a former site.
        m_site = nullptr;
        if (site)
            site->QueryInterface(IID_IRecalcModuleSite, m_site.PutVoid());
        m_cookie = cookie;
        return S_OK;
    }
    // The module is not handed the changes. It gets from its site and cookie to the master, from
    // the master to its change context, and then reads items until Next stops answering S_OK. The
    // call is counted before any of this can fail.
    HRESULT Recalc() noexcept override
    {
        ++g_moduleCalls;
        kv::ComPtr<IUnknown> unk;
        kv::ComPtr<_IMaster> master;
        kv::ComPtr<IDispatch> disp;
        kv::ComPtr<IChangeContext> ctx;
        if (!m_site || FAILED(m_site->GetMaster(m_cookie, &unk)) ||
            unk->QueryInterface(IID__IMaster, master.PutVoid()) != S_OK ||
            FAILED(master->get_ChangeContext(&disp)) || !disp ||
            disp->QueryInterface(IID_IChangeContext, ctx.PutVoid()) != S_OK)
            return E_FAIL;
        kv::ComPtr<IEventItem> item;
        while (ctx->Next(&item) == S_OK)
            g_moduleItems.push_back(Read(item));
        return S_OK;
    }

protected:
    ~CRecordingModule() override = default;

private:
    kv::ComPtr<IRecalcModuleSite> m_site;
    DWORD m_cookie = 0;
};

// An advised listener, as the form manager is: it recalculates the form an
// item names.
class CSink : public kv::ComImpl<CSink, IEventSink> {
public:
    std::vector<Seen> items;
    // Not counted as a reference: the fixture owns the form and unadvises the sinks before it goes
    // away. Left null, the sink only records and recalculates nothing.
    IForm* form = nullptr;
    HRESULT OnEvents(IChangeContext* ctx) noexcept override
    {
        kv::ComPtr<IEventItem> item;
        bool ours = false;
        GUID formID{};
        if (form)
            form->GetID(&formID);
        // The loop reads on after a match, so that items holds the whole batch. One matching item
        // is enough to set the flag, and a batch with ten of them still leads to a single Recalc.
        while (ctx->Next(&item) == S_OK) {
            items.push_back(Read(item));
            ours = ours || (form && items.back().form == formID);
        }
        if (ours) {
            // The loop above has read the context to its end. Without the rewind, Recalc would be
            // given a context with nothing left to read.
            ctx->Reset();
            form->Recalc(ctx);
        }
        return S_OK;
    }

protected:
    ~CSink() override = default;
};

// A failed creation is recorded with EXPECT and the pointer is still returned, because ASSERT
// macros only compile in functions returning void. Callers that need the object must check it
// themselves; the same holds for the fixture's other helpers that return a pointer.
template <class T>
kv::ComPtr<T> Create(REFCLSID clsid)
{
    kv::ComPtr<T> p;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, T::iid, p.PutVoid()), S_OK);
    return p;
}

// A compound file held wholly in memory. TRUE ties the global memory to the lock bytes object, and
// the storage keeps its own reference to that object, so the local pointer may go when the
// function returns.
kv::ComPtr<IStorage> MemoryStorage()
{
    kv::ComPtr<ILockBytes> bytes;
    kv::ComPtr<IStorage> stg;
    EXPECT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes), S_OK);
    EXPECT_EQ(StgCreateDocfileOnILockBytes(bytes, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &stg), S_OK);
    return stg;
}

// Builds a fresh plan form for each test, with two listeners on the shared event service. Edits
// only queue items; tests call Commit to have them delivered, and clear a sink's items when they
// care only about what follows.
class PlanForm : public testing::Test {
protected:
    void SetUp() override
    {
        kv::ComPtr<kv::ClassFactory<CRecordingModule>> factory;
        ASSERT_EQ(kv::CreateObject(factory.ReleaseAndGetAddressOf()), S_OK);
        // Registered before the form is made, so that the recording class is already there when
        // the plan's master looks for its recalc module.
        ASSERT_EQ(CoRegisterClassObject(CLSID_QMPlanMasterRecalcModule, factory.Get(), CLSCTX_INPROC_SERVER,
                                        REGCLS_MULTIPLEUSE, &m_moduleCookie),
                  S_OK);
        types = Create<ITypeManager2>(CLSID_DocumentTypeManager);
        ASSERT_TRUE(types);
        ASSERT_EQ(types->Init(), S_OK);
        events = Create<IEventService>(CLSID_EventService);
        ASSERT_TRUE(events);
        events->Commit();  // nothing of an earlier test stays queued
        form = NewPlanForm();
        ASSERT_TRUE(form);
        ASSERT_EQ(kv::CreateObject(sinkA.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(kv::CreateObject(sinkB.ReleaseAndGetAddressOf()), S_OK);
        events->Advise(sinkA.Get());
        events->Advise(sinkB.Get());
        // Only sinkA gets the form. With both set, each batch would be recalculated twice; sinkB
        // stays a pure recorder to compare with.
        sinkA->form = form.Get();
        g_moduleItems.clear();
        g_moduleCalls = 0;
    }
    void TearDown() override
    {
        // TearDown also runs when an ASSERT stopped SetUp, so a sink may not have been created
        // yet. The listeners leave before the last Commit, so the items it flushes reach neither
        // of them.
        for (CSink* s : {sinkA.Get(), sinkB.Get()})
            if (s)
                events->Unadvise(s);
        events->Commit();
        CoRevokeClassObject(m_moduleCookie);
    }

    // Makes a form the way a new document would, from the type registered under this name. Answers
    // null when the type is not found or Init fails.
    kv::ComPtr<IForm> NewPlanForm()
    {
        kv::ComPtr<IFormTypeInfo> info;
        EXPECT_EQ(types->GetFormTypeInfoByName(u"План работ", &info), S_OK);
        auto f = Create<IForm>(CLSID_FormObject);
        if (!f || !info || f->Init(info, 0) != S_OK)
            return nullptr;
        return f;
    }

    // Answers null for a form without masters. The ID array is allocated by the form and has to be
    // freed here, after the first ID has been used.
    kv::ComPtr<IMaster> FirstMaster(IForm* f)
    {
        CAUUID ids{};
        EXPECT_EQ(f->GetMasterIDs(&ids), S_OK);
        kv::ComPtr<IMaster> m;
        if (ids.cElems)
            EXPECT_EQ(f->GetMaster(ids.pElems[0], &m), S_OK);
        CoTaskMemFree(ids.pElems);
        return m;
    }

    // Reaches a data set by the name of its property and answers the root line that holds its
    // lines. The property's own ID is given back on request, since event items name the property
    // and not the root.
    static kv::ComPtr<ILine> DataSet(IMaster* m, const char16_t* name, GUID* propertyID = nullptr)
    {
        kv::ComPtr<IProperty> p;
        kv::ComPtr<ILine> root;
        EXPECT_EQ(m->GetPropertyByName(name, &p), S_OK);
        if (p) {
            EXPECT_EQ(p->GetDataSet(&root), S_OK);
            if (propertyID)
                p->GetID(propertyID);
        }
        return root;
    }

    // Appends a fully set up line of the named type. ISS_NOTIFY matters to the tests: the insert
    // has to queue its event item as an edit in the program would.
    kv::ComPtr<ILine> InsertLine(ILine* root, const char16_t* typeName)
    {
        INSERT_SUBLINE_STRUCT s{};
        kv::ComPtr<ILine> line;
        s.iFlags = ISS_CREATE | ISS_INIT | ISS_INSERT | ISS_NOTIFY | ISS_RETURN_LINE | ISS_RETURN_ID;
        s.pwcLineTypeName = typeName;
        s.pTypeMgr = types.Get();
        s.iPos = ISP_LAST;
        s.ppRetLine = &line;
        EXPECT_EQ(root->InsertSubLine(&s), S_OK);
        return line;
    }

    // The cell is only a step on the way: callers read and write through the data object it holds.
    // Null comes back if the line has no cell of that name.
    static kv::ComPtr<_IData> Cell(ILine* line, const char16_t* name)
    {
        kv::ComPtr<ICell> cell;
        kv::ComPtr<_IData> data;
        kv::Bstr n(name);
        EXPECT_EQ(line->GetCellByName(n.Get(), &cell), S_OK);
        if (cell)
            cell->GetData(&data);
        return data;
    }

    // A null string reads as an empty one, so a comparison cannot tell the two apart.
    static std::u16string Text(_IData* d)
    {
        kv::Bstr b;
        d->get_String(&b);
        return b.Get() ? std::u16string(b.Get()) : std::u16string();
    }

    // Answers the first match in order of arrival, or null. The pointer leads into the vector, so
    // it must not be used after the items are cleared or another batch is delivered.
    static const Seen* Find(const std::vector<Seen>& items, int kind, const GUID& object)
    {
        for (const auto& s : items)
            if (s.kind == kind && s.object == object)
                return &s;
        return nullptr;
    }

    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<IEventService> events;
    kv::ComPtr<IForm> form;
    kv::ComPtr<CSink> sinkA, sinkB;
    DWORD m_moduleCookie = 0;
};

TEST_F(PlanForm, HoldsThePlanMasterWithItsDataSetsAndTheFormProperties)
{
    int n = 0;
    ASSERT_EQ(form->GetMasterCount(&n), S_OK);
    ASSERT_EQ(n, 1);
    auto master = FirstMaster(form);
    ASSERT_TRUE(master);
    struct Case {
        const char16_t* set;
        const char16_t* lineType;
    } cases[] = {{u"РаботыРесурсы", u"Работа"}, {u"Связи", u"Связь"}, {u"Материалы", u"Материал"},
                 {u"Машины", u"Машина"},         {u"БазовыйПлан", u"Базовый план работы"}};
    // Each data set's root is asked for its type name, which has to be the type of the lines the
    // set takes: the set of works answers "Работа", not its own property name.
    for (const auto& c : cases) {
        auto root = DataSet(master, c.set);
        ASSERT_TRUE(root) << kv::ToUtf8(c.set);
        kv::Bstr typeName;
        root->GetTypeName(&typeName);
        EXPECT_EQ(std::u16string(typeName.Get()), c.lineType);
    }
    // Form properties: data cells with their initial values, and the filters.
    struct Prop {
        const char16_t* name;
        int intValue;
    } props[] = {{u"RoundOne", 2}, {u"RoundRecalc", 2}, {u"KVTVER", 32}, {u"filterand", 1}};
    for (const auto& p : props) {
        kv::ComPtr<IProperty> prop;
        kv::ComPtr<_IData> data;
        ASSERT_EQ(form->GetPropertyByName(p.name, &prop), S_OK) << kv::ToUtf8(p.name);
        ASSERT_EQ(prop->GetDataCell(&data), S_OK);
        // Starts at a value none of the expected ones has, so a get_Int that writes nothing fails
        // the comparison.
        int v = -1;
        data->get_Int(&v);
        EXPECT_EQ(v, p.intValue) << kv::ToUtf8(p.name);
    }
    kv::ComPtr<IProperty> calendar;
    kv::ComPtr<_IData> calendarData;
    kv::ComPtr<ICalendarSettings> settings;
    ASSERT_EQ(form->GetPropertyByName(u"Calendar", &calendar), S_OK);
    ASSERT_EQ(calendar->GetDataCell(&calendarData), S_OK);
    // The calendar is no plain value: the object in its data cell must itself answer the settings
    // interface, which the calendar test further down relies on.
    EXPECT_EQ(calendarData->QueryInterface(IID_ICalendarSettings, settings.PutVoid()), S_OK);
    kv::ComPtr<IProperty> filters;
    kv::ComPtr<ILine> filterRoot;
    ASSERT_EQ(form->GetPropertyByName(u"Filters", &filters), S_OK);
    EXPECT_EQ(filters->GetDataSet(&filterRoot), S_OK);
    EXPECT_TRUE(filterRoot);
}

TEST_F(PlanForm, LineInsertAndCellEditReachTheRecalcModuleAndEverySinkOnce)
{
    auto master = FirstMaster(form);
    GUID formID{}, masterID{}, jobsID{};
    form->GetID(&formID);
    master->GetID(&masterID);
    auto jobs = DataSet(master, u"РаботыРесурсы", &jobsID);
    ASSERT_TRUE(jobs);
    auto job = InsertLine(jobs, u"Работа");
    ASSERT_TRUE(job);
    GUID jobID{};
    job->GetID(&jobID);
    auto name = Cell(job, u"Name");
    ASSERT_TRUE(name);
    kv::Bstr text(u"Кладка стен");
    // The insert and this edit are both made before the one Commit, so their items belong to the
    // same batch.
    ASSERT_EQ(name->put_String(text.Get()), S_OK);
    ASSERT_EQ(events->Commit(), S_OK);

    EXPECT_GE(g_moduleCalls, 1);
    struct Expect {
        int kind;
        int code;
    } expected[] = {{EK_LINE_INSERTED, 0}, {EK_CELL_CHANGED, 102}};
    // Both items name the line as their object, even the one for the cell. Form, master and
    // property then say where that line lives, down to the data set's property.
    for (const auto& e : expected) {
        const Seen* s = Find(g_moduleItems, e.kind, jobID);
        ASSERT_NE(s, nullptr) << "kind " << e.kind;
        EXPECT_EQ(s->form, formID);
        EXPECT_EQ(s->master, masterID);
        EXPECT_EQ(s->property, jobsID);
        EXPECT_EQ(s->code, e.code);
    }
    // Each sink hears each item once (an item object may be refilled for
    // the next item once its reader let it go: items are told by their
    // fields), and the batch ends with a refresh.
    for (auto* sink : {sinkA.Get(), sinkB.Get()}) {
        // GUID has no ordering, so its bytes go into a string that can be part of a map key.
        auto bytes = [](const GUID& g) { return std::string(reinterpret_cast<const char*>(&g), sizeof g); };
        std::map<std::tuple<int, int, std::string, std::string>, int> times;
        for (const auto& s : sink->items)
            ++times[{s.kind, s.code, bytes(s.property), bytes(s.object)}];
        for (const auto& [item, count] : times)
            EXPECT_EQ(count, 1);
        // Must stop the test here: back() on an empty vector is undefined.
        ASSERT_FALSE(sink->items.empty());
        EXPECT_EQ(sink->items.back().kind, EK_VIEWS_REFRESH);
        EXPECT_NE(Find(sink->items, EK_CELL_CHANGED, jobID), nullptr);
    }
    // sinkA rewinds the context and recalculates the form while sinkB only reads. Equal counts
    // show that this takes nothing from the other listener and adds nothing to it.
    EXPECT_EQ(sinkA->items.size(), sinkB->items.size());
}

TEST_F(PlanForm, CellEditOfAFormDataSetLineIsAFormPropertyItemNamingTheLineAndCell)
{
    kv::ComPtr<IProperty> filters;
    kv::ComPtr<ILine> root;
    ASSERT_EQ(form->GetPropertyByName(u"Filters", &filters), S_OK);
    ASSERT_EQ(filters->GetDataSet(&root), S_OK);
    GUID formID{}, filtersID{};
    form->GetID(&formID);
    filters->GetID(&filtersID);
    auto filter = InsertLine(root, u"Фильтр");
    ASSERT_TRUE(filter);
    GUID lineID{};
    filter->GetID(&lineID);
    // Delivers the items of the insert, so that after the clear sinkA holds only what the cell
    // edit causes.
    events->Commit();
    sinkA->items.clear();
    auto name = Cell(filter, u"Name");
    ASSERT_TRUE(name);
    kv::Bstr text(u"Кровля");
    ASSERT_EQ(name->put_String(text.Get()), S_OK);
    ASSERT_EQ(events->Commit(), S_OK);

    const Seen* s = Find(sinkA->items, EK_FORM_PROPERTY, lineID);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->form, formID);
    // The data set belongs to the form itself, so no master is named. The item's kind is
    // EK_FORM_PROPERTY, and what really happened, a changed cell, moves to the first parameter.
    EXPECT_EQ(s->master, GUID{});
    EXPECT_EQ(s->property, filtersID);
    EXPECT_EQ(s->param1, EK_CELL_CHANGED);
    EXPECT_EQ(s->code, 1);
}

TEST_F(PlanForm, RemovedLineCarriesItsObjectAndFormerHolder)
{
    auto master = FirstMaster(form);
    auto jobs = DataSet(master, u"РаботыРесурсы");
    auto job = InsertLine(jobs, u"Работа");
    GUID jobID{}, rootID{};
    job->GetID(&jobID);
    jobs->GetID(&rootID);
    events->Commit();
    sinkB->items.clear();
    // The item is queued now but delivered at the Commit further down, so a listener advised in
    // between still receives it.
    ASSERT_EQ(jobs->RemoveSubLine(jobID, nullptr), S_OK);
    // The item is read during delivery: the sink keeps only its fields, so
    // look at the payload through a listener of our own.
    class CPayload : public kv::ComImpl<CPayload, IEventSink> {
    public:
        GUID holder{};
        bool hasLine = false;
        HRESULT OnEvents(IChangeContext* ctx) noexcept override
        {
            kv::ComPtr<IEventItem> item;
            while (ctx->Next(&item) == S_OK) {
                int kind = 0;
                item->GetKind(&kind);
                if (kind != EK_LINE_REMOVED)
                    continue;
                // For a removed line the item's text is not text at all: it carries the 16 raw
                // bytes of a GUID, the ID of the line that held it. Any other size is ignored,
                // which leaves holder zero and fails the test.
                LPOLESTR payload = nullptr;
                ULONG size = 0;
                item->GetText(&payload);
                item->GetTextSize(&size);
                if (payload && size == 16)
                    std::memcpy(&holder, payload, 16);
                kv::ComPtr<IUnknown> line;
                // The removed line is no longer in the data set, yet the item must still hand out
                // its object, so that a listener can look at what was taken away.
                item->GetLineObject(&line);
                hasLine = line != nullptr;
            }
            return S_OK;
        }

    protected:
        ~CPayload() override = default;
    };
    kv::ComPtr<CPayload> payload;
    ASSERT_EQ(kv::CreateObject(payload.ReleaseAndGetAddressOf()), S_OK);
    events->Advise(payload.Get());
    events->Commit();
    events->Unadvise(payload.Get());
    EXPECT_NE(Find(sinkB->items, EK_LINE_REMOVED, jobID), nullptr);
    EXPECT_EQ(payload->holder, rootID);
    EXPECT_TRUE(payload->hasLine);
}

TEST_F(PlanForm, CalendarChangeIsAFormPropertyItemWhoseDetailsAnswerTheCalendarChange)
{
    kv::ComPtr<IProperty> calendar;
    kv::ComPtr<_IData> data;
    kv::ComPtr<ICalendarSettings> settings;
    ASSERT_EQ(form->GetPropertyByName(u"Calendar", &calendar), S_OK);
    calendar->GetDataCell(&data);
    ASSERT_EQ(data->QueryInterface(IID_ICalendarSettings, settings.PutVoid()), S_OK);
    GUID calendarID{};
    calendar->GetID(&calendarID);

    class CDetails : public kv::ComImpl<CDetails, IEventSink> {
    public:
        bool answers = false;
        GUID property{};
        std::u16string name;
        HRESULT OnEvents(IChangeContext* ctx) noexcept override
        {
            kv::ComPtr<IEventItem> item;
            while (ctx->Next(&item) == S_OK) {
                int kind = 0;
                item->GetKind(&kind);
                // Other items have to be passed over. The refresh that ends a batch would
                // otherwise overwrite the property and name already noted.
                if (kind != EK_FORM_PROPERTY)
                    continue;
                item->GetPropertyID(&property);
                kv::Bstr n;
                item->GetName(&n);
                name = n.Get() ? n.Get() : u"";
                kv::ComPtr<IUnknown> details;
                kv::ComPtr<ICalendarChange> change;
                item->GetChangeDetails(&details);
                // The details object is optional, so it is checked before it is asked. It has to
                // answer the calendar's own change interface, not merely exist.
                answers = details && details->QueryInterface(ICalendarChange::iid, change.PutVoid()) == S_OK;
            }
            return S_OK;
        }

    protected:
        ~CDetails() override = default;
    };
    kv::ComPtr<CDetails> sink;
    ASSERT_EQ(kv::CreateObject(sink.ReleaseAndGetAddressOf()), S_OK);
    events->Advise(sink.Get());
    // The change goes through the settings object and not through the property, and must still be
    // reported as a change of the form's property "Calendar".
    ASSERT_EQ(settings->SetDay(GUID_NULL, 4, 3, 2024, CAL_DAY_OFF, 0), S_OK);
    events->Commit();
    events->Unadvise(sink.Get());
    EXPECT_EQ(sink->property, calendarID);
    EXPECT_EQ(sink->name, u"Calendar");
    EXPECT_TRUE(sink->answers);
}

TEST_F(PlanForm, SavedIntoACompoundFileAndLoadedHoldsTheSameLinesAndValues)
{
    auto master = FirstMaster(form);
    auto jobs = DataSet(master, u"РаботыРесурсы");
    auto links = DataSet(master, u"Связи");
    auto job = InsertLine(jobs, u"Работа");
    auto link = InsertLine(links, u"Связь");
    ASSERT_TRUE(job && link);
    Cell(job, u"Name")->put_String(kv::Bstr(u"Фундамент").Get());
    Cell(job, u"Volume")->put_Double(12.5);
    Cell(link, u"Type")->put_Int(2);
    kv::ComPtr<IProperty> round;
    kv::ComPtr<_IData> roundData;
    form->GetPropertyByName(u"RoundOne", &round);
    round->GetDataCell(&roundData);
    // The type's initial value is 2. Storing 4 makes sure the loaded form shows the saved value
    // and not the one a new form starts with.
    roundData->put_Int(4);
    form->SetName(u"План участка");
    GUID jobID{}, masterID{}, formID{};
    job->GetID(&jobID);
    master->GetID(&masterID);
    form->GetID(&formID);

    kv::ComPtr<IStorage> file;
    // With no name given, the system makes a temporary file under a name of its own, so this test
    // goes through a real file on disk rather than memory.
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &file), S_OK);
    kv::ComPtr<IPersistStorage> ps;
    ASSERT_EQ(form->QueryInterface(IPersistStorage::iid, ps.PutVoid()), S_OK);
    ASSERT_EQ(ps->Save(file, TRUE), S_OK);
    ASSERT_EQ(file->Commit(STGC_DEFAULT), S_OK);

    // Created but not given a type through Init: all that the copy knows has to come out of the
    // storage.
    auto copy = Create<IForm>(CLSID_FormObject);
    kv::ComPtr<IPersistStorage> load;
    ASSERT_EQ(copy->QueryInterface(IPersistStorage::iid, load.PutVoid()), S_OK);
    ASSERT_EQ(load->Load(file), S_OK);

    GUID id{};
    copy->GetID(&id);
    EXPECT_EQ(id, formID);
    kv::Bstr name;
    copy->GetName(&name);
    EXPECT_EQ(std::u16string(name.Get()), u"План участка");
    auto m = FirstMaster(copy);
    ASSERT_TRUE(m);
    m->GetID(&id);
    EXPECT_EQ(id, masterID);
    kv::ComPtr<ILine> loadedJob;
    // The line is looked up by its old ID, so this also shows that line IDs survive saving, which
    // links between lines need.
    ASSERT_EQ(DataSet(m, u"РаботыРесурсы")->GetSubLine(jobID, &loadedJob), S_OK);
    EXPECT_EQ(Text(Cell(loadedJob, u"Name")), u"Фундамент");
    double volume = 0;
    Cell(loadedJob, u"Volume")->get_Double(&volume);
    EXPECT_DOUBLE_EQ(volume, 12.5);
    int count = 0;
    DataSet(m, u"Связи")->GetSubLineCount(GUID_NULL, &count, 1);
    EXPECT_EQ(count, 1);
    kv::ComPtr<IProperty> r;
    kv::ComPtr<_IData> rd;
    copy->GetPropertyByName(u"RoundOne", &r);
    r->GetDataCell(&rd);
    int v = 0;
    rd->get_Int(&v);
    EXPECT_EQ(v, 4);
}

TEST_F(PlanForm, DamagedStorageIsRefusedAndTheFormKeepsWhatItHeld)
{
    auto stg = MemoryStorage();
    kv::ComPtr<IPersistStorage> ps;
    form->QueryInterface(IPersistStorage::iid, ps.PutVoid());
    ASSERT_EQ(ps->Save(stg, TRUE), S_OK);

    // Each damage in turn, on a fresh copy of the good storage.
    struct Damage {
        const char* what;
        const char16_t* stream;
        ULONG offset;
        std::vector<BYTE> bytes;
        bool truncate;
    } damages[] = {
        {"form version", u"FormData", 0, {9}, false},
        {"master count", u"FormData", 1 + 16 + 16 + 4 + 2 * 10 + 4, {0xFF, 0xFF, 0xFF, 0x7F}, false},
        {"property count", u"Properties", 1, {0xFF, 0xFF, 0, 0}, false},
        {"cut properties", u"Properties", 200, {}, true},
        {"cache count", u"DataCache", 1, {0xFF, 0xFF, 0xFF, 0xFF}, false},
    };
    // A form already in use, not an empty one, so that a load which fails halfway would show in
    // its ID or its master count. The same target takes all the damaged storages one after
    // another.
    auto target = NewPlanForm();
    kv::ComPtr<IPersistStorage> tps;
    target->QueryInterface(IPersistStorage::iid, tps.PutVoid());
    GUID before{};
    target->GetID(&before);
    for (const auto& d : damages) {
        auto bad = MemoryStorage();
        ASSERT_EQ(stg->CopyTo(0, nullptr, nullptr, bad), S_OK);
        kv::ComPtr<IStream> s;
        ASSERT_EQ(bad->OpenStream(d.stream, nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &s), S_OK) << d.what;
        LARGE_INTEGER at{};
        at.QuadPart = d.offset;
        if (d.truncate) {
            ULARGE_INTEGER size{};
            // Here the offset is the new length: the stream ends after byte 200, in the middle of
            // what was written.
            size.QuadPart = d.offset;
            s->SetSize(size);
        } else {
            s->Seek(at, STREAM_SEEK_SET, nullptr);
            s->Write(d.bytes.data(), ULONG(d.bytes.size()), nullptr);
        }
        // The stream was opened for exclusive use. Left open, it would make Load fail for that
        // reason, and the damage itself would go untested.
        s = nullptr;
        EXPECT_TRUE(FAILED(tps->Load(bad))) << d.what;
        GUID after{};
        target->GetID(&after);
        EXPECT_EQ(after, before) << d.what;
        int n = 0;
        target->GetMasterCount(&n);
        EXPECT_EQ(n, 1) << d.what;
    }
}

TEST_F(PlanForm, UnknownNamesAndIDsAnswerErrors)
{
    auto master = FirstMaster(form);
    kv::ComPtr<IProperty> p;
    kv::ComPtr<IMaster> m;
    EXPECT_EQ(form->GetPropertyByName(u"НетТакого", &p), E_INVALIDARG);
    EXPECT_EQ(master->GetPropertyByName(u"Nothing", &p), E_INVALIDARG);
    EXPECT_EQ(form->GetMaster(GUID_NULL, &m), E_INVALIDARG);
    EXPECT_EQ(form->RemoveMaster(GUID_NULL, nullptr), E_INVALIDARG);
    INSERT_MASTER_STRUCT s{};
    s.iFlags = IMS_CREATE | IMS_INIT | IMS_INSERT;
    s.pwcMasterTypeName = u"Нет такого расчета";
    // Any failure code will do here, unlike the lookups above, which must answer E_INVALIDARG.
    EXPECT_TRUE(FAILED(form->InsertMaster(&s)));
    auto jobs = DataSet(master, u"РаботыРесурсы");
    auto job = InsertLine(jobs, u"Работа");
    kv::ComPtr<ICell> cell;
    EXPECT_EQ(job->GetCellByID(99999, &cell), E_INVALIDARG);
    VARIANT index;
    index.vt = VT_I4;
    // The form holds one master, so 7 lies outside the range whether counting starts at 0 or 1.
    index.lVal = 7;
    kv::ComPtr<IDispatch> d;
    kv::ComPtr<_IForm> disp;
    ASSERT_EQ(form->QueryInterface(IID__IForm, disp.PutVoid()), S_OK);
    EXPECT_EQ(disp->get_Master(index, &d), E_INVALIDARG);
}

TEST_F(PlanForm, MastersComeAndGoWithTheirItems)
{
    auto master = FirstMaster(form);
    GUID firstID{};
    master->GetID(&firstID);
    INSERT_MASTER_STRUCT s{};
    s.iFlags = 0x173;  // create, init, insert, notify, "OnCreate", return the ID
    s.clsid = CLSID_MasterObject;
    s.pwcMasterTypeName = u"План";
    s.pTypeMgr = types.Get();
    s.guidPosMasterID = firstID;
    s.iPos = IMP_BEFORE;
    // The new master is placed before the existing one, so the ID list must read new, then first.
    // The call writes the new ID into guidRetID, which the rest of the test uses.
    ASSERT_EQ(form->InsertMaster(&s), S_OK);
    CAUUID ids{};
    form->GetMasterIDs(&ids);
    ASSERT_EQ(ids.cElems, 2u);
    EXPECT_EQ(ids.pElems[0], s.guidRetID);
    EXPECT_EQ(ids.pElems[1], firstID);
    CoTaskMemFree(ids.pElems);
    // Nothing is committed between the insert and the removal. Both items have to reach the
    // listener even though the master is gone by then; they must not cancel out.
    ASSERT_EQ(form->RemoveMaster(s.guidRetID, nullptr), S_OK);
    events->Commit();
    bool inserted = false, removed = false;
    for (const auto& it : sinkB->items) {
        inserted = inserted || (it.kind == EK_MASTER_INSERTED && it.master == s.guidRetID);
        removed = removed || (it.kind == EK_MASTER_REMOVED && it.master == s.guidRetID);
    }
    EXPECT_TRUE(inserted);
    EXPECT_TRUE(removed);
}

TEST_F(PlanForm, UndoAndRedoOfACellChangeRestoreTheExactValue)
{
    auto master = FirstMaster(form);
    auto job = InsertLine(DataSet(master, u"РаботыРесурсы"), u"Работа");
    auto volume = Cell(job, u"Volume");
    auto name = Cell(job, u"Name");
    // One third has no exact decimal or binary form. An undo that kept the value as shortened text
    // would bring back a slightly different number and fail the exact comparison.
    volume->put_Double(1.0 / 3.0);
    name->put_String(kv::Bstr(u"До").Get());
    double before = 0;
    volume->get_Double(&before);

    auto undo = Create<IUndoDriver>(CLSID_UndoDriver);
    ASSERT_EQ(undo->AddRoot(form), S_OK);
    // Marks the state to return to, so it comes before the edits. The two edits that follow lie
    // between the same pair of checkpoints, and one Undo must take back both.
    ASSERT_EQ(undo->Checkpoint(u"начало"), S_OK);
    volume->put_Double(7.25);
    name->put_String(kv::Bstr(u"После").Get());
    ASSERT_EQ(undo->Checkpoint(u"правка"), S_OK);

    ASSERT_EQ(undo->Undo(), S_OK);
    // The cells are fetched again after each step, so the test does not depend on the earlier data
    // objects still being the ones in the line.
    volume = Cell(job, u"Volume");
    name = Cell(job, u"Name");
    double v = 0;
    volume->get_Double(&v);
    EXPECT_EQ(v, before);  // exactly, not nearly
    EXPECT_EQ(Text(name), u"До");
    ASSERT_EQ(undo->Redo(), S_OK);
    // The job line hands out its cells' values as they are when asked.
    volume = Cell(job, u"Volume");
    name = Cell(job, u"Name");
    volume->get_Double(&v);
    EXPECT_EQ(v, 7.25);
    EXPECT_EQ(Text(name), u"После");
    // With nothing left to redo the driver answers S_FALSE, which is a success code. A plain
    // SUCCEEDED test could not tell this from a redo that did something.
    EXPECT_EQ(undo->Redo(), S_FALSE);
}

TEST_F(PlanForm, UndoBringsBackARemovedLineWithItsValues)
{
    auto master = FirstMaster(form);
    auto jobs = DataSet(master, u"РаботыРесурсы");
    auto job = InsertLine(jobs, u"Работа");
    Cell(job, u"Code")->put_String(kv::Bstr(u"01-02").Get());
    GUID jobID{};
    job->GetID(&jobID);
    // Drops the test's own reference, so the line is not kept alive from here and what returns
    // comes from the undo driver.
    job = nullptr;

    auto undo = Create<IUndoDriver>(CLSID_UndoDriver);
    undo->AddRoot(form);
    ASSERT_EQ(undo->Checkpoint(u"начало"), S_OK);
    ASSERT_EQ(jobs->RemoveSubLine(jobID, nullptr), S_OK);
    ASSERT_EQ(undo->Checkpoint(u"удаление"), S_OK);
    ASSERT_EQ(undo->Undo(), S_OK);

    kv::ComPtr<ILine> back;
    // The line has to come back under its former ID; a restored copy with a new one would not be
    // found.
    ASSERT_EQ(jobs->GetSubLine(jobID, &back), S_OK);
    EXPECT_EQ(Text(Cell(back, u"Code")), u"01-02");
}

TEST_F(PlanForm, PagesAndModulesComeFromTheTypeAndScriptsReportSuccess)
{
    kv::ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(form->QueryInterface(IID_ISpecifyPropertyPages, pages.PutVoid()), S_OK);
    CAUUID clsids{};
    EXPECT_EQ(pages->GetPages(&clsids), S_OK);
    // The caller owns the array of page classes. The test asks only that the call succeeds, not
    // which pages there are.
    CoTaskMemFree(clsids.pElems);
    kv::ComPtr<_IForm> disp;
    kv::ComPtr<_IExtModules> modules;
    ASSERT_EQ(form->QueryInterface(IID__IForm, disp.PutVoid()), S_OK);
    ASSERT_EQ(disp->get_Modules(&modules), S_OK);
    int n = -1;
    EXPECT_EQ(modules->get_Count(&n), S_OK);
    EXPECT_GE(n, 0);
    // The plan form defines no scripts: the call answers "no such script".
    EXPECT_EQ(form->ExecuteScript(u"OnLoad", nullptr), S_FALSE);
    kv::Bstr typeName;
    disp->get_TypeName(&typeName);
    EXPECT_EQ(std::u16string(typeName.Get()), u"План работ");
}

}  // namespace
