// Inside the registry: the key tree, its text form and the locked,
// file-backed store that every Reg* call, the registrar and the category
// calls go through. Not exported: the rest of the system uses registry.h.
#pragma once

#include <kvcom/registry.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kv::reg {

// Key and value names compare without regard to letter case, as on Windows;
// the spelling first written is the one kept.
struct NoCaseLess {
    using is_transparent = void;
    bool operator()(std::u16string_view a, std::u16string_view b) const noexcept;
};

struct Key {
    std::map<std::u16string, RegValue, NoCaseLess> values;  // u"" is the default value
    std::map<std::u16string, std::unique_ptr<Key>, NoCaseLess> subkeys;
};

// The two stored hives; HKEY_CLASSES_ROOT is a view over their Software\Classes.
struct Tree {
    Key currentUser;
    Key localMachine;
};

using Path = std::vector<std::u16string>;

// Splits "A\B\C" into its names; empty names (doubled or outer backslashes)
// are dropped. False when a name holds a character the file cannot keep.
bool SplitPath(std::u16string_view text, Path& out);

const Key* FindKey(const Key& root, const Path& path, size_t count);
inline const Key* FindKey(const Key& root, const Path& path) { return FindKey(root, path, path.size()); }
Key* FindKey(Key& root, const Path& path);
// Creates the missing keys along the path; `created` tells whether the last one was new.
Key& CreateKey(Key& root, const Path& path, bool& created);
// Removes the key at `path` with everything below it; false when it is not there.
bool EraseKey(Key& root, const Path& path);

// The text form of the file (described in registry.cpp). Parse answers false
// with the 1-based line and a message when the text is malformed.
std::string FormatTree(const Tree& tree);
bool ParseTree(std::string_view text, Tree& out, size_t& errorLine, std::string& message);

// Runs `read` on the current contents (reloaded when the file changed).
// ERROR_BADDB when the file is malformed.
LSTATUS ReadStore(const std::function<LSTATUS(const Tree&)>& read);
// The same, also telling `read` the contents' generation: while it stays the
// same, so do the contents, and what a caller derived from them holds.
LSTATUS ReadStoreVersioned(const std::function<LSTATUS(const Tree&, uint64_t generation)>& read);
// The generation of the contents held now, without looking at the file: it
// moves with every change made in this process, a reload and a change of file.
uint64_t HeldGeneration();
// Runs `write` on fresh contents under the file lock and saves when it set
// `changed`; inside a RegistryBatch the save waits for the batch's end.
// ERROR_BADDB when the file is malformed, ERROR_CANTWRITE when the save fails.
LSTATUS WriteStore(const std::function<LSTATUS(Tree&, bool& changed)>& write);
// Why the store last refused: the malformed file's message, or the failed save's.
std::string StoreProblem();

// The value `name` of HKEY_CLASSES_ROOT\<path> as a read through the Reg*
// calls answers it (the user's classes before the machine's); null when there is none.
const RegValue* ClassesValue(const Tree& tree, const Path& path, std::u16string_view name);

// Where HKEY_CLASSES_ROOT lives in each hive.
inline const Path& ClassesPrefix()
{
    static const Path prefix{u"Software", u"Classes"};
    return prefix;
}

}  // namespace kv::reg
