// The converter's messages, exactly as the user reads them, and the one
// function that fills them in: "%08X" is the failing HRESULT in eight
// upper-case hexadecimal digits, "%s" a storage name or a file path.
#pragma once

#include <kvcom/types.h>

#include <string>
#include <string_view>

namespace pellix {

// Messages are at most this many characters; a long name is cut to fit.
inline constexpr size_t kMaxMessageLength = 255;

// The defaults suit patterns without placeholders; a pattern with %08X that is filled without an
// HRESULT reads 00000000, and %s without a name leaves nothing in its place.
std::u16string FailureText(std::u16string_view pattern, HRESULT hr = S_OK, std::u16string_view name = {});

// A pattern without placeholders, such as this one, comes out of FailureText unchanged whatever
// HRESULT is handed over.
inline constexpr char16_t kMsgXmlCreate[] = u"Ошибка создания объекта Microsoft.XMLDOM.";
inline constexpr char16_t kMsgDocumentOpen[] = u"Ошибка (%08X) открытия документа Vessora.";
inline constexpr char16_t kMsgVersionOpen[] = u"Ошибка (%08X) открытия потока 'VERSION'.";
inline constexpr char16_t kMsgVersionRead[] = u"Ошибка (%08X) чтения потока 'VERSION'.";
// The 3.2 is spelled out by hand and has to change together with kOldestVsoVersion, whose value
// 0x03020000 stands for the same version.
inline constexpr char16_t kMsgVersionTooOld[] = u"Ошибка: Необходим документ Vessora версии 3.2 или более поздней.";
inline constexpr char16_t kMsgRootCreate[] = u"Ошибка (%08X) создания корневого элемента XML.";
inline constexpr char16_t kMsgRootAppend[] = u"Ошибка (%08X) вставки корневого элемента XML.";
// Only this pattern and kMsgMasterStorageOpen take a name besides the code; for the others the
// name argument has no effect.
inline constexpr char16_t kMsgSave[] = u"Ошибка (%08X) сохранения файла %s.";
inline constexpr char16_t kMsgOpenForWriting[] = u"Ошибка (%08X) открытия документа Vessora на запись.";
inline constexpr char16_t kMsgXmlDataCreate[] = u"Ошибка (%08X) создания потока 'XmlData'.";
inline constexpr char16_t kMsgXmlDataWrite[] = u"Ошибка (%08X) записи в поток 'XmlData'.";
inline constexpr char16_t kMsgUnknown[] = u"При загрузке документа Vessora произошла неизвестная ошибка.";
// The step name before the colon is part of the text: FailureText copies it like any other
// character, so the user sees it.
inline constexpr char16_t kMsgFormsOpen[] = u"ProcessDocument: Ошибка (%08X) открытия потока 'FormManagerData'.";
inline constexpr char16_t kMsgFormsRead[] = u"ProcessDocument: Ошибка (%08X) чтения потока 'FormManagerData'.";
inline constexpr char16_t kMsgSectionNamesRead[] = u"ProcessForm: Ошибка (%08X) чтения потока 'SectionNames'.";
inline constexpr char16_t kMsgMasterListOpen[] = u"ProcessForm: Ошибка (%08X) открытия потока 'MasterList2'.";
inline constexpr char16_t kMsgMasterListRead[] = u"ProcessForm: Ошибка (%08X) чтения потока 'MasterList2'.";
inline constexpr char16_t kMsgMasterStorageOpen[] = u"ProcessMaster: Ошибка (%08X) открытия хранилища %s.";
inline constexpr char16_t kMsgSettingsOpen[] = u"ProcessMasterLS: Ошибка (%08X) открытия потока 'Settings'.";
inline constexpr char16_t kMsgSettingsRead[] = u"ProcessMasterLS: Ошибка (%08X) чтения потока 'Settings'.";
inline constexpr char16_t kMsgLinesOpen[] = u"ProcessMasterLS: Ошибка (%08X) открытия потока 'Lines'.";
// Three failures speak of reading 'Lines' in the same words, and the step name alone tells them
// apart: ProcessLinesLS here, ProcessLines in kMsgLinesCountRead, ProcessLine in kMsgLineRead.
inline constexpr char16_t kMsgLinesLeadRead[] = u"ProcessLinesLS: Ошибка (%08X) чтения потока 'Lines'.";
inline constexpr char16_t kMsgCacheCreate[] = u"ProcessLinesLS: Ошибка создания объекта кэша данных.";
inline constexpr char16_t kMsgCacheLoad[] = u"ProcessLinesLS: Ошибка (%08X) загрузки объекта .";
inline constexpr char16_t kMsgCompressorCreate[] = u"ProcessLinesLS: Ошибка создания объекта потокового компрессора.";
inline constexpr char16_t kMsgCompressorInit[] = u"ProcessLinesLS: Ошибка инициализации объекта потокового компрессора.";
inline constexpr char16_t kMsgLinesCountRead[] = u"ProcessLines: Ошибка (%08X) чтения потока 'Lines'.";
inline constexpr char16_t kMsgLineRead[] = u"ProcessLine: Ошибка (%08X) чтения потока 'Lines'.";
// The line reader gives this case its own verdict, RecordVerdict::UnknownCellType; the HRESULT it
// sets there is a plain E_FAIL, so the pattern shows no code.
inline constexpr char16_t kMsgUnknownCellType[] = u"Ошибка: Обнаружена ячейка с неизвестным типом.";

}  // namespace pellix
