// Whether a link the user asks for would close a cycle of the plan's
// network, asked of the mathematics library on the network the recalculation
// builds: the jobs with their groups, and the links.
#pragma once

#include "PlanSession.h"

namespace korvelt {

enum class LinkKind : int;

// False when the mathematics library is not there to ask (the recalculation
// then has no network either). Links of the plan that already close a cycle
// are left out, as the recalculation leaves them out.
bool LinkClosesCycle(const PlanSession& plan, ILine* from, ILine* to, LinkKind kind, int lagDays);

}  // namespace korvelt
