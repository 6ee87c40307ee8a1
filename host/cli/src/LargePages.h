// The heap of a korvelt process in large pages.
//
// Loading a plan builds a few hundred bytes of objects per cell, and saving it
// writes the file's bytes through buffers of the file's size: a 10,000-job plan
// touches some 200 MB of fresh memory. On the virtual machines korvelt runs on,
// the first touch of each 4 KB page costs more than the work done in it, so
// the C library is asked to back its heap with 2 MB pages (the
// glibc.malloc.hugetlb tunable, which it reads only when a process starts).
#pragma once

namespace korvelt {

// Starts the program again with the large-page tunable added to the
// environment, unless the environment already names that tunable (the user's
// choice, or this process restarted) or the build uses a sanitizer's
// allocator, which the tunable does not reach. Returns when no restart is
// made or the restart fails: the program then runs as it is.
void RestartWithLargePages(char** argv) noexcept;

}  // namespace korvelt
