// The type-info objects: one small COM object per record kind, a view onto
// one record that the table view, the designer pages and the type manager
// read and change the types through. A record its owner dropped stays valid
// until the last object on it goes.
#pragma once

#include "CellTblViewTypeInfo.h"
#include "FormTblViewTypeInfo.h"
#include "GuiDescriptionTypeInfo.h"
#include "LineTblViewTypeInfo.h"
#include "MasterTblViewTypeInfo.h"
