#pragma once

#include <QString>

namespace corvel::platform {

// The file a rename is about to replace, held open across the rename. A
// rename over the last name of a file frees its blocks and cached pages in
// the call, about a millisecond for a file of megabytes; held open, the file
// is freed at its last close instead, which releaseInBackground leaves to a
// pool thread, after the writer has its answer.
class ReplacedFileHold
{
public:
    // Nothing is held when the file cannot be opened (it does not exist).
    explicit ReplacedFileHold(const QString &path);
    // Closes it here unless released.
    ~ReplacedFileHold();
    ReplacedFileHold(const ReplacedFileHold &) = delete;
    ReplacedFileHold &operator=(const ReplacedFileHold &) = delete;

    void releaseInBackground();

    // Until every file released so far is closed, at most msecs (-1: no
    // end); false when one is still held then. What a file frees (its
    // blocks, and a read-only remount that an open, unnamed file holds up)
    // is free once this answers true.
    static bool waitForReleases(int msecs = -1);

private:
    int m_fd = -1;
};

} // namespace corvel::platform
