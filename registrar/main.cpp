// kvt: registers (-Regserver) or unregisters (-Unregserver) the program and
// every component library of its folder tree.
#include "Registrar.h"

int main(int argc, char** argv) { return registrar::RunRegistrar(argc, argv); }
