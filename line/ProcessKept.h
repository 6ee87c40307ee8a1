// Objects of one thread that live as long as the process: the caches whose
// entries cells and lines go on pointing to after the thread is done with
// them. Each is chained from a list in static storage as well as from the
// thread's own variable, so whatever looks at exit for memory still held (a
// leak check) finds it, and all it holds, at once: the thread variables of a
// loaded module lie in storage of the loader, which such a look reaches late
// or not at all.
#pragma once

namespace ostrel {

// Chains `object` from the process's list (nothing when null or when there
// is no memory for the link: the object is kept all the same).
void KeepForProcess(const void* object) noexcept;

// `object`, chained: for the thread variable that is set to it.
template <class T>
T* KeptForProcess(T* object) noexcept
{
    KeepForProcess(object);
    return object;
}

}  // namespace ostrel
