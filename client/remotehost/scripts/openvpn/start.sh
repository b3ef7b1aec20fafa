#!/bin/bash
# Runs at every container start: the run-time state only, each rule added
# once, then the server when its PKI exists.
echo "Container startup"

subnet='$OPENVPN_SUBNET_IP/$OPENVPN_SUBNET_CIDR'
add_rule() {
    table="$1"
    shift
    iptables -t "$table" -C "$@" 2>/dev/null || iptables -t "$table" -A "$@"
}

ip address add '$SERVER_IP_ADDRESS/32' dev eth0 label eth0:0 2>/dev/null
mkdir -p /dev/net
if [ ! -c /dev/net/tun ]; then mknod /dev/net/tun c 10 200; fi

add_rule filter INPUT -i tun0 -j ACCEPT
add_rule filter FORWARD -i tun0 -j ACCEPT
add_rule filter OUTPUT -o tun0 -j ACCEPT
add_rule filter FORWARD -i tun0 -o eth0 -s "$subnet" -j ACCEPT
add_rule filter FORWARD -i tun0 -o eth1 -s "$subnet" -j ACCEPT
add_rule filter FORWARD -m state --state ESTABLISHED,RELATED -j ACCEPT
add_rule nat POSTROUTING -s "$subnet" -o eth0 -j MASQUERADE
add_rule nat POSTROUTING -s "$subnet" -o eth1 -j MASQUERADE

# The old server must let go of its port before the new one takes it.
pkill -x openvpn
for _ in $(seq 1 50); do
    pgrep -x openvpn >/dev/null || break
    sleep 0.1
done
pkill -9 -x openvpn

if [ -f /opt/corvel/openvpn/ca.crt ]; then
    openvpn --config /opt/corvel/openvpn/server.conf --daemon
fi

tail -f /dev/null
