// The class table of the host library and its registration.
#include "DataCache.h"
#include "DataTypes.h"
#include "EventService.h"
#include "Form.h"
#include "Master.h"
#include "PrintEngine.h"
#include "PropertyFrame.h"
#include "ReportSource.h"
#include "Services.h"
#include "StreamCompressor.h"
#include "TypeManager.h"
#include "UndoDriver.h"

#include <kvcom/module.h>

namespace {
using namespace kvhost;

#define KVHOST_DATA_SCRIPT(Name, Clsid, TypeId, TypeName)                                          \
    "HKCR {\n"                                                                                     \
    " QMDataTypes." Name ".1 = s '" Name " Object' { CLSID = s '" Clsid "' }\n"                  \
    " QMDataTypes." Name " = s '" Name " Object' { CLSID = s '" Clsid "' CurVer = s 'QMDataTypes." Name ".1' }\n" \
    " NoRemove CLSID {\n"                                                                          \
    "  ForceRemove " Clsid " = s '" Name " Object' {\n"                                           \
    "   ProgID = s 'QMDataTypes." Name ".1'\n"                                                     \
    "   VersionIndependentProgID = s 'QMDataTypes." Name "'\n"                                     \
    "   InprocServer32 = s '%MODULE%' { val ThreadingModel = s 'Apartment' }\n"                   \
    "   'Implemented Categories' { {52292294-A146-4b03-8574-FECFDEE550EC} }\n"                     \
    "   val TypeID = d '" TypeId "'\n"                                                             \
    "   val TypeName = s '" TypeName "'\n"                                                         \
    "  }\n"                                                                                        \
    " }\n"                                                                                         \
    " NoRemove 'Component Categories' { NoRemove {52292294-A146-4b03-8574-FECFDEE550EC} { val 400 = s 'QM Data Objects' } }\n" \
    "}\n"

const char kIntegerScript[] =
    KVHOST_DATA_SCRIPT("IntegerData", "{A994CDD0-DF3D-49B0-859D-4DD132EACD5D}", "201", "Целое");
const char kDoubleScript[] =
    KVHOST_DATA_SCRIPT("DoubleData", "{5D2C27A4-6A61-4C0E-9C8B-38E3A1F0C211}", "202", "Вещественное");
const char kStringScript[] =
    KVHOST_DATA_SCRIPT("StringData", "{1A44039B-9B33-11D5-ADD0-CDC067B0D50C}", "203", "Строка");
const char kBooleanScript[] =
    KVHOST_DATA_SCRIPT("BooleanData", "{8E4C7E51-2F6B-4D57-A7B0-5B9D6C0E1A22}", "204", "Логическое");
const char kDateTimeScript[] =
    KVHOST_DATA_SCRIPT("DateTimeData", "{C6B1F0E2-7A35-4C9E-8D14-6E2B9A0F3C33}", "205", "Дата и время");
const char kGuidScript[] =
    KVHOST_DATA_SCRIPT("GuidData", "{CB1D76A3-9223-44A2-84E8-EE34ED3D10DD}", "206", "Идентификатор");

#include "HostClasses.inc"

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
