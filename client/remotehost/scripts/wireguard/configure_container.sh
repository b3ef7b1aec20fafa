#!/bin/bash
# The server's keys and interface file.
mkdir -p /opt/corvel/wireguard
cd /opt/corvel/wireguard || exit 1

umask 077
wg genkey > wireguard_server_private_key.key
wg pubkey < wireguard_server_private_key.key > wireguard_server_public_key.key
wg genpsk > wireguard_psk.key
server_private_key="$(cat wireguard_server_private_key.key)"

cat > wg0.conf <<CONF
[Interface]
PrivateKey = $server_private_key
Address = $WIREGUARD_SUBNET_IP/$WIREGUARD_SUBNET_CIDR
ListenPort = $WIREGUARD_SERVER_PORT
CONF
