/*
 * Stores registry keys as nested folders and their values as files with encoded names. Public
 * operations first ask m_failures for an error to return, then turn the key into a path, where an
 * empty path means an invalid key. setValue() only records data in m_pending; flushKey() moves it
 * to disk, and reads see the disk alone, so a value that is set but not flushed is not visible
 * yet. Deleting a value or a key also drops its pending data. The private readStored() and
 * countStored() do their work without asking m_failures, so that public methods can share them.
 */
#include "platform/registry/registrystore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#ifndef KY_REGISTRY_ROOT
// Used only when the build does not define another root.
#define KY_REGISTRY_ROOT "/var/lib/kestrelyard/registry"
#endif

namespace corvel::platform {

namespace {

// The leading dot keeps this name apart from subkeys, since keyPath() refuses parts that begin
// with a dot.
constexpr char securityFileName[] = ".security";
constexpr char valueSuffix[] = ".value";

const auto keyPermissions = std::filesystem::perms::owner_all | std::filesystem::perms::group_read
                            | std::filesystem::perms::group_exec | std::filesystem::perms::others_read
                            | std::filesystem::perms::others_exec;

// Value names may hold any character; hex keeps them one safe file name each.
std::string encodeName(const std::string &name)
{
    // Two digits per byte, high half first: "Ab" becomes "v4162.value". The "v" gives the empty
    // name a stem too, "v.value", which countStored() needs because it skips a bare ".value".
    static const char digits[] = "0123456789abcdef";
    std::string encoded = "v";
    for (unsigned char c : name) {
        encoded += digits[c >> 4];
        encoded += digits[c & 15];
    }
    return encoded + valueSuffix;
}

bool writeDurably(const std::filesystem::path &target, const std::vector<std::uint8_t> &bytes)
{
    // Placed beside the target so that the rename stays within one file system and replaces the
    // old value in one step.
    const std::filesystem::path temporary = target.string() + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0) {
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        written += std::size_t(n);
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced || std::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace

RegistryStore::RegistryStore(std::filesystem::path root)
    : m_root(std::move(root))
{
}

std::filesystem::path RegistryStore::defaultRoot()
{
    return KY_REGISTRY_ROOT;
}

std::filesystem::path RegistryStore::keyPath(const std::string &key) const
{
    std::filesystem::path path = m_root;
    std::size_t start = 0;
    // "<=" lets the loop see an empty last part, so an empty key or a trailing backslash is
    // refused. For "Soft\App" the first part ends at 4 and the next starts at 5; it ends at 8,
    // start becomes 9 and the loop stops.
    while (start <= key.size()) {
        const std::size_t end = std::min(key.find('\\', start), key.size());
        const std::string part = key.substr(start, end - start);
        // A part that would leave the key's own folder names no key.
        if (part.empty() || part == "." || part == ".." || part.find('/') != std::string::npos
            || part.front() == '.')
            return {};
        path /= part;
        start = end + 1;
    }
    return path;
}

std::filesystem::path RegistryStore::valuePath(const std::string &key, const std::string &name) const
{
    const auto path = keyPath(key);
    // An invalid key must stay an empty path; appending the file name would turn it into a
    // relative path that looks usable.
    return path.empty() ? path : path / encodeName(name);
}

std::uint32_t RegistryStore::openKey(const std::string &key)
{
    if (const auto error = m_failures.next("open"))
        return error;
    const auto path = keyPath(key);
    if (path.empty())
        return system_error::InvalidParameter;
    std::error_code ec;
    return std::filesystem::is_directory(path, ec) ? 0 : system_error::FileNotFound;
}

std::uint32_t RegistryStore::readStored(const std::string &key, const std::string &name, RegistryType &type,
                                        std::vector<std::uint8_t> &data) const
{
    const auto path = valuePath(key, name);
    if (path.empty())
        return system_error::InvalidParameter;
    std::error_code ec;
    // Tells a missing key from a missing value: without its folder the key is reported as deleted,
    // otherwise an absent file gives FileNotFound below.
    if (!std::filesystem::is_directory(path.parent_path(), ec))
        return system_error::KeyDeleted;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return system_error::FileNotFound;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first four bytes are the type, so a file of exactly four is a valid value with no data.
    if (bytes.size() < 4)
        return system_error::InvalidData;
    // Lowest byte first, matching flushKey(): 04 00 00 00 is read from the last byte back and
    // gives 4, Dword. The number is not checked against the enum, so other types pass through
    // unchanged.
    std::uint32_t raw = 0;
    for (int i = 3; i >= 0; --i)
        raw = (raw << 8) | bytes[std::size_t(i)];
    type = RegistryType(raw);
    data.assign(bytes.begin() + 4, bytes.end());
    return 0;
}

std::uint32_t RegistryStore::queryValue(const std::string &key, const std::string &name, RegistryType &type,
                                        std::size_t &size)
{
    if (const auto error = m_failures.next("query-value"))
        return error;
    std::vector<std::uint8_t> data;
    // Goes to readStored() and not readValue(), which would also use up a failure scheduled for
    // "read-value". size is left alone on error.
    const auto error = readStored(key, name, type, data);
    if (error == 0)
        size = data.size();
    return error;
}

std::uint32_t RegistryStore::readValue(const std::string &key, const std::string &name, RegistryType &type,
                                       std::vector<std::uint8_t> &data)
{
    if (const auto error = m_failures.next("read-value"))
        return error;
    return readStored(key, name, type, data);
}

std::uint32_t RegistryStore::createKey(const std::string &key, const std::string &securityDescriptor)
{
    if (const auto error = m_failures.next("create-key"))
        return error;
    const auto path = keyPath(key);
    if (path.empty())
        return system_error::InvalidParameter;
    std::error_code ec;
    std::filesystem::create_directories(m_root, ec);
    // Parents are created like the key; only the key itself gets the descriptor.
    std::filesystem::path walk = m_root;
    // Walks down from the root one part at a time. For "A\B" with "A" present, "A" is skipped and
    // only "B" is made and given a descriptor; when both exist nothing is written, which is how an
    // existing key keeps its own.
    for (const auto &part : std::filesystem::relative(path, m_root)) {
        walk /= part;
        if (std::filesystem::is_directory(walk, ec))
            continue;
        // create_directory() also answers false when the folder appeared in the meantime, so the
        // second check accepts that case.
        if (!std::filesystem::create_directory(walk, ec) && !std::filesystem::is_directory(walk, ec))
            return system_error::AccessDenied;
        // Set explicitly because the umask may have narrowed the mode at creation.
        std::filesystem::permissions(walk, keyPermissions, ec);
        if (walk == path
            && !writeDurably(path / securityFileName,
                             std::vector<std::uint8_t>(securityDescriptor.begin(), securityDescriptor.end())))
            return system_error::WriteFault;
    }
    return 0;
}

std::uint32_t RegistryStore::setValue(const std::string &key, const std::string &name, RegistryType type,
                                      const std::vector<std::uint8_t> &data)
{
    if (const auto error = m_failures.next("set-value"))
        return error;
    const auto path = keyPath(key);
    if (path.empty())
        return system_error::InvalidParameter;
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec))
        return system_error::KeyDeleted;
    // A second set of the same name before the flush replaces the first, so only the last one is
    // written.
    m_pending[key][name] = PendingValue{type, data};
    return 0;
}

std::uint32_t RegistryStore::flushKey(const std::string &key)
{
    // Taken out of m_pending before anything can fail, so a failed flush leaves nothing to retry.
    // A key with no pending values gets an empty map here and the call succeeds.
    auto pending = std::move(m_pending[key]);
    m_pending.erase(key);
    if (const auto error = m_failures.next("flush"))
        return error; // what was not written is lost, as after a crash
    for (const auto &[name, value] : pending) {
        std::vector<std::uint8_t> bytes(4);
        const auto raw = std::uint32_t(value.type);
        for (int i = 0; i < 4; ++i)
            bytes[std::size_t(i)] = std::uint8_t(raw >> (8 * i));
        bytes.insert(bytes.end(), value.data.begin(), value.data.end());
        // Stops at the first failure: values earlier in name order are already on disk, later ones
        // are dropped.
        if (!writeDurably(valuePath(key, name), bytes))
            return system_error::WriteFault;
    }
    return 0;
}

std::uint32_t RegistryStore::deleteValue(const std::string &key, const std::string &name)
{
    if (const auto error = m_failures.next("delete-value"))
        return error;
    const auto path = valuePath(key, name);
    if (path.empty())
        return system_error::InvalidParameter;
    // Without this a later flush would write the deleted value back.
    if (auto found = m_pending.find(key); found != m_pending.end())
        found->second.erase(name);
    std::error_code ec;
    if (std::filesystem::remove(path, ec))
        return 0;
    // remove() answers false both for an error and for a file that was not there; ec tells them
    // apart.
    return ec ? system_error::AccessDenied : system_error::FileNotFound;
}

std::uint32_t RegistryStore::countEntries(const std::string &key, std::size_t &subkeys, std::size_t &values)
{
    if (const auto error = m_failures.next("count"))
        return error;
    return countStored(key, subkeys, values);
}

std::uint32_t RegistryStore::countStored(const std::string &key, std::size_t &subkeys, std::size_t &values) const
{
    const auto path = keyPath(key);
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_directory(path, ec))
        return system_error::FileNotFound;
    subkeys = 0;
    values = 0;
    for (const auto &entry : std::filesystem::directory_iterator(path, ec)) {
        const std::string name = entry.path().filename().string();
        // Folders count as subkeys and files ending in the suffix as values, so the descriptor
        // file and a leftover ".tmp" count as neither.
        if (entry.is_directory(ec))
            ++subkeys;
        else if (name.size() > std::strlen(valueSuffix)
                 && name.compare(name.size() - std::strlen(valueSuffix), std::string::npos, valueSuffix) == 0)
            ++values;
    }
    return ec ? system_error::AccessDenied : 0;
}

std::uint32_t RegistryStore::deleteKey(const std::string &key)
{
    if (const auto error = m_failures.next("delete-key"))
        return error;
    std::size_t subkeys = 0, values = 0;
    if (const auto error = countStored(key, subkeys, values))
        return error;
    // A key with subkeys is refused, while its own values and descriptor are removed along with
    // it.
    if (subkeys != 0)
        return system_error::AccessDenied;
    std::error_code ec;
    std::filesystem::remove_all(keyPath(key), ec);
    // Otherwise values set before the deletion could be flushed into a key created again under
    // this name.
    m_pending.erase(key);
    return ec ? system_error::AccessDenied : 0;
}

std::string RegistryStore::securityDescriptor(const std::string &key) const
{
    const auto path = keyPath(key);
    if (path.empty())
        return {};
    // A file that cannot be opened yields an empty string, as for a key made only as the parent of
    // another.
    std::ifstream in(path / securityFileName, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace corvel::platform
