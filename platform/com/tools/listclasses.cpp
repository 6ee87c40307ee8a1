// Lists the classes registered in the registry: class ID, ProgID, name and library.
#include <kvcom/registry.h>
#include <kvcom/text.h>

#include <cstdio>
#include <string>

// Reloads the registry first, so a load failure ends the run with exit code 1 before a row is
// printed, then walks the CLSID subkeys once.
int main()
{
    std::string error;
    if (FAILED(kv::RegistryReload(&error))) {
        std::fprintf(stderr, "kvclasses: %s\n", error.c_str());
        return 1;
    }
    std::printf("Registry: %s\n", kv::RegistryFile().c_str());
    std::printf("%-38s  %-44s  %s\n", "class", "ProgID", "library");
    int count = 0;
    for (const std::u16string& clsid : kv::RegSubKeys(HKEY_CLASSES_ROOT, u"CLSID")) {
        std::u16string key = u"CLSID\\" + clsid;
        std::u16string library, progId, name;
        // Keys without an InprocServer32 default value are skipped before the count goes up, so
        // the total equals the rows printed.
        if (!kv::RegReadString(HKEY_CLASSES_ROOT, key + u"\\InprocServer32", u"", library))
            continue;
        kv::RegReadString(HKEY_CLASSES_ROOT, key + u"\\ProgID", u"", progId);
        kv::RegReadString(HKEY_CLASSES_ROOT, key, u"", name);
        // Without a ProgID the name stands in, in brackets: name Foo prints as (Foo).
        std::string shown = kv::ToUtf8(progId.empty() ? u"(" + name + u")" : progId);
        std::printf("%-38s  %-44s  %s\n", kv::ToUtf8(clsid).c_str(), shown.c_str(), kv::ToUtf8(library).c_str());
        ++count;
    }
    std::printf("%d registered classes\n", count);
    return 0;
}
