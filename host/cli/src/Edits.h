// Edits of a plan, each made through the line's cells as an edit in a view
// would be; the event service and the recalc module do the rest when the
// session recalculates.
#pragma once

#include "PlanSession.h"

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace korvelt {

// By its number, else by its name (letter case ignored). kExitBadInput when
// none or several match.
kv::ComPtr<ILine> FindJob(const PlanSession& plan, const std::string& job);

// Writes the value the user typed into a cell named as the type catalogue
// names it. Dates are "2027-03-01" or "01.03.2027"; numbers take a point or a
// comma. kExitBadInput for an unknown cell or a value the line refused (it
// keeps the one it had; the message names it).
void SetCell(ILine* line, const std::string& cell, const std::string& value);

// SetCell for lines built in bulk: a cell of a basic type (number, integer,
// flag, text, date, GUID) is written through the line's own value writes
// (ICellValues) with the value SetCell would give its data object, so that a
// line holding its values keeps holding them; any other cell, and a line
// that leaves such writes to its objects, goes through SetCell. The same
// checks that the value stands.
class BulkCells {
public:
    explicit BulkCells(ITypeManager2* types) : m_types(types) {}
    void Set(ILine* line, const char16_t* lineType, const std::string& cell, const std::string& value);
    // A GUID cell's IGuidData::SetGUID.
    void SetGuid(ILine* line, const char16_t* lineType, const std::string& cell, const GUID& value);

private:
    enum class Kind { Other, Double, Integer, Boolean, String, Date, Guid };
    struct Cell {
        int id = -1;
        Kind kind = Kind::Other;
    };
    const Cell& Find(const char16_t* lineType, const std::string& cell);

    ITypeManager2* m_types;
    std::map<std::pair<std::u16string, std::string>, Cell> m_cells;
    // Line types whose lines answered E_NOTIMPL to a value write.
    std::map<std::u16string, bool> m_byObjects;
};

struct NewJob {
    std::string name;
    std::string duration;     // a duration text of the job line ("5дн"); empty: the line's default
    std::string group;        // the job (number or name) to put it under; empty: the top level
    std::string number;       // empty: one more than the largest number in the plan
};
kv::ComPtr<ILine> AddJob(PlanSession& plan, const NewJob& job);
// The same without lookups, for plans built in bulk.
// `cells`, when given, writes the new line's cells.
kv::ComPtr<ILine> InsertJob(PlanSession& plan, ILine* parent, const std::string& number, const std::string& name,
                            const std::string& duration, BulkCells* cells = nullptr);

// Link types as the mathematics library numbers them.
enum class LinkKind : int { StartStart = 0, StartFinish = 1, FinishStart = 2, FinishFinish = 3 };
// "FS", "SS", "FF", "SF" (or the Russian "ОН", "НН", "ОО", "НО"); nullopt otherwise.
std::optional<LinkKind> ParseLinkKind(const std::string& text);
std::string LinkKindText(int type);

// Refuses a link of a job to itself, to a group, one that is already there,
// or one that would close a cycle.
kv::ComPtr<ILine> AddLink(PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays);
kv::ComPtr<ILine> InsertLink(PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays,
                             BulkCells* cells = nullptr);

// A resource of a job: a line of type "Материал", "Машина" or "Затраты" under it.
struct NewResource {
    const char16_t* lineType;
    std::string code, name, unit;
    double rate = 0;   // per unit of the job's volume
    double price = 0;  // per unit of the resource
};
kv::ComPtr<ILine> AddResource(PlanSession& plan, ILine* job, const NewResource& r, BulkCells* cells = nullptr);

// The number of a job as the user sees it ("12").
std::string JobNumber(ILine* job);
std::string JobName(ILine* job);

}  // namespace korvelt
