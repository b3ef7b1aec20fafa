#!/bin/bash
# Runs at every container start: only the web ports, the service's port and
# replies come in; then the server when its configuration exists.
echo "Container startup"

add_rule() {
    tool="$1"
    shift
    "$tool" -C "$@" 2>/dev/null || "$tool" -A "$@"
}

add_rule iptables INPUT -i lo -j ACCEPT
add_rule iptables INPUT -m conntrack --ctstate ESTABLISHED,RELATED -j ACCEPT
add_rule iptables INPUT -p icmp -j ACCEPT
add_rule iptables INPUT -p tcp --dport 80 -j ACCEPT
add_rule iptables INPUT -p tcp --dport 443 -j ACCEPT
add_rule iptables INPUT -p tcp --dport '$XRAY_SERVER_PORT' -j ACCEPT
add_rule iptables INPUT -p udp --dport '$XRAY_SERVER_PORT' -j ACCEPT
iptables -P INPUT DROP

add_rule ip6tables INPUT -i lo -j ACCEPT
add_rule ip6tables INPUT -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT
add_rule ip6tables INPUT -p ipv6-icmp -j ACCEPT
ip6tables -P INPUT DROP

pkill -x xray
if [ -f /opt/corvel/xray/server.json ]; then
    xray -config /opt/corvel/xray/server.json &
fi

tail -f /dev/null
