# Writes a text file into a C++ source as a byte array, so that no character
# of it needs escaping; the function NAME (default PlanCatalogueText) of
# namespace NAMESPACE (default kvhost) answers it.
if(NOT DEFINED NAME)
    set(NAME PlanCatalogueText)
endif()
if(NOT DEFINED NAMESPACE)
    set(NAMESPACE kvhost)
endif()
file(READ ${IN} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE ${OUT} "#include <string_view>\nnamespace ${NAMESPACE} {\nstatic const unsigned char k${NAME}[] = {${bytes}0};\n"
     "std::string_view ${NAME}() noexcept { return {reinterpret_cast<const char*>(k${NAME}), sizeof k${NAME} - 1}; }\n}\n")
