# MTProxy set-up inside the container: the messenger's proxy secret and
# configuration, the proxy's own secret, the settings the client reads back,
# and the links the user hands out.
mkdir -p /data
# Downloads into a file; a failed or empty download keeps the copy from an
# earlier run.
download() {
    if curl -fsS --max-time 15 -o "$1.new" "$2" && [ -s "$1.new" ]; then
        mv "$1.new" "$1"
    else
        rm -f "$1.new"
        return 1
    fi
}
download /data/proxy-secret https://core.telegram.org/getProxySecret
download /data/proxy-multi.conf https://core.telegram.org/getProxyConfig

# The proxy's secret, chosen alike by the three messenger proxies: a new one
# when asked for, else the one given, else the one saved here; anything but
# 32 hex digits makes way for a new one. Every link the user has shared
# carries it, so it changes only on request and is replaced in one step.
regenerate='$MTPROXY_REGENERATE_SECRET'
secret='$MTPROXY_SECRET'
if [ "$regenerate" = 1 ]; then
    secret=''
elif [ -z "$secret" ] && [ -f /data/secret ]; then
    secret="$(head -n 1 /data/secret | tr -d '[:space:]')"
fi
if ! printf '%s\n' "$secret" | grep -Eqx '[0-9A-Fa-f]{32}'; then
    secret="$(openssl rand -hex 16)"
fi
mkdir -p /data
(umask 077 && printf '%s\n' "$secret" >/data/secret.new)
chmod 600 /data/secret.new
mv /data/secret.new /data/secret

# The address the links name: the public host when one is set, else what
# the first IP-echo service that answers sees.
public_ip=''
for echo_service in https://api.ipify.org https://ifconfig.me/ip https://icanhazip.com; do
    public_ip="$(curl -fsS --max-time 5 "$echo_service" 2>/dev/null | tr -d '[:space:]')"
    case "$public_ip" in
    '' | *[!0-9A-Fa-f.:]*) public_ip='' ;;
    *) break ;;
    esac
done
link_host='$MTPROXY_PUBLIC_HOST'
if [ -z "$link_host" ]; then link_host="$public_ip"; fi

mode='$MTPROXY_TRANSPORT_MODE'
tls_domain='$MTPROXY_TLS_DOMAIN'
port='$MTPROXY_PORT'
padded_secret="dd$secret"
faketls_secret=''
if [ "$mode" = faketls ] && [ -n "$tls_domain" ]; then
    faketls_secret="ee$secret$(printf '%s' "$tls_domain" | od -An -v -tx1 | tr -d ' \n')"
fi
link_secret="$padded_secret"
if [ "$mode" = faketls ] && [ -n "$faketls_secret" ]; then link_secret="$faketls_secret"; fi

{
    echo "mode=$mode"
    echo "domain=$tls_domain"
    echo 'tag=$MTPROXY_TAG'
    echo 'additional=$MTPROXY_ADDITIONAL_SECRETS'
    echo 'workers_mode=$MTPROXY_WORKERS_MODE'
    echo 'workers=$MTPROXY_WORKERS'
    echo 'nat_enabled=$MTPROXY_NAT_ENABLED'
    echo 'nat_internal=$MTPROXY_NAT_INTERNAL_IP'
    echo 'nat_external=$MTPROXY_NAT_EXTERNAL_IP'
    echo 'public_host=$MTPROXY_PUBLIC_HOST'
} >/data/mtproxy-meta.new
mv /data/mtproxy-meta.new /data/mtproxy-meta

query="server=$link_host&port=$port&secret=$link_secret"
echo "[*] MTProxy configuration"
echo "[*] Secret: $secret"
echo "[*] FakeTLS: $faketls_secret"
echo "[*] tg:// link: tg://proxy?$query"
echo "[*] t.me link: https://t.me/proxy?$query"
