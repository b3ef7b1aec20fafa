/*
 * Value types for TLS and XTLS settings and their certificates. Default member values are what
 * toJson() compares against, and the defaulted equality lets enclosing objects detect a change.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace corvel {

// One certificate entry of TLS settings.
struct CertificateObject
{
    QString usage = QStringLiteral("encipherment");
    QString certificateFile;
    QString keyFile;
    QStringList certificate;
    QStringList key;

    bool operator==(const CertificateObject &) const = default;
    QJsonObject toJson() const;
};

QJsonArray certificatesToJson(const QList<CertificateObject> &certificates);

// The first five members must keep the same names as in XtlsObject, since one template in the
// source file reads both types.
struct TlsObject
{
    QString serverName;
    bool allowInsecure = false;
    bool enableSessionResumption = false;
    bool disableSystemRoot = false;
    QStringList alpn;
    QStringList pinnedPeerCertificateChainSha256;
    QList<CertificateObject> certificates;

    bool operator==(const TlsObject &) const = default;
    QJsonObject toJson() const;
};

struct XtlsObject
{
    QString serverName;
    bool allowInsecure = false;
    bool enableSessionResumption = false;
    bool disableSystemRoot = false;
    QStringList alpn;
    // Compared element by element, so adding even a default certificate makes the list differ.
    QList<CertificateObject> certificates;

    bool operator==(const XtlsObject &) const = default;
    QJsonObject toJson() const;
};

} // namespace corvel
