#!/bin/bash
# Runs at every container start: the interface from its file, when there is
# one, and the forwarding rules, each added once.
echo "Container startup"

subnet='$WIREGUARD_SUBNET_IP/$WIREGUARD_SUBNET_CIDR'
add_rule() {
    table="$1"
    shift
    iptables -t "$table" -C "$@" 2>/dev/null || iptables -t "$table" -A "$@"
}

wg-quick down /opt/corvel/wireguard/wg0.conf 2>/dev/null
if [ -f /opt/corvel/wireguard/wg0.conf ]; then
    wg-quick up /opt/corvel/wireguard/wg0.conf
fi

add_rule filter INPUT -i wg0 -j ACCEPT
add_rule filter FORWARD -i wg0 -j ACCEPT
add_rule filter OUTPUT -o wg0 -j ACCEPT
add_rule filter FORWARD -i wg0 -o eth0 -s "$subnet" -j ACCEPT
add_rule filter FORWARD -i wg0 -o eth1 -s "$subnet" -j ACCEPT
add_rule filter FORWARD -m state --state ESTABLISHED,RELATED -j ACCEPT
add_rule nat POSTROUTING -s "$subnet" -o eth0 -j MASQUERADE
add_rule nat POSTROUTING -s "$subnet" -o eth1 -j MASQUERADE

tail -f /dev/null
