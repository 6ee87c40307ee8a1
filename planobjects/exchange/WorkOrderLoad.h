// What the loading of returned work orders does without its dialog: the
// list of workbooks (adding, sorting) and the loading run that reads every
// listed workbook before it writes anything into the plan.
#pragma once

#include "exchange/PerformerData.h"
#include "exchange/WorkOrderReader.h"

#include <kvwin/windows.h>

#include <string>
#include <vector>

namespace osgard {

inline constexpr const char16_t* kLoadDoneText = u"Загрузка нарядов прошла успешно.";
inline constexpr const char16_t* kLoadFailedText = u"Загрузка нарядов не удалась.";
inline constexpr const char16_t* kNoExcelText =
    u"Не удается запустить Microsoft Excel. Проверьте, установлен ли Microsoft Excel на вашем компьютере.";
inline constexpr const char16_t* kNoWorkbookText = u"Не удается создать книгу Excel.";
inline constexpr const char16_t* kRejectedFilesText = u"Следующие файлы не содержат информацию о нарядах:\r\n";

// Whether the name ends in "xls" or "xlsx", in lower case exactly.
bool IsWorkOrderFileName(const std::u16string& path);

// Adds the headers of the files not yet listed (by their full name) that
// name workbooks, in order; the bare names of the files that hold no work
// order go to `rejected`.
void AddWorkOrderFiles(std::vector<SWorkOrderHeader>& list, const std::vector<std::u16string>& paths,
                       std::vector<std::u16string>& rejected);

// The message that lists the rejected files, empty when there are none.
std::u16string RejectedFilesMessage(const std::vector<std::u16string>& rejected);

// Sorts by one of the header's columns (0 number, 1 performer, 2 start,
// 3 end) as byte strings, reversed when descending.
void SortWorkOrders(std::vector<SWorkOrderHeader>& list, int column, bool descending);

// Shows the progress bar of a run at 0 of `steps`, stepping by 1.
void ShowWorkOrderProgress(HWND progress, int steps);

// Reads the rows of every listed workbook in order, then applies them to
// the plan; any failing workbook applies nothing. The progress bar, when
// given, steps once per workbook. Answers an ExcelResult and the message
// to show.
int LoadWorkOrders(const PerformerData& data, const std::vector<SWorkOrderHeader>& list, bool replace, HWND progress,
                   std::u16string& message);

}  // namespace osgard
