// Tests that need a cell the plan's catalogue does not give a line type define
// the type again from the catalogue file with that change.
#pragma once

#include "idl/Host.h"

#include <kvcom/text.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <string>
#include <utility>

namespace jobproctest {

// The catalogue's categories and the named line type, with each `replace`
// pair applied to its lines and `extraCells` added before its end, defined
// again through the type manager.
inline bool RedefineLineType(ITypeManager2* types, const char* lineName,
                             std::initializer_list<std::pair<const char*, const char*>> replace,
                             const char* extraCells)
{
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/host/catalogue/plan.catalogue");
    if (!in)
        return false;
    const std::string quoted = std::string("\"") + lineName + "\"";
    std::string text, line;
    bool inside = false;
    while (std::getline(in, line)) {
        if (line.rfind("category ", 0) == 0) {
            text += line + "\n";
            continue;
        }
        if (line.rfind("line ", 0) == 0)
            inside = line.find(quoted) != std::string::npos;
        if (!inside)
            continue;
        for (const auto& [from, to] : replace)
            if (const size_t at = line.find(from); at != std::string::npos)
                line.replace(at, std::strlen(from), to);
        if (line == "end") {
            text += extraCells;
            inside = false;
        }
        text += line + "\n";
    }
    return SUCCEEDED(types->DefineTypes(kv::FromUtf8(text).c_str()));
}

}  // namespace jobproctest
