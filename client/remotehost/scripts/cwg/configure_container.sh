#!/bin/bash
# The server's keys and interface file. Every parameter is optional: a line
# with nothing after its first "=" is dropped (base64 keys end in "="). The
# special junk packets are kept as comments only, for reading back.
mkdir -p /opt/corvel/cwg
cd /opt/corvel/cwg || exit 1

umask 077
cwg genkey > wireguard_server_private_key.key
cwg pubkey < wireguard_server_private_key.key > wireguard_server_public_key.key
cwg genpsk > wireguard_psk.key
server_private_key="$(cat wireguard_server_private_key.key)"

cat > cwg0.conf <<CONF
[Interface]
PrivateKey = $server_private_key
Address = $CWG_SUBNET_IP/$WIREGUARD_SUBNET_CIDR
ListenPort = $CWG_SERVER_PORT
Jc = $JUNK_PACKET_COUNT
Jmin = $JUNK_PACKET_MIN_SIZE
Jmax = $JUNK_PACKET_MAX_SIZE
S1 = $INIT_PACKET_JUNK_SIZE
S2 = $RESPONSE_PACKET_JUNK_SIZE
S3 = $COOKIE_REPLY_PACKET_JUNK_SIZE
S4 = $TRANSPORT_PACKET_JUNK_SIZE
H1 = $INIT_PACKET_MAGIC_HEADER
H2 = $RESPONSE_PACKET_MAGIC_HEADER
H3 = $UNDERLOAD_PACKET_MAGIC_HEADER
H4 = $TRANSPORT_PACKET_MAGIC_HEADER
HeaderProtectionKey = $HEADER_PROTECTION_KEY
ContentPaddingAddition = $CONTENT_PADDING_ADDITION
RekeyAfterTime = $REKEY_AFTER_TIME
RekeyTimeout = $REKEY_TIMEOUT
RejectAfterTime = $REJECT_AFTER_TIME
KeepaliveTimeout = $KEEPALIVE_TIMEOUT
MaxHandshakeAttempts = $MAX_HANDSHAKE_ATTEMPTS
RandomTrailers = $RANDOM_TRAILERS
DisableCookies = $DISABLE_COOKIES
# I1 = $SPECIAL_JUNK_1
# I2 = $SPECIAL_JUNK_2
# I3 = $SPECIAL_JUNK_3
# I4 = $SPECIAL_JUNK_4
# I5 = $SPECIAL_JUNK_5
CONF
sed -i -E '/^[^=]*=[[:space:]]*$/d' cwg0.conf
