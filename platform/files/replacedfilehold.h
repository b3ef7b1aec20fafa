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

private:
    int m_fd = -1;
};

} // namespace corvel::platform
