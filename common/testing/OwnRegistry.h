// A registry of a test's own for as long as the object lives: a copy of the
// current registry file under the given path, put back on destruction, so
// that what a test writes (settings of the host) reaches no other test. The
// copy and the lock file the store keeps beside it go with the object.
#pragma once

#include <kvcom/registry.h>

#include <filesystem>
#include <string>

namespace common::testing {

class OwnRegistry {
public:
    explicit OwnRegistry(const std::string& copy) : m_copy(copy)
    {
        std::filesystem::copy_file(m_saved, copy, std::filesystem::copy_options::overwrite_existing);
        kv::RegistrySetFile(copy);
    }
    ~OwnRegistry()
    {
        kv::RegistrySetFile(m_saved);
        std::error_code ignored;
        std::filesystem::remove(m_copy, ignored);
        std::filesystem::remove(m_copy + ".lock", ignored);
    }
    OwnRegistry(const OwnRegistry&) = delete;
    OwnRegistry& operator=(const OwnRegistry&) = delete;

private:
    std::string m_saved = kv::RegistryFile();
    std::string m_copy;
};

}  // namespace common::testing
