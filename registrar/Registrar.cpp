// The run of kvt.
#include "Registrar.h"

#include "CommandLine.h"
#include "LibraryWalk.h"
#include "LogoDlg.h"
#include "RegistryScripts.h"

#include <kvcom/module.h>
#include <kvgdi/gdi.h>

#include <filesystem>
#include <system_error>

namespace registrar {
namespace {

namespace fs = std::filesystem;

// kvt's own file, whatever the current directory: the registered commands
// must start this program, and the walk covers the folder it lies in.
fs::path ProgramPath()
{
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self;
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
