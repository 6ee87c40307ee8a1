// One fixture of network view types for the format, manager and page tests:
// two form view types, one object view type of three cell views, two link
// view types, with values that tell every field apart.
#pragma once

#include "types/NetViewTypes.h"

#include <kvcom/module.h>

namespace nodrel::test {

inline constexpr GUID kDataForm = kv::MakeGuid("A1000000-0000-0000-0000-000000000001");
inline constexpr GUID kOtherDataForm = kv::MakeGuid("A1000000-0000-0000-0000-000000000002");
inline constexpr GUID kMaster = kv::MakeGuid("A2000000-0000-0000-0000-000000000001");
inline constexpr GUID kJobsProp = kv::MakeGuid("A3000000-0000-0000-0000-000000000001");
inline constexpr GUID kLinksProp = kv::MakeGuid("A3000000-0000-0000-0000-000000000002");
inline constexpr GUID kJobLine = kv::MakeGuid("A4000000-0000-0000-0000-000000000001");
inline constexpr GUID kLinkLine = kv::MakeGuid("A4000000-0000-0000-0000-000000000002");

CNetViewTypeSet FixtureTypes();

// Field-by-field equality; streamed cell views compare only what the stream
// keeps (no font, colours or alignment).
bool SameForm(const CFormNetViewTypeData& a, const CFormNetViewTypeData& b);
bool SameObject(const CObjectNetViewTypeData& a, const CObjectNetViewTypeData& b, bool streamed);
bool SameLink(const CLinkNetViewTypeData& a, const CLinkNetViewTypeData& b);

}  // namespace nodrel::test
