// libFuzzer entry over the workbook reader that Excel's Workbooks.Open runs:
// the bytes as an .xlsx file read into the workbook model.
#include "XlsxReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    excel::Workbook book;
    excel::LoadXlsxBytes(std::string_view(reinterpret_cast<const char*>(data), size), book);
    return 0;
}
