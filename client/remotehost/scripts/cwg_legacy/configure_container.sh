#!/bin/bash
# The server's keys and interface file, with the obfuscation parameters the
# older tools know.
mkdir -p /opt/corvel/cwg
cd /opt/corvel/cwg || exit 1

umask 077
wg genkey > wireguard_server_private_key.key
wg pubkey < wireguard_server_private_key.key > wireguard_server_public_key.key
wg genpsk > wireguard_psk.key
server_private_key="$(cat wireguard_server_private_key.key)"

cat > wg0.conf <<CONF
[Interface]
PrivateKey = $server_private_key
Address = $CWG_SUBNET_IP/$WIREGUARD_SUBNET_CIDR
ListenPort = $CWG_SERVER_PORT
Jc = $JUNK_PACKET_COUNT
Jmin = $JUNK_PACKET_MIN_SIZE
Jmax = $JUNK_PACKET_MAX_SIZE
S1 = $INIT_PACKET_JUNK_SIZE
S2 = $RESPONSE_PACKET_JUNK_SIZE
H1 = $INIT_PACKET_MAGIC_HEADER
H2 = $RESPONSE_PACKET_MAGIC_HEADER
H3 = $UNDERLOAD_PACKET_MAGIC_HEADER
H4 = $TRANSPORT_PACKET_MAGIC_HEADER
CONF
