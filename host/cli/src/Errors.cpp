#include "Errors.h"

#include <kvcom/errorinfo.h>
#include <kvcom/text.h>
#include <kvcom/types.h>
#include <kvwin/user.h>

namespace korvelt {

namespace {

// Words for the codes the components answer most.
const char* CodeText(HRESULT hr)
{
    switch (hr) {
    case E_OUTOFMEMORY:
    case STG_E_INSUFFICIENTMEMORY: return "недостаточно памяти";
    case E_INVALIDARG:
    case STG_E_INVALIDPARAMETER: return "недопустимое значение";
    case E_FAIL: return "операция не выполнена";
    case E_NOTIMPL:
    case STG_E_UNIMPLEMENTEDFUNCTION: return "операция не поддерживается";
    case E_NOINTERFACE: return "объект не поддерживает нужный интерфейс";
    case E_POINTER: return "не передан обязательный объект";
    case E_UNEXPECTED: return "непредвиденное состояние";
    case E_ABORT: return "операция прервана";
    case E_ACCESSDENIED:
    case STG_E_ACCESSDENIED: return "нет доступа";
    case REGDB_E_CLASSNOTREG:
    case CLASS_E_CLASSNOTAVAILABLE:
    case CO_E_DLLNOTFOUND: return "компонент не зарегистрирован (проверьте KORVELT_REGISTRY)";
    case CO_E_ERRORINDLL: return "компонент не загружается";
    case STG_E_FILENOTFOUND:
    case STG_E_PATHNOTFOUND:
    case HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND): return "нет такого файла или папки";
    case STG_E_MEDIUMFULL: return "нет места на диске";
    case STG_E_DOCFILECORRUPT:
    case STG_E_INVALIDHEADER: return "нарушена структура составного файла";
    case STG_E_OLDFORMAT:
    case STG_E_OLDDLL: return "файл другого формата или версии";
    case STG_E_READFAULT: return "ошибка чтения";
    case STG_E_WRITEFAULT: return "ошибка записи";
    case STG_E_SHAREVIOLATION:
    case STG_E_LOCKVIOLATION: return "файл занят";
    case STG_E_FILEALREADYEXISTS: return "файл уже существует";
    case DISP_E_TYPEMISMATCH: return "значение не того типа";
    case DISP_E_OVERFLOW: return "значение вне допустимого диапазона";
    case E_BOUNDS:
    case DISP_E_BADINDEX: return "номер вне допустимого диапазона";
    default: return "ошибка компонента";
    }
}

// Whether a text has a Cyrillic letter: the components' descriptions for the
// user are Russian, the English ones are for automation callers.
bool InUsersLanguage(const std::u16string& text)
{
    for (char16_t c : text)
        if (c >= u'\u0400' && c <= u'\u04FF')
            return true;
    return false;
}

// The code itself, for support: "0x80004005".
std::string HresultText(long hr)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%08X", static_cast<unsigned>(hr));
    return buf;
}

}  // namespace

std::string FailureText(long hr)
{
    std::u16string why = kv::TakeErrorDescription();
    while (!why.empty() && (why.back() == u'.' || why.back() == u' ' || why.back() == u'\n'))
        why.pop_back();
    const std::string words = InUsersLanguage(why) ? kv::ToUtf8(why)
                              : SUCCEEDED(HRESULT(hr)) ? "компонент не назвал причину"
                                                       : CodeText(HRESULT(hr));
    return words + " (" + HresultText(hr) + ")";
}

std::string ShownMessages(bool questions)
{
    std::string shown;
    for (const kv::win::MessageBoxRecord& box : kv::win::MessageBoxLog())
        if (questions || (box.type & MB_TYPEMASK) != MB_YESNO) {
            if (!shown.empty())
                shown += '\n';
            shown += kv::ToUtf8(box.text);
        }
    return shown;
}

void PrintShownMessages(std::FILE* out, bool questions)
{
    if (const std::string shown = ShownMessages(questions); !shown.empty())
        std::fprintf(out, "%s\n", shown.c_str());
}

std::string FailureReason(long hr, bool questions)
{
    const std::string shown = ShownMessages(questions);
    if (shown.empty())
        return FailureText(hr);
    kv::ClearError();
    return FAILED(hr) ? shown + " (" + HresultText(hr) + ")" : shown;
}

}  // namespace korvelt
