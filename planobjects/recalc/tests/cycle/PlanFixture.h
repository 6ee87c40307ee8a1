// A plan made of the real objects, as the host makes it: the document and its
// form manager, the host's form and master (with the plan's recalc module),
// job lines, link lines and the project calendar, all created through the
// registry. A spy stands in front of the host's event service so that tests
// see the command items and the messages of the recalculation.
#pragma once

#include "idl/Calendar.h"
#include "idl/Host.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/QMJobLineLibrary.h"
#include "idl/QMMathLibrary.h"

#include <kvcom/object.h>
#include <kvcom/ptr.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace recalctest {

struct EventLog {
    std::vector<int> commands;              // codes of posted command items, in order
    std::vector<std::u16string> messages;   // texts of message notices, in order
    void Clear()
    {
        commands.clear();
        messages.clear();
    }
};

EventLog& Log();

// "2024-01-08 08:00"
std::string DateText(const SYSTEMTIME& st);
SYSTEMTIME Date(int year, int month, int day, int hour = 0, int minute = 0);

class CPlan {
public:
    // Empty text when the plan stands; otherwise what failed.
    std::string Create();

    // A job with a duration comes in as a pasted one (volume 1, the duration
    // entered directly); an empty duration leaves the new line to its defaults.
    kv::ComPtr<IPlanJobLine> AddJob(const char16_t* name, const char16_t* duration, ILine* parent = nullptr);
    // A new line of the type (a resource, a cost) under the parent, made and
    // inserted as the host inserts one.
    kv::ComPtr<ILine> AddLine(ILine* parent, const char16_t* type);
    kv::ComPtr<ILine> AddLink(IPlanJobLine* from, IPlanJobLine* to, const char16_t* delay = u"",
                              LinkType type = LT_EB);
    void SetProjectStart(const SYSTEMTIME& st);
    // A calendar where every day works one shift from 00:00 to 00:00.
    void MakeRoundTheClock();

    // Delivers everything posted, and what the deliveries post, as the host's
    // message loop would.
    void Commit();

    std::u16string FormText(const char16_t* property);
    int FormInt(const char16_t* property);
    SYSTEMTIME FormDate(const char16_t* property);

    kv::ComPtr<IQMDocument> doc;
    kv::ComPtr<ITypeManager2> types;
    kv::ComPtr<IEventService> events;
    kv::ComPtr<IForm> form;
    kv::ComPtr<IMaster> master;
    kv::ComPtr<ILine> jobs, links;
    kv::ComPtr<ICalendarSettings> calendar;
};

// The site a master gives its recalc module, for an engine driven by a test.
class CEngineSite : public kv::ComImpl<CEngineSite, IRecalcModuleSite> {
public:
    explicit CEngineSite(IMaster* master) : m_master(master) {}
    HRESULT GetMaster(DWORD, IUnknown** out) noexcept override
    {
        *out = m_master.Get();
        if (*out)
            (*out)->AddRef();
        return *out ? S_OK : E_FAIL;
    }

protected:
    ~CEngineSite() override = default;

private:
    kv::ComPtr<IMaster> m_master;
};

// Keeps every item the event service delivers while it is advised.
class CItemCollector : public kv::ComImpl<CItemCollector, IEventSink> {
public:
    HRESULT OnEvents(IChangeContext* context) noexcept override
    {
        for (;;) {
            kv::ComPtr<IEventItem> item;
            if (context->Next(item.GetAddressOf()) != S_OK || !item)
                break;
            items.push_back(item);
        }
        return S_OK;
    }
    // The first delivered item of a kind (and code, when given); null when none.
    kv::ComPtr<IEventItem> Find(int kind, int code = -1) const
    {
        for (const auto& item : items) {
            int k = 0, c = 0;
            item->GetKind(&k);
            item->GetCode(&c);
            if (k == kind && (code < 0 || c == code))
                return item;
        }
        return nullptr;
    }
    std::vector<kv::ComPtr<IEventItem>> items;

protected:
    ~CItemCollector() override = default;
};

// Defines the catalogue's categories and its line type `lineName` again
// through the type manager, with each `replace` pair applied to the type's
// lines and `extraCells` added before its end: for a test that needs a cell
// the catalogue does not give the type. False when the catalogue cannot be
// read or the type manager refuses the text.
bool RedefineLineType(ITypeManager2* types, const char* lineName,
                      std::initializer_list<std::pair<const char*, const char*>> replace, const char* extraCells);

struct JobDates {
    std::string start, finish, startEarly, finishEarly, startLate, finishLate;
    int critical = -1;
    int conflict = -1;
};
JobDates ReadJob(IPlanJobLine* job);

}  // namespace recalctest
