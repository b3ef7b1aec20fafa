#pragma once

#include "common/model/serverconfigtype.h"

#include <QJsonObject>
#include <QString>

namespace corvel {

// The members of a server record that its kind, its display name and the
// import's duplicate check are made of, each read as the typed views read it
// (a member of another JSON type reads as empty or 0). Read from a whole
// record, or straight from the stored text of a list (outlineRecordList).
struct RecordSummary
{
    int configVersion = 0;    // "config_version"
    QString serviceType;      // "api_config" / "service_type"
    // A container holds a protocol whose "isThirdPartyConfig" is true.
    bool thirdPartyContainer = false;
    QString userName;
    QString password;
    int port = 0;
    QString description;
    QString name;
    QString hostName;
    int crc = 0;
    QString storageServerId;

    static RecordSummary of(const QJsonObject &record);

    // The classifier of server records: every summary gets a kind, that of an
    // empty record is Native.
    ServerConfigType kind() const;
    // The display name the reader of the record's kind gives (the
    // `displayName` of the typed views); empty for kinds without a reader.
    QString displayName(ServerConfigType kind) const;
};

} // namespace corvel
