#pragma once

#include "platform/faults/failureschedule.h"
#include "platform/faults/systemerrors.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace corvel::platform {

// Value types with the numbers the machine registry uses.
enum class RegistryType : std::uint32_t {
    None = 0,
    String = 1,
    ExpandString = 2,
    Binary = 3,
    Dword = 4,
    MultiString = 7,
};

// The machine registry as folders under a root: one folder per key (path
// parts split at backslashes), one file per value holding its type and raw
// bytes. Set values stay pending until the key is flushed; a flush writes each
// through a synced temporary file renamed into place, so a crash leaves the old
// or the new value, never a torn one. Every operation can be made to fail.
class RegistryStore
{
public:
    explicit RegistryStore(std::filesystem::path root = defaultRoot());

    static std::filesystem::path defaultRoot();

    FailureSchedule &failures() { return m_failures; }
    const std::filesystem::path &root() const { return m_root; }

    std::uint32_t openKey(const std::string &key);
    std::uint32_t queryValue(const std::string &key, const std::string &name, RegistryType &type,
                             std::size_t &size);
    std::uint32_t readValue(const std::string &key, const std::string &name, RegistryType &type,
                            std::vector<std::uint8_t> &data);
    // Creates the key with the descriptor text when it is new; an existing key
    // keeps the descriptor it has.
    std::uint32_t createKey(const std::string &key, const std::string &securityDescriptor);
    std::uint32_t setValue(const std::string &key, const std::string &name, RegistryType type,
                           const std::vector<std::uint8_t> &data);
    std::uint32_t flushKey(const std::string &key);
    std::uint32_t deleteValue(const std::string &key, const std::string &name);
    std::uint32_t countEntries(const std::string &key, std::size_t &subkeys, std::size_t &values);
    std::uint32_t deleteKey(const std::string &key);

    std::string securityDescriptor(const std::string &key) const;

private:
    std::filesystem::path keyPath(const std::string &key) const;
    std::filesystem::path valuePath(const std::string &key, const std::string &name) const;
    std::uint32_t countStored(const std::string &key, std::size_t &subkeys, std::size_t &values) const;
    std::uint32_t readStored(const std::string &key, const std::string &name, RegistryType &type,
                             std::vector<std::uint8_t> &data) const;

    std::filesystem::path m_root;
    FailureSchedule m_failures;
    struct PendingValue {
        RegistryType type;
        std::vector<std::uint8_t> data;
    };
    std::map<std::string, std::map<std::string, PendingValue>> m_pending;
};

} // namespace corvel::platform
