#include "Commands.h"

int main(int argc, char** argv)
{
    return korvelt::RunCommandLine(argc, argv);
}
