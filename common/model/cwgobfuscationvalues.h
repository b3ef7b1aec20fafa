#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace corvel {

// The 25 CorvelWG interface keys, from "Jc" to "DisableCookies", in the order
// the server settings, the client part and the backend's configurations use.
QStringList cwgExtraInterfaceKeys();

// A CorvelWG switch ("RandomTrailers", "DisableCookies"): any non-blank text
// other than "off" (in any letter case) is on.
bool isCwgSwitchOn(const QString &value);

// The CorvelWG obfuscation values; the server settings and the client part
// both carry the same set.
struct CwgObfuscationValues
{
    QString jc;    // "Jc": junk packet count
    QString jmin;  // "Jmin"
    QString jmax;  // "Jmax"
    QString s1;    // "S1": init packet junk size
    QString s2;    // "S2": response packet junk size
    QString s3;    // "S3": cookie reply packet junk size
    QString s4;    // "S4": transport packet junk size
    QString h1;    // "H1".."H4": magic headers
    QString h2;
    QString h3;
    QString h4;
    QString i1;    // "I1".."I5": special junk packets
    QString i2;
    QString i3;
    QString i4;
    QString i5;
    QString headerProtectionKey;    // generation 3.1 settings
    QString contentPaddingAddition;
    QString rekeyAfterTime;
    QString rekeyTimeout;
    QString rejectAfterTime;
    QString keepaliveTimeout;
    QString maxHandshakeAttempts;
    QString randomTrailers;          // switches: "on", "off", ...
    QString disableCookies;

    void readObfuscation(const QJsonObject &object);
    void writeObfuscation(QJsonObject &object) const;
    bool hasEqualObfuscation(const CwgObfuscationValues &other) const;

    bool hasVersion31Settings() const;
    // "3.1", "2", "1.5" or empty, inferred from the values alone.
    QString inferredVersion() const;

    friend bool operator==(const CwgObfuscationValues &, const CwgObfuscationValues &) = default;
};

} // namespace corvel
