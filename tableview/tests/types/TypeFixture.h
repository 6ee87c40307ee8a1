// A small set of table view types for the tests: one form view type, two
// master view types with line views and a few cell views, with fixed IDs.
#pragma once

#include "types/TypeRecords.h"

#include <kvcom/guid.h>

#include <string>
#include <vector>

namespace tavrin::types::test {

inline constexpr GUID kFormID = kv::MakeGuid("11111111-0000-0000-0000-000000000001");
inline constexpr GUID kDataFormID = kv::MakeGuid("11111111-0000-0000-0000-0000000000DF");
inline constexpr GUID kMasterA = kv::MakeGuid("22222222-0000-0000-0000-00000000000A");
inline constexpr GUID kMasterB = kv::MakeGuid("22222222-0000-0000-0000-00000000000B");
inline constexpr GUID kLineA1 = kv::MakeGuid("33333333-0000-0000-0000-0000000000A1");
inline constexpr GUID kLineA2 = kv::MakeGuid("33333333-0000-0000-0000-0000000000A2");
inline constexpr GUID kLineB1 = kv::MakeGuid("33333333-0000-0000-0000-0000000000B1");
inline constexpr GUID kDataMasterID = kv::MakeGuid("44444444-0000-0000-0000-000000000001");
inline constexpr GUID kDataLineID = kv::MakeGuid("55555555-0000-0000-0000-000000000001");

// Form "Табличный", master A "Расчет" with lines A1 (cells 0 "Код", 1) and
// A2 (no cells), master B "Итоги" with line B1 (cell 0).
TypeSet MakeFixture();

// Hex bytes ("02 00 00 00") as a vector.
std::vector<uint8_t> Hex(const std::string& text);
// Bytes of a record written by WriteRecord.
template <class Record>
std::vector<uint8_t> BytesOf(const Record& record);

}  // namespace tavrin::types::test
