#pragma once

#include <QString>

#include <optional>

namespace corvel::platform {

// The image file a running process was started from, opened for reading:
// what is read through it is that very file, even when its path has since
// been renamed or replaced.
class ProcessImage
{
public:
    static std::optional<ProcessImage> open(qint64 processId);

    ~ProcessImage();
    ProcessImage(ProcessImage &&other) noexcept;
    ProcessImage &operator=(ProcessImage &&other) = delete;
    ProcessImage(const ProcessImage &) = delete;
    ProcessImage &operator=(const ProcessImage &) = delete;

    int descriptor() const { return m_fd; }
    // The path the image had when opened, for messages only.
    QString path() const { return m_path; }

private:
    ProcessImage(int fd, QString path) : m_fd(fd), m_path(std::move(path)) {}

    int m_fd = -1;
    QString m_path;
};

} // namespace corvel::platform
