#include "client/config/import/diagnosticswriter.h"

#include "common/records/atomicfilewriter.h"
#include "client/config/import/importattemptdiagnostics.h"

#include <QDir>
#include <QFileInfo>

#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>
#include <thread>

namespace corvel {

namespace {

struct PendingFile
{
    QString path;
    QByteArray bytes;
};

// A newer content for a file that is still waiting replaces it.
void replaceOrAppend(std::vector<PendingFile> &pending, PendingFile file)
{
    for (PendingFile &waiting : pending) {
        if (waiting.path == file.path) {
            waiting = std::move(file);
            return;
        }
    }
    pending.push_back(std::move(file));
}

// One thread for the whole process, started on first use and ended, after
// writing what is still pending, when the program exits.
class DiagnosticsWriter
{
public:
    static DiagnosticsWriter &instance()
    {
        static DiagnosticsWriter writer;
        return writer;
    }

    ~DiagnosticsWriter()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    void post(const QString &folder, const QByteArray &bytes, bool failed)
    {
        {
            std::lock_guard lock(m_mutex);
            const QDir dir(folder);
            replaceOrAppend(m_pending, {dir.filePath(kImportLastAttemptFile), bytes});
            if (failed)
                replaceOrAppend(m_pending, {dir.filePath(kImportLastFailureFile), bytes});
            ++m_posted;
            if (!m_thread.joinable())
                m_thread = std::thread([this] { run(); });
        }
        m_changed.notify_all();
    }

    void waitUntilWritten()
    {
        std::unique_lock lock(m_mutex);
        const quint64 target = m_posted;
        m_changed.wait(lock, [&] { return m_written >= target; });
    }

private:
    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopping || m_written < m_posted; });
            if (m_written >= m_posted && m_stopping)
                return;
            const std::vector<PendingFile> files = std::exchange(m_pending, {});
            const quint64 taken = m_posted;
            lock.unlock();
            for (const PendingFile &file : files)
                writeFile(file);
            lock.lock();
            m_written = taken;
            m_changed.notify_all();
        }
    }

    // Replaced whole, never half written, but not synced: a record of how
    // an import went is not worth a wait for the disk beside the import's
    // own write of the settings, and after a power cut the previous record
    // (or none) is just as true a picture.
    static void writeFile(const PendingFile &file)
    {
        if (QDir().mkpath(QFileInfo(file.path).path()))
            writeFileAtomically(file.path, file.bytes, Durability::Unsynced);
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::thread m_thread;
    std::vector<PendingFile> m_pending;
    quint64 m_posted = 0;
    quint64 m_written = 0;
    bool m_stopping = false;
};

} // namespace

void writeImportDiagnosticsLater(const QString &folder, const QByteArray &bytes, bool failed)
{
    DiagnosticsWriter::instance().post(folder, bytes, failed);
}

void waitForImportDiagnostics()
{
    DiagnosticsWriter::instance().waitUntilWritten();
}

} // namespace corvel
