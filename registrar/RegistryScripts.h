// The registry scripts of kvt: the plan file types with the application ID
// (202), the document class (204) and the application class (205), all with
// kvt as the local server; and applying them with the one replacement FILE.
#pragma once

#include <string>

namespace registrar {

extern const char kFileTypesScript[];           // 202
extern const char kDocumentClassScript[];       // 204
extern const char kApplicationClassScript[];    // 205

// Registers or unregisters the three scripts in the order 202, 204, 205 with
// FILE = `programPath` (kvt's own full path). Failures are not reported: a
// script the store refuses leaves the others to run.
void ApplyRegistryScripts(bool registering, const std::string& programPath);

}  // namespace registrar
