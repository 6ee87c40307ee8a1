// Class-object batches: many objects of a few classes made on one thread,
// each class looked up once.
#pragma once

#include <kvcom/unknown.h>

namespace kv {

// Many objects of a few classes, made on one thread (a plan's lines and cells
// while it is read): while a ClassObjectBatch is held, CreateInBatch asks for
// each class object once and keeps it until the outermost batch of the thread
// ends. Batches nest; every library of the process shares the one count, so a
// load that passes from one library's objects into another's stays one batch.
class KV_EXPORT ClassObjectBatch {
public:
    ClassObjectBatch() noexcept;
    ~ClassObjectBatch();
    ClassObjectBatch(const ClassObjectBatch&) = delete;
    ClassObjectBatch& operator=(const ClassObjectBatch&) = delete;
    // How many batches this thread holds, this one included.
    static int Depth() noexcept;
};
// CoCreateInstance (in-process, no outer object), answered from the batch's
// class objects while one is held.
KV_EXPORT HRESULT CreateInBatch(REFCLSID clsid, REFIID riid, void** ppv) noexcept;

}  // namespace kv
