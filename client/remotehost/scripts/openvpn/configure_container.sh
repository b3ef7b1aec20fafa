#!/bin/bash
# Writes the server configuration. Optional values that are empty leave no
# line; the additional server text arrives decoded and goes in as typed.
mkdir -p /opt/corvel/openvpn
cd /opt/corvel/openvpn || exit 1

line() { if [ -n "$1" ]; then printf '%s\n' "$1"; fi; }

{
    line "port $OPENVPN_PORT"
    line "proto $OPENVPN_TRANSPORT_PROTO"
    line 'dev tun'
    line 'ca /opt/corvel/openvpn/ca.crt'
    line 'cert /opt/corvel/openvpn/CorvelReq.crt'
    line 'key /opt/corvel/openvpn/CorvelReq.key'
    line 'dh /opt/corvel/openvpn/dh.pem'
    line "server $OPENVPN_SUBNET_IP $OPENVPN_SUBNET_MASK"
    line 'ifconfig-pool-persist /opt/corvel/openvpn/ipp.txt'
    line 'duplicate-cn'
    line 'keepalive 10 120'
    line '$OPENVPN_NCP_DISABLE'
    line "cipher $OPENVPN_CIPHER"
    line "data-ciphers $OPENVPN_CIPHER"
    line "auth $OPENVPN_HASH"
    line 'user nobody'
    line 'group nobody'
    line 'persist-key'
    line 'persist-tun'
    line 'crl-verify /opt/corvel/openvpn/crl.pem'
    line 'status /opt/corvel/openvpn/openvpn-status.log'
    line 'verb 1'
    line 'tls-server'
    line 'tls-version-min 1.2'
    line '$OPENVPN_TLS_AUTH'
    line "$OPENVPN_ADDITIONAL_SERVER_CONFIG"
} > server.conf.new && mv server.conf.new server.conf
