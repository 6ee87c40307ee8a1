/*
 * Gathers filled-in work-order workbooks and brings their performed volumes back into the plan's
 * jobs. Files are first listed by their headers, with duplicates dropped and unreadable ones
 * reported by name. Loading then reads the rows of the listed files into one vector and hands it
 * to ApplyPerformedVolumes. Since reading is finished before the first job is changed, a workbook
 * that cannot be read leaves the plan as it was.
 */
#include "exchange/WorkOrderLoad.h"

#include "exchange/excel/ExcelLayer.h"

#include <kvcom/text.h>
#include <kvwin/commctrl.h>
#include <kvwin/user.h>

#include <algorithm>

namespace osgard {

namespace {

// A field that cannot be read compares as empty text when jobs are matched with rows.
std::string WorkOrderJobText(IPlanJobLine* job, HRESULT (IPlanJobLine::*get)(BSTR*) noexcept)
{
    kv::Bstr text;
    if (job && SUCCEEDED((job->*get)(&text)))
        return kv::ToAnsi(text.Str());
    return {};
}

bool EndsWithText(const std::u16string& text, std::u16string_view end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool IsWorkOrderFileName(const std::u16string& path)
{
    return EndsWithText(path, u"xls") || EndsWithText(path, u"xlsx");
}

void AddWorkOrderFiles(std::vector<SWorkOrderHeader>& list, const std::vector<std::u16string>& paths,
                       std::vector<std::u16string>& rejected)
{
    // New headers are gathered apart and appended at the end, so a path must be looked for in both
    // lists to catch one given twice in the same call.
    std::vector<SWorkOrderHeader> added;
    for (const std::u16string& path : paths) {
        // Files of other kinds are passed over silently; only workbooks whose header cannot be
        // read are reported as rejected.
        if (!IsWorkOrderFileName(path))
            continue;
        auto listed = [&](const SWorkOrderHeader& h) { return h.file == path; };
        if (std::any_of(list.begin(), list.end(), listed) || std::any_of(added.begin(), added.end(), listed))
            continue;
        if (ReadWorkOrderHeader(path, added) < 0) {
            const size_t slash = path.find_last_of(u"/\\");
            rejected.push_back(slash == std::u16string::npos ? path : path.substr(slash + 1));
        }
    }
    list.insert(list.end(), added.begin(), added.end());
}

std::u16string RejectedFilesMessage(const std::vector<std::u16string>& rejected)
{
    if (rejected.empty())
        return {};
    std::u16string text = kRejectedFilesText;
    for (const std::u16string& name : rejected)
        text += u"\r\n      " + name;
    return text;
}

void SortWorkOrders(std::vector<SWorkOrderHeader>& list, int column, bool descending)
{
    // The stable sort keeps rows with equal texts in their earlier order, so sorting by one column
    // and then another combines the two. Descending turns the comparison round instead of
    // reversing the list, which keeps ties in place there too.
    std::stable_sort(list.begin(), list.end(), [&](const SWorkOrderHeader& a, const SWorkOrderHeader& b) {
        const int order = a.Column(column).compare(b.Column(column));
        return descending ? order > 0 : order < 0;
    });
}

// Works in two passes, so that a bad number in a late row cannot leave earlier jobs already
// changed. The four texts must match exactly. The first matching row wins, and further rows with
// the same texts are ignored, while several jobs with the same texts each receive that row's
// volume.
bool PerformerData::ApplyPerformedVolumes(const std::vector<SWorkOrderRow>& rows, bool replace,
                                          std::u16string& failure) const
{
    struct SChange {
        // A plain pointer is enough: the list looped over below is temporary, but the jobs member
        // keeps its references throughout.
        IPlanJobLine* job;
        double volume;
    };
    std::vector<SChange> changes;
    for (const kv::ComPtr<IPlanJobLine>& job : JobsOfPerformer("")) {
        const std::string performer = WorkOrderJobText(job.Get(), &IPlanJobLine::GetPerformer);
        const std::string number = WorkOrderJobText(job.Get(), &IPlanJobLine::GetNumber);
        const std::string name = WorkOrderJobText(job.Get(), &IPlanJobLine::GetName);
        const std::string unit = WorkOrderJobText(job.Get(), &IPlanJobLine::GetUnit);
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const SWorkOrderRow& r) {
            return r.performer == performer && r.number == number && r.name == name && r.unit == unit;
        });
        if (row == rows.end())
            continue;
        double volume = 0;
        if (!ReadPerformedVolume(row->performed, volume)) {
            const size_t slash = row->file.find_last_of(u"/\\");
            failure = u"Выполненный объем \"" + kv::FromAnsi(row->performed) + u"\" в строке " +
                      kv::FromUtf8(std::to_string(row->row)) + u" наряда \"" +
                      (slash == std::u16string::npos ? row->file : row->file.substr(slash + 1)) +
                      u"\" не является числом.";
            return false;
        }
        changes.push_back({job.Get(), volume});
    }
    for (const SChange& change : changes) {
        // With 3 already performed and 2 in the row, adding gives 5 and replacing gives 2. A
        // present volume that cannot be read counts as 0.
        double now = 0;
        if (!replace && FAILED(change.job->GetPerformedVolume(&now)))
            now = 0;
        change.job->SetVolumeCalcType(1);
        change.job->SetPerformedVolume(replace ? change.volume : now + change.volume);
    }
    return true;
}

void ShowWorkOrderProgress(HWND progress, int steps)
{
    SendMessageW(progress, PBM_SETRANGE32, 0, steps);
    // With a step of one, each PBM_STEPIT moves the bar by a single unit of the range.
    SendMessageW(progress, PBM_SETSTEP, 1, 0);
    SendMessageW(progress, PBM_SETPOS, 0, 0);
    ShowWindow(progress, SW_SHOW);
}

int LoadWorkOrders(const PerformerData& data, const std::vector<SWorkOrderHeader>& list, bool replace, HWND progress,
                   std::u16string& message)
{
    std::vector<SWorkOrderRow> rows;
    // An empty list leaves this value in place, so the run ends as done with nothing to apply.
    int result = ER_DONE;
    for (const SWorkOrderHeader& record : list) {
        result = ReadWorkOrderRows(record.file, rows);
        // The bar advances for a file that failed as well, before the loop stops at it.
        if (progress)
            SendMessageW(progress, PBM_STEPIT, 0, 0);
        if (result < 0)
            break;
    }
    // The two workbook errors keep their own code and text; other failures are merged into
    // ER_FAILED with a general message.
    switch (result) {
    case ER_NO_EXCEL: message = kNoExcelText; return result;
    case ER_NO_WORKBOOK: message = kNoWorkbookText; return result;
    case ER_DONE: break;
    default: message = kLoadFailedText; return ER_FAILED;
    }
    std::u16string failure;
    if (!data.ApplyPerformedVolumes(rows, replace, failure)) {
        message = std::u16string(kLoadFailedText) + u"\r\n" + failure;
        return ER_FAILED;
    }
    message = kLoadDoneText;
    return ER_DONE;
}

}  // namespace osgard
