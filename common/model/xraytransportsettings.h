#pragma once

// The transport groups of the Xray server settings. Numbers are texts here
// and become JSON numbers only when a configuration for the core is built.

#include <QJsonObject>
#include <QString>

namespace corvel {

// The "xPadding" object of the XHTTP group.
struct XrayXPaddingSettings
{
    QString bytesMin;                     // "xpadding_bytes_min"
    QString bytesMax;                     // "xpadding_bytes_max"
    bool obfsMode = true;                 // "xpadding_obfs_mode", always written
    QString key;                          // "xpadding_key"
    QString header;                       // "xpadding_header"
    QString placement = QStringLiteral("Cookie"); // "xpadding_placement"
    QString method = QStringLiteral("Repeat-x");  // "xpadding_method"

    static XrayXPaddingSettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const XrayXPaddingSettings &, const XrayXPaddingSettings &) = default;
};

// The "xmux" object of the XHTTP group; "0" in a range means not set.
struct XrayXmuxSettings
{
    bool enabled = true; // "xmux_enabled", always written
    QString maxConcurrencyMin = QStringLiteral("0");
    QString maxConcurrencyMax = QStringLiteral("0");
    QString maxConnectionsMin = QStringLiteral("0");
    QString maxConnectionsMax = QStringLiteral("0");
    QString cMaxReuseTimesMin = QStringLiteral("0");
    QString cMaxReuseTimesMax = QStringLiteral("0");
    QString hMaxRequestTimesMin = QStringLiteral("0");
    QString hMaxRequestTimesMax = QStringLiteral("0");
    QString hMaxReusableSecsMin = QStringLiteral("0");
    QString hMaxReusableSecsMax = QStringLiteral("0");
    QString hKeepAlivePeriod;

    static XrayXmuxSettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const XrayXmuxSettings &, const XrayXmuxSettings &) = default;
};

// The "xhttp" object. A default-constructed group holds the defaults a new
// container gets; reading starts from the cleared group instead.
struct XrayXhttpSettings
{
    QString mode = QStringLiteral("Auto"); // "Auto", "Packet-up", "Stream-up", "Stream-one"
    QString host;                          // default: the camouflage host
    QString path;
    QString uplinkMethod = QStringLiteral("POST");
    bool disableGrpc = true;               // "xhttp_disable_grpc", always written
    bool disableSse = true;                // "xhttp_disable_sse", always written
    QString sessionPlacement = QStringLiteral("Path");
    QString sessionKey;
    QString seqPlacement = QStringLiteral("Path");
    QString seqKey;
    QString uplinkDataPlacement = QStringLiteral("Body");
    QString uplinkDataKey;
    QString uplinkChunkSize = QStringLiteral("0");
    QString scMaxBufferedPosts;
    QString scMaxEachPostBytesMin = QStringLiteral("1");
    QString scMaxEachPostBytesMax = QStringLiteral("100");
    QString scMinPostsIntervalMsMin = QStringLiteral("100");
    QString scMinPostsIntervalMsMax = QStringLiteral("800");
    QString scStreamUpServerSecsMin = QStringLiteral("1");
    QString scStreamUpServerSecsMax = QStringLiteral("100");
    XrayXPaddingSettings xPadding;
    XrayXmuxSettings xmux;

    XrayXhttpSettings();
    // Every text empty, both header flags false, padding and multiplexing at
    // their defaults: what a read starts from.
    static XrayXhttpSettings cleared();

    static XrayXhttpSettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const XrayXhttpSettings &, const XrayXhttpSettings &) = default;
};

// The "mkcp" object.
struct XrayMkcpSettings
{
    QString tti;
    QString uplinkCapacity;
    QString downlinkCapacity;
    QString readBufferSize;
    QString writeBufferSize;
    bool congestion = true; // "mkcp_congestion", always written

    static XrayMkcpSettings fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    friend bool operator==(const XrayMkcpSettings &, const XrayMkcpSettings &) = default;
};

} // namespace corvel
