#pragma once

// The table of build paths a target's generated source registers
// (cmake/KyTestBuildPaths.cmake). Free of Qt and of every other header, so
// the one source that differs between build folders compiles in no time.
namespace ky::test {

struct BuildPathEntry
{
    const char *name;
    const char *path;
};

struct BuildPathTable
{
    const BuildPathEntry *begin;
    const BuildPathEntry *end;
    const BuildPathTable *next;
};

// Constant-initialised, so a table registered before main is never lost.
inline const BuildPathTable *&registeredBuildPaths()
{
    static const BuildPathTable *first = nullptr;
    return first;
}

class BuildPathRegistration
{
public:
    template<int Count>
    explicit BuildPathRegistration(const BuildPathEntry (&entries)[Count])
        : m_table{ entries, entries + Count, registeredBuildPaths() }
    {
        registeredBuildPaths() = &m_table;
    }
    BuildPathRegistration(const BuildPathRegistration &) = delete;
    BuildPathRegistration &operator=(const BuildPathRegistration &) = delete;

private:
    BuildPathTable m_table;
};

} // namespace ky::test
