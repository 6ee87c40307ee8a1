// Interfaces the document library uses from its neighbours: the host's
// contracts, storage, and the GUI framework's status bar for progress.
#pragma once

#include <kvcom/ole.h>
#include <kvcom/unknown.h>
#include <kvstorage/storage.h>

#include "idl/Host.h"
#include "idl/QMDataSetLibrary.h"
#include "idl/QMDocumentLibrary.h"
#include "idl/QMGUILibrary.h"
#include "idl/Undo.h"

