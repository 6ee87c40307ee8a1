// Walking a line's sub-lines without an array in between. This interface
// belongs to no type library: lines that keep their sub-lines offer it beside
// ILine::GetSubLines, so that code listing sub-lines over and over (the
// recalculation) gets each line as it stands in the list, with no task
// memory, reference or interface query per line.
#pragma once

#include <kvcom/types.h>
#include <kvcom/unknown.h>

struct ILine;

// Called for one sub-line, lent for the call only (the caller holds no
// reference unless it takes one); null for an element of a foreign line's
// list that is no line. Answers false to end the walk.
using PFN_VISIT_SUBLINE = bool (*)(void* context, ILine* line) noexcept;

struct ISubLineWalk : IUnknown {
    KV_INTERFACE_ID(IUnknown, "0E6F2B7A-93C4-4D58-B1A6-5C27D8E4F310");
    // Visits the lines ILine::GetSubLines(guidTypeID, .., bOnlyFirstLevel)
    // lists, in its order: S_OK when every line was visited, S_FALSE when a
    // visit ended the walk. A visit must not add, remove or move sub-lines
    // of the line walked.
    virtual HRESULT WalkSubLines(GUID guidTypeID, int bOnlyFirstLevel, PFN_VISIT_SUBLINE visit,
                                 void* context) noexcept = 0;
};
inline constexpr IID IID_ISubLineWalk = ISubLineWalk::iid;
