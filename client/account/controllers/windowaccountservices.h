/*
 * Passes the window's calls on unchanged to the one KyAccountCredentials it owns. It adds no
 * check, lock or cache, so a failure seen here comes from that object; reads answer with JSON
 * text, changes with a bool.
 */
#pragma once

#include <QObject>
#include <QString>

#include "client/account/credentials/kyaccountcredentials.h"

namespace corvel {

// The window's account services: the session and the deletion receipts in
// the credential store.
class WindowAccountServices
{
public:
    // Same text as KyAccountCredentials::kNotOk but a separate constant, so the two have to change
    // together.
    static inline const QString kNotOk = QStringLiteral("{\"ok\":false}");

    // The functions inside credentials are kept and run again on later calls, so what they capture
    // must live as long as this object.
    explicit WindowAccountServices(KyAccountCredentials::Setup credentials) : m_credentials(std::move(credentials)) {}

    QString readSession() const { return m_credentials.readSession(); }
    bool saveSession(const QString &token, const QString &email) { return m_credentials.saveSession(token, email); }
    bool clearSession() { return m_credentials.clearSession(); }
    bool clearSessionIfTokenMatches(const QString &token) { return m_credentials.clearSessionIfTokenMatches(token); }
    QString readDeletionReceipts() const { return m_credentials.readDeletionReceipts(); }
    bool saveDeletionReceipt(const QString &id, const QString &owner, const QString &token)
    {
        return m_credentials.saveDeletionReceipt(id, owner, token);
    }
    bool setDeletionReceiptState(const QString &id, const QString &owner, const QString &token, const QString &state)
    {
        return m_credentials.setDeletionReceiptState(id, owner, token, state);
    }
    bool clearDeletionReceipt(const QString &id, const QString &owner, const QString &token)
    {
        return m_credentials.clearDeletionReceipt(id, owner, token);
    }
    bool archiveLegacyDeletionReceipt() { return m_credentials.archiveLegacyDeletionReceipt(); }

private:
    KyAccountCredentials m_credentials;
};

} // namespace corvel
