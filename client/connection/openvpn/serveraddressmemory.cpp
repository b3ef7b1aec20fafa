/*
 * Asks the lookup first and falls back to the host's last non-empty answer, which stays available
 * until the host is evicted to make room for a newer name.
 */
#include "client/connection/openvpn/serveraddressmemory.h"

#include "common/openvpn/openvpnprofilelines.h"

#include <QMutexLocker>

namespace corvel {

ServerAddressMemory::ServerAddressMemory(HostLookup lookup) : m_lookup(std::move(lookup)) {}

QStringList ServerAddressMemory::addressesOf(const QString &host)
{
    // The lookup itself blocks: it runs outside the lock.
    QStringList answered;
    for (const QHostAddress &address : m_lookup(host)) {
        const QString text = address.toString();
        if (address.protocol() == QAbstractSocket::IPv4Protocol && isUsableServerIpv4Text(text)
            && !answered.contains(text) && answered.size() < maxOpenVpnServerAddresses)
            answered.append(text);
    }

    const QMutexLocker lock(&m_mutex);
    if (answered.isEmpty())
        return m_lastAnswers.value(host);
    if (!m_lastAnswers.contains(host)) {
        // Age counts from the first insertion: a fresh answer for a known name does not move it,
        // so the 65th name evicts the first one added, however recently that one answered.
        if (m_namesByAge.size() >= kMaxNames)
            m_lastAnswers.remove(m_namesByAge.takeFirst());
        m_namesByAge.append(host);
    }
    m_lastAnswers.insert(host, answered);
    return answered;
}

} // namespace corvel
