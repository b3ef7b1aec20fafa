/*
 * Builds one filled JSON object per protocol for the round-trip tests and the populated server
 * list. The literals go through json(), which aborts the test run on a syntax error, so a typo
 * shows at once. Where a protocol has a client part, withClientPart() serialises it to a compact
 * string under "last_config", so those samples hold JSON inside a string. The Xray sample is
 * stacked: the XHTTP group goes into the server object, and the client part is added to that.
 */
#include "protocolsamples.h"

#include "modeltestjson.h"

namespace modeltest {

// A bare run of key-value pairs with no braces and no comma at either end, so whoever pastes it
// supplies both. It has to be a macro because only adjacent literals join at compile time. The
// values are JSON strings throughout, numbers and on/off switches included.
#define KY_CWG_OBFUSCATION                                                                                             \
    "\"Jc\":\"4\",\"Jmin\":\"10\",\"Jmax\":\"50\",\"S1\":\"20\",\"S2\":\"30\",\"S3\":\"40\",\"S4\":\"50\","            \
    "\"H1\":\"101\",\"H2\":\"202\",\"H3\":\"303\",\"H4\":\"404\",\"I1\":\"<b 0x01>\",\"I2\":\"i2\",\"I3\":\"i3\","   \
    "\"I4\":\"i4\",\"I5\":\"i5\",\"HeaderProtectionKey\":\"hpk\",\"ContentPaddingAddition\":\"8\","                   \
    "\"RekeyAfterTime\":\"120\",\"RekeyTimeout\":\"5\",\"RejectAfterTime\":\"180\",\"KeepaliveTimeout\":\"10\","     \
    "\"MaxHandshakeAttempts\":\"3\",\"RandomTrailers\":\"on\",\"DisableCookies\":\"off\""

// The doubled backslash leaves \n for the JSON parser, which turns it into a line break. The port
// is a JSON number here, while the server parts below write theirs as a string.
#define KY_WG_CLIENT_BASE                                                                                              \
    "\"config\":\"[Interface]\\nAddress = 10.8.1.2/32\\n\",\"hostName\":\"vpn.example.org\",\"port\":55424,"         \
    "\"client_ip\":\"10.8.1.2\",\"client_priv_key\":\"cpriv\",\"client_pub_key\":\"cpub\","                           \
    "\"server_pub_key\":\"spub\",\"psk_key\":\"psk\",\"clientId\":\"client-1\","                                      \
    "\"allowed_ips\":[\"0.0.0.0/0\",\"::/0\"],\"persistent_keep_alive\":\"25\",\"mtu\":\"1280\""

QJsonObject fullCwg()
{
    return withClientPart(json("{\"port\":\"55424\",\"transport_proto\":\"udp\",\"protocol_version\":\"2\","
                               "\"subnet_address\":\"10.8.1.0\",\"subnet_cidr\":\"24\"," KY_CWG_OBFUSCATION
                               ",\"isThirdPartyConfig\":true}"),
                          json("{" KY_WG_CLIENT_BASE "," KY_CWG_OBFUSCATION "}"));
}

QJsonObject fullWireGuard()
{
    return withClientPart(json(R"({"port":"51820","transport_proto":"udp","subnet_address":"10.8.1.0",
                                  "subnet_mask":"255.255.255.0","subnet_cidr":"24","isThirdPartyConfig":true})"),
                          json("{" KY_WG_CLIENT_BASE ",\"Jc\":\"3\",\"H4\":\"9\",\"isObfuscationEnabled\":true}"));
}

QJsonObject fullOpenVpn()
{
    // In a raw literal \n stays two characters until the JSON parser makes it a line break.
    return withClientPart(
        json(R"({"port":"1194","transport_proto":"tcp","subnet_address":"10.8.0.0","subnet_mask":"255.255.255.0",
                 "subnet_cidr":"24","cipher":"AES-256-GCM","hash":"SHA512","ncp_disable":true,"tls_auth":false,
                 "additional_client_config":"verb 3","additional_server_config":"keepalive 10 120",
                 "isThirdPartyConfig":true})"),
        json(R"({"config":"client\nremote vpn.example.org 1194\n","clientId":"ovpn-1","block_outside_dns":true})"));
}

QJsonObject fullIkev2()
{
    return withClientPart(json(R"({"hostName":"vpn.example.org","isThirdPartyConfig":true})"),
                          json(R"({"config":"conn","hostName":"vpn.example.org","userName":"alice",
                                   "cert":"MIIB","password":"pw","clientId":"ike-1"})"));
}

