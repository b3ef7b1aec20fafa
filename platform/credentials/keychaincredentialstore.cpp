#include "platform/credentials/keychaincredentialstore.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <cerrno>

#include <qt6keychain/keychain.h>

using corvel::platform::Failure;
using corvel::platform::Result;
using corvel::platform::Status;

struct KeychainCredentialStore::Answer
{
    // The entry was there (found) or not; the failure when the store failed.
    bool found = false;
    QByteArray data;
    std::optional<Failure> failure;
};

struct KeychainCredentialStore::Request
{
    enum class Kind { Read, Write, Remove };
    Kind kind = Kind::Read;
    QString entry;
    QByteArray data;

    // Filled on the job thread, read by the caller after done is released.
    Answer result;
    QSemaphore done;

    // The name a failure of this request gives its call.
    const char *call() const
    {
        switch (kind) {
        case Kind::Write: return "keychain write";
        case Kind::Remove: return "keychain remove";
        case Kind::Read: break;
        }
        return "keychain read";
    }
};

namespace {

QThread *g_jobThread = nullptr;
QObject *g_jobContext = nullptr;

void stopJobThread()
{
    if (!g_jobThread)
        return;
    g_jobThread->quit();
    g_jobThread->wait();
    delete g_jobThread;
    g_jobThread = nullptr;
    g_jobContext = nullptr;
}

// The parent of every job, living on the credential thread; started on first use.
QObject *jobContext()
{
    static QMutex mutex;
    QMutexLocker lock(&mutex);
    if (!g_jobContext) {
        g_jobThread = new QThread;
        g_jobThread->setObjectName(QStringLiteral("CredentialStore"));
        g_jobContext = new QObject;
        g_jobContext->moveToThread(g_jobThread);
        QObject::connect(g_jobThread, &QThread::finished, g_jobContext, &QObject::deleteLater);
        g_jobThread->start();
        qAddPostRoutine(stopJobThread);
    }
    return g_jobContext;
}

} // namespace

KeychainCredentialStore::KeychainCredentialStore(const QString &service, std::chrono::milliseconds timeout,
                                                 std::chrono::milliseconds busyWait)
    : m_service(service), m_timeout(timeout), m_busyWait(busyWait)
{
}

Result<std::optional<QByteArray>> KeychainCredentialStore::read(const QString &entry)
{
    auto request = std::make_shared<Request>();
    request->entry = entry;
    const Answer answer = run(request);
    if (answer.failure)
        return *answer.failure;
    return answer.found ? std::optional<QByteArray>(answer.data) : std::nullopt;
}

Status KeychainCredentialStore::write(const QString &entry, const QByteArray &data)
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Write;
    request->entry = entry;
    request->data = data;
    const Answer answer = run(request);
    if (answer.failure)
        return *answer.failure;
    return {};
}

Status KeychainCredentialStore::remove(const QString &entry)
{
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Remove;
    request->entry = entry;
    const Answer answer = run(request);
    if (answer.failure)
        return *answer.failure;
    return {};
}

void KeychainCredentialStore::prepare(const QString &entry) const
{
    auto request = std::make_shared<Request>();
    request->entry = entry;
    start(request);
}

bool KeychainCredentialStore::isAwaitingAnswer() const
{
    QMutexLocker lock(&m_pendingMutex);
    return m_pending && m_pending->done.available() == 0;
}

KeychainCredentialStore::Answer KeychainCredentialStore::run(const std::shared_ptr<Request> &request)
{
    const auto timedOut = [&request] { return Answer { false, {}, Failure::system(request->call(), ETIMEDOUT) }; };
    std::shared_ptr<Request> answered;
    if (!waitForPending(&answered))
        return timedOut();
    // The late answer to the same read is taken as it is: asking again would
    // only repeat the wait. An error is not kept; the store is asked afresh.
    const bool sameRead = answered && answered->kind == Request::Kind::Read && request->kind == Request::Kind::Read
                          && answered->entry == request->entry;
    if (sameRead && !answered->result.failure)
        return answered->result;

    start(request);
    if (request->done.tryAcquire(1, int(m_timeout.count())))
        return request->result;
    QMutexLocker lock(&m_pendingMutex);
    m_pending = request;
    return timedOut();
}

// Waits up to the busy wait for the call that went unanswered; false when it is
// still unanswered. Its answer, once there, is handed out once.
bool KeychainCredentialStore::waitForPending(std::shared_ptr<Request> *answered)
{
    std::shared_ptr<Request> pending;
    {
        QMutexLocker lock(&m_pendingMutex);
        pending = m_pending;
    }
    if (!pending)
        return true;
    if (!pending->done.tryAcquire(1, int(m_busyWait.count())))
        return false;
    pending->done.release(); // other callers may be waiting on the same answer
    QMutexLocker lock(&m_pendingMutex);
    if (m_pending != pending)
        return true; // another caller took it
    m_pending.reset();
    *answered = pending;
    return true;
}

// The request is shared with the job so that a job finishing after the caller
// gave up writes into memory that still exists.
void KeychainCredentialStore::start(const std::shared_ptr<Request> &request) const
{
    const QString service = m_service;
    QObject *context = jobContext();
    QMetaObject::invokeMethod(context, [request, service, context] {
        QKeychain::Job *job = nullptr;
        switch (request->kind) {
        case Request::Kind::Write: {
            auto *writeJob = new QKeychain::WritePasswordJob(service, context);
            writeJob->setBinaryData(request->data);
            job = writeJob;
            break;
        }
        case Request::Kind::Remove:
            job = new QKeychain::DeletePasswordJob(service, context);
            break;
        case Request::Kind::Read:
            job = new QKeychain::ReadPasswordJob(service, context);
            break;
        }
        job->setAutoDelete(true);
        job->setKey(request->entry);
        QObject::connect(job, &QKeychain::Job::finished, job, [request](QKeychain::Job *finished) {
            switch (finished->error()) {
            case QKeychain::NoError:
                request->result.found = true;
                if (request->kind == Request::Kind::Read)
                    request->result.data = static_cast<QKeychain::ReadPasswordJob *>(finished)->binaryData();
                break;
            case QKeychain::EntryNotFound:
                request->result.found = false;
                break;
            default:
                request->result.failure = Failure::refused(request->call(), finished->errorString().toStdString());
                break;
            }
            request->done.release();
        });
        job->start();
    });
}
