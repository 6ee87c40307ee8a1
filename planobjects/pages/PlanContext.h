// The way from a line of the plan up to its document: the master above its
// lines, the form, the form manager, the document, and the GUIDs of line
// types by their Russian names.
#pragma once

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"

#include <kvcom/ptr.h>

#include <vector>

namespace osgard::pages {

// The first host above `line` that is not a line; null when none.
kv::ComPtr<IMaster> MasterOf(ILine* line) noexcept;
// From a master through its form and form manager to the document.
kv::ComPtr<IQMDocument> DocumentOfMaster(IMaster* master) noexcept;
kv::ComPtr<IQMDocument> DocumentOf(ILine* line) noexcept;
// The ID of the line type called `name`; false when there is none.
bool LineTypeId(IQMDocument* document, const char16_t* name, GUID& id) noexcept;

// The data set a property of the master holds (its root line); null when the
// master lacks the property or it holds no set.
kv::ComPtr<ILine> MasterDataSet(IMaster* master, const char16_t* name) noexcept;
// The data object of a form property's cell; null when there is none.
kv::ComPtr<_IData> FormPropertyData(IForm* form, const char16_t* name) noexcept;
// The IDs of the form's masters in display order (empty on failure).
std::vector<GUID> FormMasterIds(IForm* form);
// The form's master of that ID; null when there is none.
kv::ComPtr<IMaster> FormMaster(IForm* form, const GUID& id) noexcept;
// The sub-lines of `line` of one type (GUID_NULL: every type), of the first
// level only or of every level, in tree order.
std::vector<kv::ComPtr<ILine>> SubLinesOf(ILine* line, const GUID& type, bool firstLevelOnly);
// The lines at every level under the root that answer IPlanJobLine.
template <class Job>
std::vector<kv::ComPtr<Job>> JobsUnder(ILine* root, const GUID& type, bool firstLevelOnly)
{
    std::vector<kv::ComPtr<Job>> jobs;
    for (const kv::ComPtr<ILine>& line : SubLinesOf(root, type, firstLevelOnly))
        if (kv::ComPtr<Job> job = line.template As<Job>())
            jobs.push_back(job);
    return jobs;
}

}  // namespace osgard::pages
