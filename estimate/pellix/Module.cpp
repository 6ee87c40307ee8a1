// The entry points of Pellix and its class table.
#include <kvcom/classscript.h>
#include <kvcom/module.h>

#include "idl/QMVso2XmlLibrary.h"

#include "Vso2XmlObject.h"

namespace {

// Registers the ProgID without a version suffix and the Apartment threading model, so COM creates
// the object in a single-threaded apartment.
const char kVso2XmlScript[] =
    KV_UNVERSIONED_CLASS_SCRIPT("KVT.Vso2Xml", "{19DCE2DE-1C9B-4FEA-A255-7D616941B3AF}", "QM Vso2Xml Object",
                                "Apartment", KV_SCRIPT_TYPELIB_KEY("{5CB6A4B3-169F-41FE-ADEF-41AFBFDF41F8}"));

// Each entry joins a class ID, its implementation and its registration script.
const kv::ClassEntry kClasses[] = {kv::ClassEntryOf<pellix::CVso2XmlObject>(CLSID_Vso2XmlObject, kVso2XmlScript)};
const kv::TypeLibEntry kTypeLibs[] = {kQMVso2XmlLibrary};

}  // namespace

KV_COMPONENT_MODULE(kClasses, kTypeLibs)
