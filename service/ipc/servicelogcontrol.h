#pragma once

namespace corvel {

// The service's own log as a client may switch and empty it.
class ServiceLogControl
{
public:
    virtual ~ServiceLogControl() = default;

    virtual void open() = 0;
    virtual void close() = 0;
    virtual void clear() = 0;
    // The service's own log emptied; nothing else of its log folder, and no
    // folder anywhere, is removed.
    virtual void cleanUp() = 0;
};

// The process-wide logger's service log, readable by its writer (root) alone.
class LoggerServiceLog : public ServiceLogControl
{
public:
    void open() override;
    void close() override;
    void clear() override;
    void cleanUp() override;
};

} // namespace corvel
