// What the imports share: the messages they raise, the emptying of a
// calculation's line sets, and the loading of the document to import.
#pragma once

#include "exchange/ImportExportModule.h"
#include "exchange/XmlDocument.h"

#include <kvcom/ptr.h>

#include <string>

namespace osgard {

inline constexpr const char16_t* kErrXmlDomCreate = u"Ошибка создания объекта Microsoft.XMLDOM.";
inline constexpr const char16_t* kErrFileLoad = u"Ошибка загрузки файла.";
inline constexpr const char16_t* kErrNoCalculation = u"Ошибка при получении расчета формы.";
inline constexpr const char16_t* kErrFileMissing = u"Заданный файл не существует.";

// "Ошибка (80004005) заполнения нового расчета 'Расчет проекта'." for hr.
std::u16string FillingFailureText(HRESULT hr);
// "Ошибка (800401F3) создания объекта KVT.Vso2Xml." and the like.
std::u16string HresultMessage(const char16_t* before, HRESULT hr, const std::u16string& after);

// Removes every line of the master's sets "Связи", "РаботыРесурсы",
// "Материалы", "Машины" and "Вехи", in that order; a missing set is skipped.
void ClearPlanLineSets(IMaster* master);
// Removes each first-level line of a set's root with its subtree.
void RemoveTopLines(ILine* root);

// A new document object loaded from path; raises kErrXmlDomCreate or
// kErrFileLoad.
kv::ComPtr<IXMLDOMDocument> LoadImportDocument(const std::u16string& path);

// The text without the characters a file name may not hold: \ / : * ? " < > |.
std::u16string WithoutNameCharacters(std::u16string text);

}  // namespace osgard
