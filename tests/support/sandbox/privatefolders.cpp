/*
 * Hides folders under empty tmpfs mounts while chosen folders inside them stay reachable. Paths
 * are first made canonical, so that the text comparison in isInside() is enough to tell which kept
 * folders would vanish. Those are opened before the first mount, as their paths lead nowhere
 * afterwards; then the tmpfs mounts go on, and each held folder is bound back on a path rebuilt
 * inside the tmpfs. A failure part-way leaves the mounts already made, so the calling process
 * should be in a mount namespace it can throw away.
 */
#include "privatefolders.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string failure(const std::string &what)
{
    return what + ": " + std::strerror(errno);
}

std::optional<std::string> canonical(const std::string &path)
{
    char *resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

// Whether path lies below folder (both canonical).
bool isInside(const std::string &path, const std::string &folder)
{
    // Below, the character after "/" would have to be another slash, so the root needs its own
    // case.
    if (folder == "/")
        return path != "/";
    // The slash check keeps "/tmpdata" out of "/tmp"; a folder is not inside itself.
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// Makes each missing folder on the way to path.
std::string makePath(const std::string &path)
{
    // For "/tmp/a/b" the steps are "/tmp", "/tmp/a" and, with at at npos, the whole path.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string step = path.substr(0, at);
        if (::mkdir(step.c_str(), 0755) != 0 && errno != EEXIST)
            return failure("cannot make " + step);
        if (at == std::string::npos)
            return {};
    }
}

// The kept folders worth binding back: inside a covered folder, and not
// inside another kept one, which brings them back with it.
std::vector<std::string> foldersToKeep(const std::vector<std::string> &kept, const std::vector<std::string> &covered)
{
    std::vector<std::string> paths;
    for (const std::string &folder : kept) {
        if (std::optional<std::string> path = canonical(folder))
            paths.push_back(*path);
    }
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<std::string> outermost;
    for (const std::string &path : paths) {
        // With "/tmp" covered and "/tmp/src" and "/tmp/src/build" kept, only "/tmp/src" is left:
        // the second lies inside the first. One equal to a covered folder is dropped, unless it
        // lies inside another covered one.
        const auto inside = [&path](const std::string &folder) { return isInside(path, folder); };
        if (std::none_of(paths.begin(), paths.end(), inside) && std::any_of(covered.begin(), covered.end(), inside))
            outermost.push_back(path);
    }
    return outermost;
}

// A kept folder, open from before the tmpfs covered it: the descriptor still
// reaches it, and binding it through /proc/self/fd brings it back.
struct HeldFolder
{
    std::string path;
    int descriptor = -1;
};

} // namespace

std::string layPrivateFolders(const std::vector<std::string> &folders, const std::vector<std::string> &kept,
                              unsigned long flags)
{
    std::vector<std::string> covered;
    for (const std::string &folder : folders) {
        std::optional<std::string> path = canonical(folder);
        if (!path)
            return failure("cannot resolve " + folder);
        covered.push_back(*path);
    }

    std::vector<HeldFolder> held;
    // The returns from here on pass through this, so the descriptors are closed; the reason is
    // composed before that and keeps its errno.
    const auto release = [&held](std::string reason) {
        for (const HeldFolder &folder : held)
            ::close(folder.descriptor);
        return reason;
    };
    for (const std::string &path : foldersToKeep(kept, covered)) {
        // O_PATH holds the place without opening the folder for reading, which is all a bind
        // needs.
        const int descriptor = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            return release(failure("cannot open " + path));
        held.push_back({ path, descriptor });
    }
    for (const std::string &folder : covered) {
        if (::mount("tmpfs", folder.c_str(), "tmpfs", flags, "mode=0755") != 0)
            return release(failure("cannot mount a tmpfs on " + folder));
    }
    for (const HeldFolder &folder : held) {
        if (std::string error = makePath(folder.path); !error.empty())
            return release(error);
        const std::string source = "/proc/self/fd/" + std::to_string(folder.descriptor);
        // MS_REC also brings back mounts that lie below the folder.
        if (::mount(source.c_str(), folder.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
            return release(failure("cannot bind " + folder.path + " back"));
    }
    return release({});
}

std::vector<std::string> testRunFolders()
{
    std::vector<std::string> folders;
    for (const char *name : { "KY_SOURCE_DIR", "KY_BUILD_DIR", "HOME", "XDG_RUNTIME_DIR" }) {
        const char *value = std::getenv(name);
        if (value && *value)
            folders.emplace_back(value);
    }
    std::error_code error;
    const std::filesystem::path working = std::filesystem::current_path(error);
    if (!error)
        folders.push_back(working.string());
    // A successful call clears error, so a missing working folder does not cost this one.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error)
        folders.push_back(program.parent_path().string());
    return folders;
}
