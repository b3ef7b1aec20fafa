/*
 * Converts the transport option groups of an Xray server between structs and JSON: the XHTTP group
 * with its nested padding and multiplexing groups, and the mKCP group. Most texts pass through key
 * tables, while flags and texts with special defaults are handled by name. Each toJson hands its
 * writer to jsonfield::writeOrDefaults. The readers differ in what a missing key means, so the
 * defaults on the reading side and the keys written out must be kept in step.
 */
#include "common/model/xraytransportsettings.h"

#include <array>

#include "common/model/camouflagehost.h"
#include "common/model/jsonfields.h"

namespace corvel {

namespace {

constexpr char kPaddingPlacementDefault[] = "Cookie";
constexpr char kPaddingMethodDefault[] = "Repeat-x";

using X = XrayXmuxSettings;
// Holds only the range ends, because fromJson gives every row the fallback "0". The keep-alive
// period has no such fallback and is therefore read separately.
const std::array<jsonfield::TextKey<X>, 10> kXmuxRangeKeys = {{
    {"xmux_max_concurrency_min", &X::maxConcurrencyMin},
    {"xmux_max_concurrency_max", &X::maxConcurrencyMax},
    {"xmux_max_connections_min", &X::maxConnectionsMin},
    {"xmux_max_connections_max", &X::maxConnectionsMax},
    {"xmux_c_max_reuse_times_min", &X::cMaxReuseTimesMin},
    {"xmux_c_max_reuse_times_max", &X::cMaxReuseTimesMax},
    {"xmux_h_max_request_times_min", &X::hMaxRequestTimesMin},
    {"xmux_h_max_request_times_max", &X::hMaxRequestTimesMax},
    {"xmux_h_max_reusable_secs_min", &X::hMaxReusableSecsMin},
    {"xmux_h_max_reusable_secs_max", &X::hMaxReusableSecsMax},
}};

using H = XrayXhttpSettings;
// Besides reading and writing, cleared() uses this table to empty the texts. A text member without
// a row would keep its constructed value there and would not be stored.
const std::array<jsonfield::TextKey<H>, 18> kXhttpKeys = {{
    {"xhttp_mode", &H::mode},
    {"xhttp_host", &H::host},
    {"xhttp_path", &H::path},
    {"xhttp_uplink_method", &H::uplinkMethod},
    {"xhttp_session_placement", &H::sessionPlacement},
    {"xhttp_session_key", &H::sessionKey},
    {"xhttp_seq_placement", &H::seqPlacement},
    {"xhttp_seq_key", &H::seqKey},
    {"xhttp_uplink_data_placement", &H::uplinkDataPlacement},
    {"xhttp_uplink_data_key", &H::uplinkDataKey},
    {"xhttp_uplink_chunk_size", &H::uplinkChunkSize},
    {"xhttp_sc_max_buffered_posts", &H::scMaxBufferedPosts},
    {"xhttp_sc_max_each_post_bytes_min", &H::scMaxEachPostBytesMin},
    {"xhttp_sc_max_each_post_bytes_max", &H::scMaxEachPostBytesMax},
    {"xhttp_sc_min_posts_interval_ms_min", &H::scMinPostsIntervalMsMin},
    {"xhttp_sc_min_posts_interval_ms_max", &H::scMinPostsIntervalMsMax},
    {"xhttp_sc_stream_up_server_secs_min", &H::scStreamUpServerSecsMin},
    {"xhttp_sc_stream_up_server_secs_max", &H::scStreamUpServerSecsMax},
}};

using K = XrayMkcpSettings;
const std::array<jsonfield::TextKey<K>, 5> kMkcpKeys = {{
    {"mkcp_tti", &K::tti},
    {"mkcp_uplink_capacity", &K::uplinkCapacity},
    {"mkcp_downlink_capacity", &K::downlinkCapacity},
    {"mkcp_read_buffer_size", &K::readBufferSize},
    {"mkcp_write_buffer_size", &K::writeBufferSize},
}};

} // namespace

XrayXPaddingSettings XrayXPaddingSettings::fromJson(const QJsonObject &object)
{
    XrayXPaddingSettings settings;
    settings.bytesMin = jsonfield::text(object, "xpadding_bytes_min");
    settings.bytesMax = jsonfield::text(object, "xpadding_bytes_max");
    // A missing flag reads as true, so toJson has to write false explicitly.
    settings.obfsMode = object.value(QLatin1String("xpadding_obfs_mode")).toBool(true);
    settings.key = jsonfield::text(object, "xpadding_key");
    settings.header = jsonfield::text(object, "xpadding_header");
    // The default replaces only a missing or non-string value; a text stored as empty stays empty.
    settings.placement = object.value(QLatin1String("xpadding_placement")).toString(QLatin1String(kPaddingPlacementDefault));
    settings.method = object.value(QLatin1String("xpadding_method")).toString(QLatin1String(kPaddingMethodDefault));
    return settings;
}

QJsonObject XrayXPaddingSettings::toJson() const
{
    // The writer takes the settings as a parameter and captures nothing, so writeOrDefaults
    // decides which object it runs on. The other groups follow the same pattern.
    return jsonfield::writeOrDefaults(*this, [](const XrayXPaddingSettings &settings) {
        QJsonObject object;
        jsonfield::putText(object, "xpadding_bytes_min", settings.bytesMin);
        jsonfield::putText(object, "xpadding_bytes_max", settings.bytesMax);
        // Inserted whatever its value: if false were left out, the next read would turn it into
        // true.
        object.insert(QLatin1String("xpadding_obfs_mode"), settings.obfsMode);
        jsonfield::putText(object, "xpadding_key", settings.key);
        jsonfield::putText(object, "xpadding_header", settings.header);
        jsonfield::putText(object, "xpadding_placement", settings.placement);
        jsonfield::putText(object, "xpadding_method", settings.method);
        return object;
    });
}

XrayXmuxSettings XrayXmuxSettings::fromJson(const QJsonObject &object)
{
    XrayXmuxSettings settings;
    settings.enabled = object.value(QLatin1String("xmux_enabled")).toBool(true);
    // A missing range end becomes "0" rather than an empty text, so an object without these keys
    // gives ten "0" values.
    for (const auto &k : kXmuxRangeKeys)
        settings.*(k.field) = object.value(QLatin1String(k.key)).toString(QStringLiteral("0"));
    settings.hKeepAlivePeriod = jsonfield::text(object, "xmux_h_keep_alive_period");
    return settings;
}

QJsonObject XrayXmuxSettings::toJson() const
{
    return jsonfield::writeOrDefaults(*this, [](const XrayXmuxSettings &settings) {
        QJsonObject object;
        // Written even when false, because fromJson takes a missing key as enabled.
        object.insert(QLatin1String("xmux_enabled"), settings.enabled);
        jsonfield::writeTexts(settings, object, kXmuxRangeKeys);
        jsonfield::putText(object, "xmux_h_keep_alive_period", settings.hKeepAlivePeriod);
        return object;
    });
}

// A new object starts with the default camouflage host, which is why it differs from the result of
// cleared().
XrayXhttpSettings::XrayXhttpSettings()
    : host(QLatin1String(kDefaultCamouflageHost))
{
}

// Gives the starting point for fromJson: table texts empty and both header flags off. The nested
// padding and multiplexing groups keep their constructed values here, and fromJson replaces them
// afterwards.
XrayXhttpSettings XrayXhttpSettings::cleared()
{
    XrayXhttpSettings settings;
    for (const auto &k : kXhttpKeys)
        (settings.*(k.field)).clear();
    settings.disableGrpc = false;
    settings.disableSse = false;
    return settings;
}

XrayXhttpSettings XrayXhttpSettings::fromJson(const QJsonObject &object)
{
    // A missing key stays cleared, so reading a group gives back exactly what
    // was stored; a missing sub-group reads as its defaults.
    XrayXhttpSettings settings = cleared();
    jsonfield::readTexts(settings, object, kXhttpKeys);
    // Missing means false here, so a caller that wants another default must put the key in the
    // object, as the import from a core document does.
    settings.disableGrpc = object.value(QLatin1String("xhttp_disable_grpc")).toBool(false);
    settings.disableSse = object.value(QLatin1String("xhttp_disable_sse")).toBool(false);
    settings.xPadding = XrayXPaddingSettings::fromJson(object.value(QLatin1String("xPadding")).toObject());
    settings.xmux = XrayXmuxSettings::fromJson(object.value(QLatin1String("xmux")).toObject());
    return settings;
}

QJsonObject XrayXhttpSettings::toJson() const
{
    return jsonfield::writeOrDefaults(*this, [](const XrayXhttpSettings &settings) {
        QJsonObject object;
        jsonfield::writeTexts(settings, object, kXhttpKeys);
        object.insert(QLatin1String("xhttp_disable_grpc"), settings.disableGrpc);
        object.insert(QLatin1String("xhttp_disable_sse"), settings.disableSse);
        // Each nested group is written by its own toJson and read back by its own fromJson, so its
        // defaults stay independent of the XHTTP ones.
        object.insert(QLatin1String("xPadding"), settings.xPadding.toJson());
        object.insert(QLatin1String("xmux"), settings.xmux.toJson());
        return object;
    });
}

XrayMkcpSettings XrayMkcpSettings::fromJson(const QJsonObject &object)
{
    XrayMkcpSettings settings;
    // An empty object gives the constructed settings untouched, which lets callers pass the result
    // of toObject() for a missing group.
    if (object.isEmpty())
        return settings;
    jsonfield::readTexts(settings, object, kMkcpKeys);
    // A missing key keeps the constructed value, but a key that is present without a boolean, such
    // as the text "yes", reads as false.
    if (object.contains(QLatin1String("mkcp_congestion")))
        settings.congestion = object.value(QLatin1String("mkcp_congestion")).toBool(false);
    return settings;
}

QJsonObject XrayMkcpSettings::toJson() const
{
    return jsonfield::writeOrDefaults(*this, [](const XrayMkcpSettings &settings) {
        QJsonObject object;
        jsonfield::writeTexts(settings, object, kMkcpKeys);
        // Written for both values, since a missing key would fall back to the constructed value
        // instead of the one set here.
        object.insert(QLatin1String("mkcp_congestion"), settings.congestion);
        return object;
    });
}

} // namespace corvel
