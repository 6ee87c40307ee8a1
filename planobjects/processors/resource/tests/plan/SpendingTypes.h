// The resource line types of the catalogue with a time division for
// "Spending", as the resource processors' plan tests define them.
#pragma once

#include "idl/Host.h"

#include <kvcom/text.h>

#include <fstream>
#include <string>
#include <utility>

namespace resproctest {

// The catalogue keeps "Spending" of resource lines as a plain number; the
// processors spread use over time in a time division, so the tests give the
// two resource line types that data type.
inline std::string UseTimeDivisionSpending(ITypeManager2* types)
{
    std::ifstream in(std::string(KV_SOURCE_DIR) + "/host/catalogue/plan.catalogue");
    std::string text, line;
    bool inside = false;
    const std::string from = "\"Spending\" double", to = "\"Spending\" {95A04D3D-8796-4867-8C63-C30EC0907154}";
    while (std::getline(in, line)) {
        if (line.rfind("category ", 0) == 0) {
            text += line + "\n";
            continue;
        }
        if (line.rfind("line ", 0) == 0)
            inside = line.find("\"Материал\"") != std::string::npos || line.find("\"Машина\"") != std::string::npos;
        if (!inside)
            continue;
        for (auto [a, b] : {std::pair{from, to},
                            std::pair{std::string("\"JobsGUID\" none"),
                                      std::string("\"JobsGUID\" {6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B14}")},
                            std::pair{std::string("\"QuantityDistribution\" none"),
                                      std::string("\"QuantityDistribution\" {6E0B2C51-4A8F-4D3B-9C71-2F5D8A0E1B13}")}})
            if (size_t at = line.find(a); at != std::string::npos)
                line.replace(at, a.size(), b);
        text += line + "\n";
        if (line == "end")
            inside = false;
    }
    return FAILED(types->DefineTypes(kv::FromUtf8(text).c_str())) ? "the resource types cannot be defined" : "";
}

}  // namespace resproctest
