/*
 * Turns the service's requests into runs of the adapter tool and acts on the validated answers.
 * Ensure, prepare and the releases take one process-wide mutex with tryLock() and give up when it
 * is held, while plain queries run without it. Prepare also raises the IPv4 priority through the
 * pin. The release paths meet in releaseOwnedTapAdapter(), which drops the pin once removal is
 * confirmed and otherwise tries to restore the saved metric.
 */
#include "service/processes/ownedtapadapterclient.h"

#include <QDebug>
#include <QFileInfo>
#include <QScopeGuard>

#include "common/ownedadapter/ownedadapterstate.h"

namespace corvel {

QMutex &ownedTapMutex()
{
    // Shared by all clients in the process, and not recursive: a thread that already holds it is
    // refused like any other.
    static QMutex mutex;
    return mutex;
}

OwnedTapAdapterClient::OwnedTapAdapterClient(const OwnedTapToolRunner &runner, RouteTable &table)
    : m_runner(runner), m_interfaces(table), m_pin([this] { return queryOwnedAdapterOwner(); }, m_interfaces)
{
}

OwnedAdapterOwnerKey OwnedTapAdapterClient::queryOwnedAdapterOwner() const
{
    // Runs the tool anew each time, so the pin compares against the present owner and not a
    // remembered one. A failed run gives an empty map to validate.
    const QVariantMap answer = m_runner.run(QStringLiteral("query"), {}).toVariantMap();
    return OwnedAdapterOwnerKey::from(validateOwnedAdapterReply(answer));
}

bool OwnedTapAdapterClient::ensureOwnedTapAdapter()
{
    // One change at a time; a caller never waits for another's.
    if (!ownedTapMutex().tryLock()) {
        qWarning() << "Owned UDP adapter ensure: busy";
        return false;
    }
    // An empty link means the adapter isn't ready, whether the run failed or the answer says so.
    const bool ready = !readyOwnedAdapterLink(m_runner.run(QStringLiteral("ensure"), {})).isEmpty();
    ownedTapMutex().unlock();
    return ready;
}

QStringList OwnedTapAdapterClient::ownedTapAdapterList()
{
    const QString guid = readyOwnedAdapterGuid(m_runner.run(QStringLiteral("query"), {}));
    return guid.isEmpty() ? QStringList() : QStringList { guid };
}

QString OwnedTapAdapterClient::readyOwnedTapAdapterLink()
{
    return readyOwnedAdapterLink(m_runner.run(QStringLiteral("query"), {}));
}

QVariantMap OwnedTapAdapterClient::queryOwnedTapAdapter()
{
    return m_runner.run(QStringLiteral("query"), {}).toVariantMap();
}

QVariantMap OwnedTapAdapterClient::prepareOwnedTapAdapter()
{
    if (!ownedTapMutex().tryLock()) {
        qWarning() << "Owned UDP adapter prepare: busy";
        // The busy answer still shows the adapter's present state; a query changes nothing, so it
        // needs no lock.
        QVariantMap map = queryOwnedTapAdapter();
        map.insert(QStringLiteral("ipv4PriorityStatus"), ipv4PriorityStatusText(Ipv4PriorityStatus::Uncertain));
        map.insert(QStringLiteral("prepareSucceeded"), false);
        return map;
    }
    // Holds the lock until return, so the metric change and the follow-up query also run under it.
    const auto unlock = qScopeGuard([] { ownedTapMutex().unlock(); });
    QVariantMap map = m_runner.run(QStringLiteral("ensure"), {}).toVariantMap();
    const OwnedOpenVpnAdapterState state = validateOwnedAdapterReply(map);
    const OwnedAdapterOwnerKey owner = OwnedAdapterOwnerKey::from(state);

    // The pin is touched only for a valid, ready answer; otherwise the priority remains uncertain.
    const Ipv4PriorityStatus status = state.valid && state.ready ? m_pin.applyPriority(owner)
                                                                 : Ipv4PriorityStatus::Uncertain;
    // A priority that was safely not applied still counts as success: the adapter is usable, only
    // not preferred. An uncertain one does not.
    const bool succeeded = state.valid && state.ready && status != Ipv4PriorityStatus::Uncertain;
    // The ensure answer may be out of date after a failure, so it is replaced before the two extra
    // keys are added; adding them earlier would lose them.
    if (!succeeded)
        map = queryOwnedTapAdapter();
    map.insert(QStringLiteral("ipv4PriorityStatus"), ipv4PriorityStatusText(status));
    map.insert(QStringLiteral("prepareSucceeded"), succeeded);
    return map;
}

bool OwnedTapAdapterClient::releaseOwnedTapAdapterByGuid(const QString &expectedGuid)
{
    if (!isBracedAdapterGuid(expectedGuid))
        return false;
    return releaseUnlessBusy([&] {
        // The GUID is the backend's name of the adapter; which owner it names
        // is what the tool's answer pairs it with, and the pin is judged by
        // that owner's link and lease.
        const OwnedOpenVpnAdapterState held =
                validateOwnedAdapterReply(m_runner.run(QStringLiteral("query"), {}).toVariantMap());
        // If the tool names another GUID, the key stays empty and matches no pinned owner. The
        // removal is still sent, but its outcome then neither drops nor restores the pin. Case is
        // ignored because a GUID's hex digits may be written either way.
        const OwnedAdapterOwnerKey named = held.valid && held.guid.compare(expectedGuid, Qt::CaseInsensitive) == 0
                ? OwnedAdapterOwnerKey::from(held)
                : OwnedAdapterOwnerKey();
        return releaseOwnedTapAdapter(QStringLiteral("remove-owned"), expectedGuid,
                                      [named](const OwnedAdapterOwnerKey &pinned) { return pinned.sameOwnerAs(named); });
    });
}

bool OwnedTapAdapterClient::releaseOwnedTapAdapterByLease(const QString &leaseId)
{
    if (!isOwnedAdapterLeaseId(leaseId))
        return false;
    return releaseUnlessBusy(
        [&] { return releaseOwnedTapAdapter(QStringLiteral("remove-owned-lease"), leaseId, byLease(leaseId)); });
}

bool OwnedTapAdapterClient::releaseHeldOwnedTapAdapter(int withinMs)
{
    // Without its tool the service can have made no adapter to give back.
    if (!QFileInfo::exists(m_runner.settings().toolPath))
        return true;
    // One deadline spans the query and the removal: of 20000 ms, a query that takes 3000 leaves
    // 17000 for the removal.
    const QDeadlineTimer limit(withinMs);
    return releaseUnlessBusy([&] {
        QString errorWord;
        const OwnedOpenVpnAdapterState held = validateOwnedAdapterReply(
                m_runner.run(QStringLiteral("query"), {}, &errorWord, limit).toVariantMap());
        // An invalid answer can't show that no adapter is held, so it counts as a failure and not
        // as nothing to release.
        if (!held.valid) {
            qWarning().noquote() << "Owned UDP adapter release:"
                                 << (errorWord.isEmpty() ? QStringLiteral("helper reply invalid") : errorWord);
            return false;
        }
        // A valid answer without an owner means there is nothing to give back, which is success.
        return !held.hasOwner
                || releaseOwnedTapAdapter(QStringLiteral("remove-owned-lease"), held.leaseId, byLease(held.leaseId), limit);
    });
}

bool OwnedTapAdapterClient::releaseUnlessBusy(const std::function<bool()> &release)
{
    // A release never waits for an ensure or a prepare to end.
    if (!ownedTapMutex().tryLock()) {
        // Refused before the release runs, so the tool isn't started and the pin is unchanged.
        qWarning() << "Owned UDP adapter release: busy";
        return false;
    }
    const bool released = release();
    ownedTapMutex().unlock();
    return released;
}

OwnedTapAdapterClient::NamesPinnedOwner OwnedTapAdapterClient::byLease(const QString &leaseId)
{
    // The lease is copied into the function as UTF-8, the form the pinned key holds, so it doesn't
    // depend on the caller's string.
    return [lease = leaseId.toUtf8()](const OwnedAdapterOwnerKey &pinned) { return pinned.leaseId == lease; };
}

bool OwnedTapAdapterClient::pinMatches(const NamesPinnedOwner &namesPinned) const
{
    return m_pin.held() && namesPinned(m_pin.owner());
}

bool OwnedTapAdapterClient::releaseOwnedTapAdapter(const QString &command, const QString &argument,
                                                   const NamesPinnedOwner &namesPinned, QDeadlineTimer limit)
{
    QString errorWord;
    const OwnedOpenVpnAdapterState state =
            validateOwnedAdapterReply(m_runner.run(command, argument, &errorWord, limit).toVariantMap());
    // Removal counts only when a valid answer shows no trace of an owner: no owner flag, not
    // ready, and both lease and link empty. A run that merely ended without an error is not
    // enough.
    const bool removed = !argument.isEmpty() && state.valid && !state.hasOwner && !state.ready
            && state.leaseId.isEmpty() && state.link.isEmpty();
    if (removed) {
        // Another owner's pin is left alone, since its saved setting is still needed.
        if (pinMatches(namesPinned))
            m_pin.drop();
        qInfo() << "Owned UDP adapter release: pinned helper confirmed removal";
        return true;
    }

    // The runner's error word comes first, because a run that gave up also returns an empty
    // object, which would otherwise look like an invalid reply.
    const QString reason = !errorWord.isEmpty() ? errorWord
            : state.valid                       ? QStringLiteral("helper still reports owner")
                                                : QStringLiteral("helper reply invalid");
    qWarning().noquote() << "Owned UDP adapter release:" << reason;
    // The adapter may still exist after a failed removal, so its earlier metric is put back. The
    // release reports failure even when that works.
    if (pinMatches(namesPinned) && !m_pin.restoreSaved())
        qWarning() << "Owned UDP adapter release: original IPv4 metric not confirmed after failed removal";
    return false;
}

} // namespace corvel
