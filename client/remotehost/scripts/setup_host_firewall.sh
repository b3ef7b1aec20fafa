# Forwarding for the containers, Docker's own forward chain order and the
# kernel's limits for many relay connections. Each rule is added only when
# missing, so the script may run again.
sudo sysctl -w net.ipv4.ip_forward=1
set -- INPUT -p icmp --icmp-type echo-request -j DROP; sudo iptables -C "$@" 2>/dev/null || sudo iptables -A "$@"
set -- FORWARD -j DOCKER-USER; sudo iptables -C "$@" 2>/dev/null || sudo iptables -A "$@"
set -- FORWARD -j DOCKER-ISOLATION-STAGE-1; sudo iptables -C "$@" 2>/dev/null || sudo iptables -A "$@"
set -- FORWARD -o docker0 -m conntrack --ctstate RELATED,ESTABLISHED -j ACCEPT; sudo iptables -C "$@" 2>/dev/null || sudo iptables -A "$@"
set -- FORWARD -o docker0 -j DOCKER; sudo iptables -C "$@" 2>/dev/null || sudo iptables -A "$@"
set -- FORWARD -i docker0 ! -o docker0 -j ACCEPT; sudo iptables -C "$@" 2>/dev/null || sudo iptables -A "$@"
set -- FORWARD -i docker0 -o docker0 -j ACCEPT; sudo iptables -C "$@" 2>/dev/null || sudo iptables -A "$@"
# The messenger proxies hold hundreds of relay connections each; a kernel
# without the conntrack table, or without the long-gone tcp_tw_recycle, is
# no reason to stop.
sudo sysctl -w net.netfilter.nf_conntrack_max=262144 2>/dev/null || true
sudo sysctl -w net.ipv4.tcp_tw_recycle=0 2>/dev/null || true
sudo sysctl -w fs.file-max=51200 net.core.rmem_max=67108864 net.core.wmem_max=67108864 net.core.netdev_max_backlog=250000 net.core.somaxconn=4096
sudo sysctl -w net.ipv4.tcp_syncookies=1 net.ipv4.tcp_tw_reuse=1 net.ipv4.tcp_fin_timeout=30 net.ipv4.tcp_keepalive_time=1200
sudo sysctl -w 'net.ipv4.ip_local_port_range=10000 65000' net.ipv4.tcp_max_syn_backlog=8192 net.ipv4.tcp_max_tw_buckets=5000 net.ipv4.tcp_fastopen=3
sudo sysctl -w 'net.ipv4.tcp_mem=25600 51200 102400' 'net.ipv4.tcp_rmem=4096 87380 67108864' 'net.ipv4.tcp_wmem=4096 65536 67108864'
sudo sysctl -w net.ipv4.tcp_mtu_probing=1 net.ipv4.tcp_congestion_control=hybla
