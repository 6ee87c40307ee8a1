// The type library of Pellix, the converter of Vessora estimate documents.
#pragma once

#include <kvcom/module.h>

inline constexpr GUID LIBID_QMVso2XmlLibrary = kv::MakeGuid("5CB6A4B3-169F-41FE-ADEF-41AFBFDF41F8");
inline constexpr kv::TypeLibEntry kQMVso2XmlLibrary = {LIBID_QMVso2XmlLibrary, 1, 0, u"QMVso2Xml 1.0 Type Library"};
