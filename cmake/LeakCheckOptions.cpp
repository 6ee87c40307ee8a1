// Linked into every program of a sanitized tree. A line keeps its cells in
// 20-byte slots, so the pointer of a cell's data object or long text lies at a
// four-byte offset; the leak checker follows such pointers only when told to,
// and would otherwise report everything a cell holds as lost.
extern "C" const char* __lsan_default_options()
{
    return "use_unaligned=1";
}
