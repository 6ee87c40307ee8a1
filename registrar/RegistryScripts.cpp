// The registry scripts of kvt. FILE is the program's own full path; where a
// value is a command line the path stands in double quotes, so that a folder
// with a blank in its name still starts kvt, while "DefaultIcon" keeps the
// bare "path,index" form.
#include "RegistryScripts.h"

#include <kvcom/registry.h>
#include <kvcom/text.h>

namespace registrar {

// Keeps three registry scripts in the ATL registrar syntax and runs them in turn to add or remove
// their keys. They hang together by shared identifiers: the AppID key written here is named by
// both class scripts, and those two name the same type library, so an identifier must be changed
// everywhere at once. %FILE% stands for the program path, and %%1 yields a literal %1, which the
// shell replaces with the opened document. NoRemove keeps the common AppID key when unregistering,
// while the program's own keys below it go.
const char kFileTypesScript[] = R"(HKCR
{
    '.kvt' = s 'Korvelt.Document'
    {
        ShellNew
        {
            val Command = s '"%FILE%" -n'
        }
    }
    'Korvelt.Document' = s 'Документ Korvelt'
    {
        DefaultIcon = s '%FILE%,1'
        shell
        {
            open
            {
                command = s '"%FILE%" "%%1"'
            }
        }
    }
    '.kvx' = s 'Korvelt.DocTemplate'
    'Korvelt.DocTemplate' = s 'Шаблон документа Korvelt'
    {
        DefaultIcon = s '%FILE%,2'
        shell
        {
            open
            {
                command = s '"%FILE%" -ns "%%1"'
            }
        }
    }
    NoRemove AppID
    {
        {4B01E5AE-2AAC-4B26-A5C1-389E21B1C65F} = s 'Korvelt'
        'KVT.EXE'
        {
            val AppID = s '{4B01E5AE-2AAC-4B26-A5C1-389E21B1C65F}'
        }
    }
}
)";

// The CLSID value under both program names must equal the key below NoRemove CLSID, or a lookup by
// name finds no class. ForceRemove clears that key before writing it anew, so stale values do not
// survive, while NoRemove protects the parent that other programs share.
const char kDocumentClassScript[] = R"(HKCR
{
    'KVT.Document.1' = s 'Korvelt Document'
    {
        CLSID = s '{291CCAA6-B02C-11D5-ADD1-9AFEE3096E0C}'
        Insertable
    }
    'KVT.Document' = s 'Korvelt Document'
    {
        CLSID = s '{291CCAA6-B02C-11D5-ADD1-9AFEE3096E0C}'
        CurVer = s 'KVT.Document.1'
    }
    NoRemove CLSID
    {
        ForceRemove {291CCAA6-B02C-11D5-ADD1-9AFEE3096E0C} = s 'Korvelt Document'
        {
            LocalServer32 = s '"%FILE%"'
            val AppID = s '{4B01E5AE-2AAC-4B26-A5C1-389E21B1C65F}'
            InprocHandler32 = s 'ole32.dll'
            ProgID = s 'KVT.Document.1'
            VersionIndependentProgID = s 'KVT.Document'
            Insertable
            AuxUserType
            {
                2 = s 'Document'
                3 = s 'Korvelt Document'
            }
            Verb
            {
                0 = s '&Изменить,0,2'
                1 = s '&Открыть,0,2'
            }
            DataFormats
            {
                GetSet
                {
                    0 = s '3,-1,32,1'
                }
            }
            TypeLib = s '{C05DEF07-4A50-4649-B41A-C04673218DDF}'
            DocObject = s '0'
        }
    }
}
)";

// The server command carries /Automation, unlike the bare path of the document class; ParseSwitch
// recognises that word and marks the record as no normal start.
const char kApplicationClassScript[] = R"(HKCR
{
    'KVT.Application.1' = s 'Korvelt Application'
    {
        CLSID = s '{7B693A05-ABC4-4615-B539-92E964E7CA59}'
    }
    'KVT.Application' = s 'Korvelt Application'
    {
        CLSID = s '{7B693A05-ABC4-4615-B539-92E964E7CA59}'
        CurVer = s 'KVT.Application.1'
    }
    NoRemove CLSID
    {
        ForceRemove {7B693A05-ABC4-4615-B539-92E964E7CA59} = s 'Korvelt Application'
        {
            ProgID = s 'KVT.Application.1'
            VersionIndependentProgID = s 'KVT.Application'
            ForceRemove Programmable
            LocalServer32 = s '"%FILE%" /Automation'
            val AppID = s '{4B01E5AE-2AAC-4B26-A5C1-389E21B1C65F}'
            TypeLib = s '{C05DEF07-4A50-4649-B41A-C04673218DDF}'
        }
    }
}
)";

void ApplyRegistryScripts(bool registering, const std::string& programPath)
{
    // The name is given without percent signs, and the UTF-8 path is converted to UTF-16. For
    // /opt/my kvt/kvt, the script text "%FILE%" -n becomes "/opt/my kvt/kvt" -n, quotes included.
    const std::vector<kv::ScriptReplacement> replacements{{u"FILE", kv::FromUtf8(programPath)}};
    for (const char* script : {kFileTypesScript, kDocumentClassScript, kApplicationClassScript}) {
        std::string ignored;
        // Neither the result nor the message is looked at, so a script reported as failed does not
        // stop the next one.
        kv::RegistrarRun(script, registering, replacements, false, &ignored);
    }
}

}  // namespace registrar
