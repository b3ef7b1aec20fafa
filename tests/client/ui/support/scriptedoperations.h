/*
 * Stands in for the install controller's container operations with answers a test sets beforehand.
 * Each override passes its work to one shared wrapper, which notes the operation and its thread,
 * waits at the gate if there is one, then runs the work on the caller's own thread. An update
 * answered with no error also rewrites the server's record in the repository. The answer fields
 * carry no lock, so a test should set them before the call starts or while the gate holds it.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <atomic>
#include <memory>
#include <optional>

#include "client/servers/controllers/installcontroller.h"
#include "common/core/containerprops.h"
#include "common/settings/secureserversrepository.h"
#include "serverrecords.h"

// The calls a scripted stand-in took and the thread each came on; with a
// gate set, every call waits for a release first.
class ScriptedCalls
{
public:
    struct Call
    {
        QString operation;
        // Meant for comparing with a known thread; the record does not keep the thread alive.
        QThread *thread = nullptr;
    };

    // Set it before the first call, since it is read without a lock. With a semaphore of 0
    // permits, two calls give entered 2 and completed 0; release(1) then lets one through and
    // completed becomes 1.
    std::unique_ptr<QSemaphore> gate;
    std::atomic_int entered = 0;
    std::atomic_int completed = 0;

    QList<Call> calls() const
    {
        // The copy is made under the lock, so a test can walk it while other threads add calls.
        QMutexLocker lock(&m_mutex);
        return m_calls;
    }

protected:
    template<typename Work>
    auto run(const QString &operation, Work work)
    {
        {
            // The lock ends with this block, before the gate, so calls() still answers while a
            // call is held.
            QMutexLocker lock(&m_mutex);
            m_calls.append({operation, QThread::currentThread()});
        }
        // Raised after the call is noted: once entered reads 1, calls() already holds that entry.
        ++entered;
        if (gate)
            gate->acquire();
        auto result = work();
        // Raised after the work, so what it stored is in place, though the caller may not have the
        // result yet.
        ++completed;
        return result;
    }

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// The install controller with its container operations as a test scripts
// them: answers per operation, the thread each call came on, an optional gate
// that holds the work, and the record write a successful update makes.
class ScriptedOperations : public corvel::InstallController, public ScriptedCalls
{
public:
    ScriptedOperations(SecureServersRepository &repository, SecureAppSettingsRepository &settings, QString serverId)
        : corvel::InstallController(&repository, &settings), m_repository(repository), m_serverId(std::move(serverId))
    {
    }

    corvel::ErrorCode answer = corvel::ErrorCode::NoError;
    int status = 1;
    corvel::MtProxyContainerDiagnostics diagnostics{true, true, 4, QStringLiteral("2024-01-01 10:00"),
                                            QStringLiteral("http://127.0.0.1:2398/stats")};
    QString secret = QStringLiteral("ee00112233445566778899aabbccddeeff");
    std::optional<corvel::ContainerConfig> oldConfig;
    std::optional<corvel::ContainerConfig> newConfig;
    corvel::ErrorCode updateServerConfig(const QString &, corvel::DockerContainer container, const corvel::ContainerConfig &oldConfig_,
                                 corvel::ContainerConfig &newConfig_) override
    {
        return run("updateServerConfig", [&] {
            oldConfig = oldConfig_;
            newConfig = newConfig_;
            // Both configurations are kept even on failure, but only a success reaches the record.
            if (answer == corvel::ErrorCode::NoError)
                store(container, newConfig_);
            return answer;
        });
    }
    corvel::ErrorCode updateClientConfig(const QString &, corvel::DockerContainer container, const corvel::ContainerConfig &config) override
    {
        return run("updateClientConfig", [&] {
            // oldConfig is left alone here and may still hold the value from an earlier server
            // update.
            newConfig = config;
            if (answer == corvel::ErrorCode::NoError)
                store(container, config);
            return answer;
        });
    }
    corvel::ErrorCode removeContainer(const QString &, corvel::DockerContainer) override
    {
        return run("removeContainer", [&] { return answer; });
    }
    corvel::ErrorCode setContainerEnabled(const QString &, corvel::DockerContainer, bool) override
    {
        return run("setContainerEnabled", [&] { return answer; });
    }
    corvel::ErrorCode queryDockerContainerStatus(const QString &, corvel::DockerContainer, int &status_) override
    {
        return run("queryDockerContainerStatus", [&] {
            // Filled in whatever the answer is, so an error can come with a status.
            status_ = status;
            return answer;
        });
    }
    corvel::ErrorCode queryContainerDiagnostics(const QString &, corvel::DockerContainer, int,
                                        corvel::MtProxyContainerDiagnostics &diagnostics_) override
    {
        return run("queryContainerDiagnostics", [&] {
            diagnostics_ = diagnostics; // also on failure: half-read values must not show
            return answer;
        });
    }
    QString fetchDockerContainerSecret(const QString &, corvel::DockerContainer) override
    {
        // The answer field plays no part here; only secret decides the result.
        return run("fetchDockerContainerSecret", [&] { return secret; });
    }
    // The stored record's containers, as the test put them and the updates
    // changed them.
    QList<QJsonObject> containers;

private:
    void store(corvel::DockerContainer container, const corvel::ContainerConfig &config)
    {
        // Keeps two updates from interleaving between changing the list and writing the record.
        QMutexLocker lock(&m_storeMutex);
        QJsonArray list;
        for (QJsonObject &object : containers) {
            // Replaces matching entries in place and never adds one: with containers A and B,
            // updating B writes A and the new B, while updating C writes both unchanged.
            if (corvel::ContainerProps::containerFromString(object.value("container").toString()) == container)
                object = config.toJson();
            list.append(object);
        }
        // Starts from a fresh base record each time; earlier updates survive because they are kept
        // in containers.
        QJsonObject record = records::selfHosted();
        record.insert("containers", list);
        m_repository.editServer(m_serverId, record, corvel::ServerConfigType::SelfHosted);
    }

    SecureServersRepository &m_repository;
    // Names the record that store() writes; the id passed to each operation is ignored.
    QString m_serverId;
    QMutex m_storeMutex;
};
