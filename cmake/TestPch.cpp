// The program that builds the test programs' precompiled header
// (KV_TEST_PCH in cmake/Korvelt.cmake); it is never run.
int main()
{
    return 0;
}
