#pragma once

#include <QObject>
#include <QString>

namespace corvel {

// The window's account services: the session and the deletion receipts in
// the credential store, the embedded checkout and the public information
// pages. Until the account surface is built it answers as a client without
// a credential store and without an embedded browser: reads find nothing,
// nothing is stored, opened or fetched, and no call reports work it did not
// do.
class WindowAccountServices
{
public:
    static inline const QString kNotOk = QStringLiteral("{\"ok\":false}");

    QString readSession() const { return kNotOk; }
    bool saveSession(const QString &token, const QString &email);
    bool clearSession();
    bool clearSessionIfTokenMatches(const QString &token);
    QString readDeletionReceipts() const { return kNotOk; }
    bool saveDeletionReceipt(const QString &id, const QString &owner, const QString &token);
    bool setDeletionReceiptState(const QString &id, const QString &owner, const QString &token, const QString &state);
    bool clearDeletionReceipt(const QString &id, const QString &owner, const QString &token);
    bool archiveLegacyDeletionReceipt();

    QString checkoutEnvironmentStatus() const;
    bool openSecureCheckout(const QString &url, QObject *host, double preparationScope);
    void closeSecureCheckout() {}
    bool preparePublicCheckout(QObject *host, const QString &locale, double scope);
    void discardPreparedCheckout() {}

    bool readPublicInformation(const QString &id, const QString &page, const QString &locale);
    void cancelPublicInformation() {}

private:
    static bool refuse(const char *operation);
};

} // namespace corvel
