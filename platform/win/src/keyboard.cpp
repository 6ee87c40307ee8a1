// The keyboard layout: which key types a character (a US layout).
#include "state.h"

extern "C" {

// Maps a character to the key that types it, by arithmetic for letters and digits and by a table
// search for the rest, while the byte variant converts to UTF-16 first and then shares that
// lookup.
SHORT VkKeyScanW(WCHAR ch) noexcept
{
    // Low byte: the virtual key; high byte: 1 when Shift is needed.
    if (ch >= u'a' && ch <= u'z')
        return SHORT(ch - u'a' + 'A');
    // Capitals already equal their key code, so only the Shift bit is added: 'A' gives 0x141 where
    // 'a' gives 0x41.
    if (ch >= u'A' && ch <= u'Z')
        return SHORT(0x100 | ch);
    if (ch >= u'0' && ch <= u'9')
        return SHORT(ch);
    struct Key {
        char16_t ch;
        SHORT code;
    };
    static const Key kKeys[] = {
        {u' ', 0x20},   {u'\t', 0x09},  {u'\r', 0x0D},  {u'\b', 0x08},  {u'=', 0xBB},   {u'+', 0x1BB},
        {u',', 0xBC},   {u'<', 0x1BC},  {u'-', 0xBD},   {u'_', 0x1BD},  {u'.', 0xBE},   {u'>', 0x1BE},
        {u'/', 0xBF},   {u'?', 0x1BF},  {u';', 0xBA},   {u':', 0x1BA},  {u'`', 0xC0},   {u'~', 0x1C0},
        {u'[', 0xDB},   {u'{', 0x1DB},  {u'\\', 0xDC},  {u'|', 0x1DC},  {u']', 0xDD},   {u'}', 0x1DD},
        {u'\'', 0xDE},  {u'"', 0x1DE},  {u'!', 0x131},  {u'@', 0x132},  {u'#', 0x133},  {u'$', 0x134},
        {u'%', 0x135},  {u'^', 0x136},  {u'&', 0x137},  {u'*', 0x138},  {u'(', 0x139},  {u')', 0x130},
    };
    for (const Key& k : kKeys)
        if (k.ch == ch)
            return k.code;
    return -1;
}

SHORT VkKeyScanA(char ch) noexcept
{
    // A byte that does not convert to exactly one UTF-16 unit has no key, so it gives -1.
    std::u16string w = kvw::FromAnsi(&ch, 1);
    return w.size() == 1 ? VkKeyScanW(w[0]) : SHORT(-1);
}

}  // extern "C"
