/*
 * Copies bytes into a memory file, seals it and only then takes the descriptor over, so a failed
 * step leaves fd at -1.
 */
#include "platform/childprocess/sealedmemoryfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace corvel {

SealedMemoryFile::~SealedMemoryFile()
{
    close();
}

void SealedMemoryFile::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

platform::Status SealedMemoryFile::create(const QByteArray &bytes)
{
    close();
    const int made = ::memfd_create("ky-sealed", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (made < 0)
        return platform::Failure::system("memfd_create", errno);
    const auto fail = [made](const char *call, int error) {
        ::close(made);
        return platform::Failure::system(call, error);
    };
    qsizetype written = 0;
    // A write may take only part of the bytes; one that takes none counts as EIO.
    while (written < bytes.size()) {
        const ssize_t count = ::write(made, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return fail("write", count < 0 ? errno : EIO);
        written += count;
    }
    // F_SEAL_SEAL fixes the set of seals itself.
    const int seals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
    if (::fcntl(made, F_ADD_SEALS, seals) != 0)
        return fail("F_ADD_SEALS", errno);
    // The writes left the offset at the end, and an inherited descriptor shares it: a reader would
    // find nothing.
    if (::lseek(made, 0, SEEK_SET) != 0)
        return fail("lseek", errno);
    fd = made;
    return {};
}

} // namespace corvel
