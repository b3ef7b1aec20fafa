#pragma once

#include <QObject>
#include <QString>

#include "client/account/credentials/kyaccountcredentials.h"

namespace corvel {

// The window's account services: the session and the deletion receipts in
// the credential store and the embedded checkout. Until the embedded browser is built it answers as a client without
// one: nothing is opened or fetched, and no call reports work it did not do.
class WindowAccountServices
{
public:
    static inline const QString kNotOk = QStringLiteral("{\"ok\":false}");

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

    QString checkoutEnvironmentStatus() const;
    bool openSecureCheckout(const QString &url, QObject *host, double preparationScope);
    void closeSecureCheckout() {}
    bool preparePublicCheckout(QObject *host, const QString &locale, double scope);
    void discardPreparedCheckout() {}


private:
    static bool refuse(const char *operation);

    KyAccountCredentials m_credentials;
};

} // namespace corvel
