// The resources of Hestrum.
#include "Resources.h"

#include <kvwin/resource.h>

#include <iterator>

namespace hestrum {
namespace {

// Holds the project name as a string resource and registers or removes the table under the
// instance the caller gives.
constexpr char16_t kProjectName[] = u"CommCtl";

// The size is in bytes without the terminator: 7 characters make 14.
const KvResource kResources[] = {
    {RT_STRING, MAKEINTRESOURCEW(IDS_PROJNAME), kProjectName, sizeof kProjectName - sizeof(char16_t)},
};

}  // namespace

void RegisterResources(HINSTANCE instance) noexcept { KvRegisterResources(instance, kResources, std::size(kResources)); }

void UnregisterResources(HINSTANCE instance) noexcept { KvUnregisterResources(instance); }

}  // namespace hestrum
