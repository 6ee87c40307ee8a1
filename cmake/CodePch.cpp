// The source of the two owners of the precompiled header of the libraries and
// programs (KV_CODE_PCH in cmake/Korvelt.cmake); it is never run.
int main()
{
    return 0;
}
