#include "Commands.h"
#include "LargePages.h"

int main(int argc, char** argv)
{
    korvelt::RestartWithLargePages(argv);
    return korvelt::RunCommandLine(argc, argv);
}
