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

#include "common/DataTypeScript.h"

#include <kvcom/classscript.h>
#include <kvcom/module.h>

namespace {
using namespace kvhost;

// These scripts must stay above HostClasses.inc, whose text is pasted into this same unnamed
// namespace and can name only what is already declared. The GUID and the number differ in each
// script, the numbers running from 201 to 206. The Cyrillic captions are narrow literals, so their
// stored bytes follow the compiler's execution character set.
const char kIntegerScript[] =
    KV_DATA_TYPE_SCRIPT("IntegerData", "{A994CDD0-DF3D-49B0-859D-4DD132EACD5D}", "201", "Целое");
const char kDoubleScript[] =
    KV_DATA_TYPE_SCRIPT("DoubleData", "{5D2C27A4-6A61-4C0E-9C8B-38E3A1F0C211}", "202", "Вещественное");
const char kStringScript[] =
    KV_DATA_TYPE_SCRIPT("StringData", "{1A44039B-9B33-11D5-ADD0-CDC067B0D50C}", "203", "Строка");
const char kBooleanScript[] =
    KV_DATA_TYPE_SCRIPT("BooleanData", "{8E4C7E51-2F6B-4D57-A7B0-5B9D6C0E1A22}", "204", "Логическое");
const char kDateTimeScript[] =
    KV_DATA_TYPE_SCRIPT("DateTimeData", "{C6B1F0E2-7A35-4C9E-8D14-6E2B9A0F3C33}", "205", "Дата и время");
const char kGuidScript[] =
    KV_DATA_TYPE_SCRIPT("GuidData", "{CB1D76A3-9223-44A2-84E8-EE34ED3D10DD}", "206", "Идентификатор");

#include "HostClasses.inc"

}  // namespace

// Placed at global scope: names from the unnamed namespace are still found here unqualified.
KV_COMPONENT_MODULE(kClasses, kTypeLibs)
