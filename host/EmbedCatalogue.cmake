# Writes the catalogue text into a C++ source as a byte array, so that no
# character of it needs escaping.
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "#include <string_view>\nnamespace kvhost {\nstatic const unsigned char kPlanCatalogue[] = {${bytes}0};\n"
     "std::string_view PlanCatalogueText() noexcept { return {reinterpret_cast<const char*>(kPlanCatalogue), sizeof kPlanCatalogue - 1}; }\n}\n")
