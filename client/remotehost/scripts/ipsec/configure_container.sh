#!/bin/bash
# The IPsec server with L2TP and XAuth (each unless switched off), the PPP
# options, forwarding and firewall rules (each added once) and the secrets,
# readable by root only. Then the daemons start.
server_address='$SERVER_IP_ADDRESS'
dns1='$PRIMARY_SERVER_DNS'
dns2='$SECONDARY_SERVER_DNS'
l2tp_net='$IPSEC_VPN_L2TP_NET'
l2tp_pool='$IPSEC_VPN_L2TP_POOL'
l2tp_local='$IPSEC_VPN_L2TP_LOCAL'
xauth_net='$IPSEC_VPN_XAUTH_NET'
xauth_pool='$IPSEC_VPN_XAUTH_POOL'
sha2_truncbug='$IPSEC_VPN_SHA2_TRUNCBUG'
android_mtu_fix='$IPSEC_VPN_VPN_ANDROID_MTU_FIX'
disable_l2tp='$IPSEC_VPN_DISABLE_L2TP'
disable_xauth='$IPSEC_VPN_DISABLE_XAUTH'

uplink="$(ip -4 route list 0/0 2>/dev/null | awk '/default/ { for (i = 1; i < NF; i++) if ($i == "dev") { print $(i + 1); exit } }')"
if [ -z "$uplink" ]; then uplink=eth0; fi

mkdir -p /opt/corvel/ikev2/clients /etc/xl2tpd /etc/ppp /etc/ipsec.d

cat > /etc/ipsec.conf <<CONF
version 2.0

config setup
  virtual-private=%v4:10.0.0.0/8,%v4:192.168.0.0/16,%v4:172.16.0.0/12,%v4:!$l2tp_net,%v4:!$xauth_net
  uniqueids=no

conn shared
  left=%defaultroute
  leftid=$server_address
  right=%any
  encapsulation=yes
  authby=secret
  pfs=yes
  rekey=no
  keyingtries=5
  dpddelay=30
  dpdtimeout=120
  dpdaction=clear
  ikev2=never
  ike=aes256-sha2,aes128-sha2,aes256-sha1,aes128-sha1
  phase2alg=aes_gcm-null,aes128-sha1,aes256-sha1,aes256-sha2_512,aes128-sha2,aes256-sha2
  ikelifetime=24h
  salifetime=24h
  sha2-truncbug=$sha2_truncbug
CONF

if [ "$disable_l2tp" != yes ]; then
cat >> /etc/ipsec.conf <<CONF

conn l2tp-psk
  auto=add
  leftprotoport=17/1701
  rightprotoport=17/%any
  type=transport
  also=shared
CONF
fi

if [ "$disable_xauth" != yes ]; then
cat >> /etc/ipsec.conf <<CONF

conn xauth-psk
  auto=add
  leftsubnet=0.0.0.0/0
  rightaddresspool=$xauth_pool
  modecfgdns="$dns1 $dns2"
  leftxauthserver=yes
  rightxauthclient=yes
  leftmodecfgserver=yes
  rightmodecfgclient=yes
  modecfgpull=yes
  cisco-unity=yes
  also=shared
CONF
fi

cat > /etc/xl2tpd/xl2tpd.conf <<CONF
[global]
port = 1701

[lns default]
ip range = $l2tp_pool
local ip = $l2tp_local
require chap = yes
refuse pap = yes
require authentication = yes
name = l2tpd
pppoptfile = /etc/ppp/options.xl2tpd
length bit = yes
CONF

cat > /etc/ppp/options.xl2tpd <<CONF
+mschap-v2
ipcp-accept-local
ipcp-accept-remote
noccp
auth
mtu 1280
mru 1280
proxyarp
lcp-echo-failure 4
lcp-echo-interval 30
connect-delay 5000
ms-dns $dns1
ms-dns $dns2
CONF

# The secrets: a pre-shared key made once, and the user tables, which the
# client management fills.
umask 077
if [ ! -s /etc/ipsec.secrets ]; then
    psk="$(head -c 64 /dev/urandom | od -An -tx1 | tr -d ' \n' | cut -c 1-32)"
    printf '%%any %%any : PSK "%s"\n' "$psk" > /etc/ipsec.secrets
fi
touch /etc/ppp/chap-secrets /etc/ipsec.d/passwd
chmod 600 /etc/ipsec.secrets /etc/ppp/chap-secrets /etc/ipsec.d/passwd
umask 022

sysctl -w net.ipv4.ip_forward=1
sysctl -w net.ipv4.conf.all.accept_redirects=0 net.ipv4.conf.all.send_redirects=0
sysctl -w net.ipv4.conf.default.accept_redirects=0 net.ipv4.conf.default.send_redirects=0

add_rule() {
    table="$1"
    shift
    chain="$1"
    shift
    iptables -t "$table" -C "$chain" "$@" 2>/dev/null || iptables -t "$table" -I "$chain" "$@"
}
add_rule filter INPUT -p udp --dport 500 -j ACCEPT
add_rule filter INPUT -p udp --dport 4500 -j ACCEPT
add_rule filter INPUT -p udp --dport 1701 -m policy --dir in --pol ipsec -j ACCEPT
add_rule filter FORWARD -i "$uplink" -o ppp+ -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT
add_rule filter FORWARD -i ppp+ -o "$uplink" -s "$l2tp_net" -j ACCEPT
add_rule filter FORWARD -i "$uplink" -d "$xauth_net" -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT
add_rule filter FORWARD -s "$xauth_net" -o "$uplink" -j ACCEPT
add_rule nat POSTROUTING -s "$xauth_net" -o "$uplink" -m policy --dir out --pol none -j MASQUERADE
add_rule nat POSTROUTING -s "$l2tp_net" -o "$uplink" -j MASQUERADE
if [ "$android_mtu_fix" = yes ]; then
    add_rule filter FORWARD -i ppp+ -o ppp+ -s "$l2tp_net" -d "$l2tp_net" -j DROP
    add_rule filter FORWARD -s "$xauth_net" -d "$xauth_net" -j DROP
    add_rule mangle FORWARD -m policy --pol ipsec --dir in -p tcp --tcp-flags SYN,RST SYN -j TCPMSS --set-mss 1360
fi

mkdir -p /run/pluto /var/run/xl2tpd
ipsec start
if [ "$disable_l2tp" != yes ]; then
    xl2tpd -c /etc/xl2tpd/xl2tpd.conf
fi
