// The run of kvt.
#include "Registrar.h"

#include "CommandLine.h"
#include "LibraryWalk.h"
#include "LogoDlg.h"
#include "RegistryScripts.h"

#include <kvcom/module.h>
#include <kvgdi/gdi.h>
#include <kvcom/text.h>
#include <kvwin/windows.h>

#include <filesystem>
#include <string>

namespace registrar {
namespace {

namespace fs = std::filesystem;

// kvt's own file, whatever the current directory: the registered commands
// must start this program, and the walk covers the folder it lies in.
fs::path ProgramPath()
{
    // The buffer grows until the name leaves room to spare: a path is never cut.
    std::u16string buffer(512, u'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0)
            return fs::path();
        if (n < buffer.size() - 1) {
            buffer.resize(n);
            return fs::path(kv::ToUtf8(buffer));
        }
        buffer.resize(buffer.size() * 2);
    }
}

void RegisterAll(bool registering)
{
    CLogoDlg dialog(registering ? IDD_LOGO_REGISTER : IDD_LOGO_UNREGISTER);
    dialog.Create();
    dialog.ShowAndPaint();
    const fs::path program = ProgramPath();
    if (program.empty())
        return;
    ApplyRegistryScripts(registering, program.string());
    WalkLibraries(program.parent_path(), registering ? "DllRegisterServer" : "DllUnregisterServer");
}

}  // namespace

int RunRegistrar(int argc, const char* const* argv) noexcept
{
    ::CoInitialize(nullptr);
    KvGdiInstall();
    try {
        const CommandLineRecord record = ParseProcessArguments(argc, argv);
        if (record.action == Action::Register || record.action == Action::Unregister)
            RegisterAll(record.action == Action::Register);
    } catch (...) {
        // A failure ends the remaining steps; the exit code stays the same.
    }
    ::CoUninitialize();
    return kExitCode;
}

}  // namespace registrar