// The XHTTP group with every key away from its default.
QJsonObject fullXhttp()
{
    // The xmux limits count up from 1 to 10, so code that swaps two of them changes the object and
    // fails the comparison.
    return json(R"({"xhttp_mode":"Stream-up","xhttp_host":"cdn.example.org","xhttp_path":"/x",
        "xhttp_uplink_method":"PUT","xhttp_disable_grpc":false,"xhttp_disable_sse":false,
        "xhttp_session_placement":"Header","xhttp_session_key":"sid","xhttp_seq_placement":"Query",
        "xhttp_seq_key":"seq","xhttp_uplink_data_placement":"Cookie","xhttp_uplink_data_key":"d",
        "xhttp_uplink_chunk_size":"4096","xhttp_sc_max_buffered_posts":"30",
        "xhttp_sc_max_each_post_bytes_min":"2","xhttp_sc_max_each_post_bytes_max":"200",
        "xhttp_sc_min_posts_interval_ms_min":"10","xhttp_sc_min_posts_interval_ms_max":"90",
        "xhttp_sc_stream_up_server_secs_min":"5","xhttp_sc_stream_up_server_secs_max":"50",
        "xPadding":{"xpadding_bytes_min":"100","xpadding_bytes_max":"1000","xpadding_obfs_mode":false,
                    "xpadding_key":"pad","xpadding_header":"X-Pad","xpadding_placement":"Body",
                    "xpadding_method":"Tokenish"},
        "xmux":{"xmux_enabled":false,"xmux_max_concurrency_min":"1","xmux_max_concurrency_max":"2",
                "xmux_max_connections_min":"3","xmux_max_connections_max":"4",
                "xmux_c_max_reuse_times_min":"5","xmux_c_max_reuse_times_max":"6",
                "xmux_h_max_request_times_min":"7","xmux_h_max_request_times_max":"8",
                "xmux_h_max_reusable_secs_min":"9","xmux_h_max_reusable_secs_max":"10",
                "xmux_h_keep_alive_period":"30"}})");
}

QJsonObject fullXrayServer()
{
    // Has neither "last_config" nor "isThirdPartyConfig"; callers add what they need. The mkcp
    // group is filled although the transport is xhttp, so a round trip must also keep the settings
    // of a transport that is not selected.
    QJsonObject server = json(R"({"port":"8443","transport_proto":"tcp","subnet_address":"10.33.0.0",
        "site":"site.example.org","xray_security":"tls","xray_flow":"xtls-rprx-vision",
        "xray_fingerprint":"firefox","xray_sni":"sni.example.org","xray_alpn":"h2,http/1.1",
        "xray_transport":"xhttp",
        "mkcp":{"mkcp_tti":"20","mkcp_uplink_capacity":"5","mkcp_downlink_capacity":"20",
                "mkcp_read_buffer_size":"2","mkcp_write_buffer_size":"2","mkcp_congestion":false}})");
    server.insert(QStringLiteral("xhttp"), fullXhttp());
    return server;
}

// The client part in its wrapped form (the document is not a raw client).
QJsonObject fullXray()
{
    // "config" is itself JSON text, {"log":{}}, inside a client object that withClientPart() turns
    // into text again. Reaching "log" takes two more parses after the outer object.
    return withClientPart(fullXrayServer(),
                          json(R"({"config":"{\"log\":{}}","local_port":"10808","clientId":"vless-id"})"));
}

QJsonObject fullMtProxy()
{
    return json(R"({"port":"8443","mtproxy_secret":"ee00","mtproxy_tag":"tag","mtproxy_tg_link":"tg://proxy",
        "mtproxy_tme_link":"https://t.me/proxy","mtproxy_is_enabled":false,"mtproxy_public_host":"mt.example.org",
        "mtproxy_transport_mode":"faketls","mtproxy_tls_domain":"tls.example.org",
        "mtproxy_additional_secrets":["aa","bb"],"mtproxy_workers_mode":"manual","mtproxy_workers":"4",
        "mtproxy_nat_enabled":true,"mtproxy_nat_internal_ip":"10.0.0.2","mtproxy_nat_external_ip":"203.0.113.2"})");
}

QJsonObject fullTelemt()
{
    return json(R"({"port":"8443","telemt_secret":"s","telemt_tag":"t","telemt_tg_link":"tg://x",
        "telemt_tme_link":"https://t.me/x","telemt_is_enabled":false,"telemt_public_host":"h.example.org",
        "telemt_transport_mode":"tls","telemt_tls_domain":"d.example.org","telemt_mask_enabled":false,
        "telemt_tls_emulation":true,"telemt_use_middle_proxy":false,"telemt_user_name":"u",
        "telemt_additional_secrets":["cc"],"telemt_workers_mode":"manual","telemt_workers":"2",
        "telemt_nat_enabled":true,"telemt_nat_internal_ip":"10.0.0.3","telemt_nat_external_ip":"203.0.113.3"})");
}

QJsonObject fullTProxy()
{
    return json(R"({"port":"8443","tproxy_http_port":"8080","tproxy_secret":"sec","tproxy_hostname":"t.example.org",
        "tproxy_acme_email":"ops@example.org","tproxy_carrier_mode":"http","tproxy_workers":"3",
        "tproxy_tg_link":"tg://t","tproxy_tme_link":"https://t.me/t","tproxy_is_enabled":false})");
}

QJsonObject fullSftp()
{
    // The container test also stores this object under "socks5proxy" and expects it back
    // unchanged, so a key added here has to be known to both protocols.
    return json(R"({"port":"2222","userName":"files","password":"pw"})");
}

QJsonObject fullTor()
{
    return json(R"({"site":"abcdefghijklmnop.onion"})");
}

} // namespace modeltest
