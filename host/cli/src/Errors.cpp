#include "Errors.h"

#include <kvcom/text.h>
#include <kvwin/user.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace korvelt {

namespace {

const char* RussianText(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT: return "нет места на диске";
    case EACCES:
    case EPERM: return "нет доступа";
    case ENOENT: return "нет такого файла или папки";
    case ENOTDIR: return "часть пути не является папкой";
    case EISDIR: return "это папка, а не файл";
    case EROFS: return "диск доступен только для чтения";
    case EFBIG: return "файл слишком велик";
    case EIO: return "ошибка ввода-вывода";
    case ELOOP: return "это символьная ссылка или их слишком много в пути";
    case EMFILE:
    case ENFILE: return "открыто слишком много файлов";
    case ENOMEM: return "недостаточно памяти";
    case ENAMETOOLONG: return "слишком длинное имя";
    case EBUSY:
    case ETXTBSY: return "файл занят";
    case ENOLCK:
    case EOPNOTSUPP: return "файловая система не поддерживает блокировки";
    default: return nullptr;
    }
}

}  // namespace

std::string SystemErrorText(int error)
{
    const char* name = strerrorname_np(error);
    const std::string code = name ? name : "errno " + std::to_string(error);
    if (const char* text = RussianText(error))
        return std::string(text) + " (" + code + ")";
    return std::string(std::strerror(error)) + " (" + code + ")";
}

std::string FileKindText(unsigned mode)
{
    if (S_ISREG(mode))
        return {};
    if (S_ISDIR(mode))
        return "это папка, а не файл";
    if (S_ISFIFO(mode))
        return "это именованный канал, а не файл";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "это устройство, а не файл";
    if (S_ISSOCK(mode))
        return "это сокет, а не файл";
    return "это не обычный файл";
}

void PrintShownMessages(std::FILE* out)
{
    for (const kv::win::MessageBoxRecord& box : kv::win::MessageBoxLog())
        std::fprintf(out, "%s\n", kv::ToUtf8(box.text).c_str());
}

}  // namespace korvelt
