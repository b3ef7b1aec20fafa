#pragma once

#include <QList>
#include <QMap>
#include <QMutex>
#include <QStringList>

#include <thread>
#include <vector>

#include "platform/remoteaccess/remoteaccess.h"

namespace corvel::platform {

// A remote-access service in memory: it keeps the phone book's entries,
// records every dial and hang-up, and plays dial states to the callback from
// threads of its own, as the system does. Dials and hang-ups fail on request.
class InMemoryRemoteAccess : public RemoteAccess
{
public:
    struct DialStep
    {
        std::uint32_t state = 0;
        std::uint32_t error = 0;
    };

    // What the stand-in answers for the entry record's size.
    static constexpr std::uint32_t kEntryRecordSize = 7824;

    InMemoryRemoteAccess() = default;
    // Waits for every delivery still running.
    ~InMemoryRemoteAccess() override;

    // Played in order on a new thread after each later dial that succeeds.
    void setDialScript(const QList<DialStep> &steps);
    // Answers of later dials and hang-ups; 0 lets them succeed.
    void setDialError(std::uint32_t error);
    void setHangUpError(std::uint32_t error);
    void addEntry(const QString &name, const RemoteAccessEntry &entry);

    // Delivers one state to the last dial's callback from a new thread and
    // returns once it was delivered.
    void deliver(std::uint32_t state, std::uint32_t error = 0);
    // Waits until every scripted delivery has run.
    void waitForDelivery();

    QMap<QString, RemoteAccessEntry> entries() const;
    // "validate <name>", "delete <name>", "set <name>", "dial <name>",
    // "hang up <handle>" in the order they were asked.
    QStringList journal() const;
    QList<DialParameters> dials() const;
    QList<ConnectionHandle> hangUps() const;
    // Handles dialled and not hung up.
    QList<ConnectionHandle> openConnections() const;

    std::uint32_t validateEntryName(const QString &name) override;
    std::uint32_t entryRecordSize() override { return kEntryRecordSize; }
    std::uint32_t setEntryProperties(const QString &name, const RemoteAccessEntry &entry) override;
    std::uint32_t deleteEntry(const QString &name) override;
    std::uint32_t dial(const DialParameters &parameters, DialCallback callback, ConnectionHandle *handle) override;
    std::uint32_t hangUp(ConnectionHandle handle) override;

private:
    void play(DialCallback callback, const QList<DialStep> &steps);

    mutable QMutex m_mutex;
    QMap<QString, RemoteAccessEntry> m_entries;
    QStringList m_journal;
    QList<DialParameters> m_dials;
    QList<ConnectionHandle> m_hangUps;
    QList<ConnectionHandle> m_open;
    QList<DialStep> m_script;
    std::uint32_t m_dialError = 0;
    std::uint32_t m_hangUpError = 0;
    ConnectionHandle m_nextHandle = 0x1000;
    DialCallback m_lastCallback = nullptr;
    std::vector<std::thread> m_deliveries;
};

} // namespace corvel::platform
