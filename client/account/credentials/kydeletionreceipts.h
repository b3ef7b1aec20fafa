#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace corvel {

// The account-deletion receipts: one per deletion request, kept so that a
// request whose answer was lost is never sent twice and a finished deletion
// can still clean up. The rules of their shape, their count and their states
// live here; where they are stored is the backend's business. Callers hold the
// receipt lock around every call.
class KyDeletionReceipts
{
public:
    // Where receipts are stored, keyed by target name.
    class Backend
    {
    public:
        virtual ~Backend() = default;
        // Fills the map from target name to blob; false when the store cannot
        // be read or holds what no receipt store may hold.
        virtual bool readAll(QMap<QString, QByteArray> *receipts) = 0;
        // True only when the blob was written and reads back the same.
        virtual bool write(const QString &target, const QByteArray &blob) = 0;
        // True when no entry of that target remains.
        virtual bool remove(const QString &target) = 0;
    };

    static constexpr int kMaxReceipts = 32;
    static constexpr int kMaxBlobBytes = 2560;
    static constexpr int kMaxOwnerChars = 96;
    static constexpr int kMaxTokenChars = 1024;
    static inline const QString kUnconfirmed = QStringLiteral("unconfirmed");
    static inline const QString kAccepted = QStringLiteral("accepted");
    static inline const QString kNotAccepted = QStringLiteral("not_accepted");
    static inline const QString kLegacy = QStringLiteral("legacy");

    // A lower-case version-4 UUID.
    static bool isRequestId(const QString &text);
    static bool isValid(const QJsonObject &receipt);

    KyDeletionReceipts(Backend &backend, const QString &prefix);

    // Every receipt in target-name order; nullopt when any entry is not a
    // valid receipt under its own target.
    std::optional<QJsonArray> readAll();
    // True when a receipt of that id exists afterwards in state "unconfirmed"
    // (or "legacy"), or the identical one did already.
    bool create(const QString &id, const QString &owner, const QString &token, bool legacy);
    bool setState(const QString &id, const QString &owner, const QString &token, const QString &state);
    // True when no receipt of that id exists afterwards.
    bool clear(const QString &id, const QString &owner, const QString &token);

private:
    static bool isToken(const QString &token);
    static bool allowsTransition(const QString &from, const QString &to);
    std::optional<QJsonObject> find(const QJsonArray &receipts, const QString &id) const;
    bool store(const QJsonObject &receipt);

    Backend &m_backend;
    const QString m_prefix;
};

} // namespace corvel
