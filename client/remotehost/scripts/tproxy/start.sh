# Runs the relay, TProxy's web carrier and the web server in front of them,
# and stops all three when the container stops.
secret="$(head -n 1 /data/secret 2>/dev/null | tr -d '[:space:]')"
if [ -z "$secret" ]; then
    echo "ERROR: /data/secret not found — run configure_container first"
    exec tail -f /dev/null
fi
workers="$(sed -n 's/^workers=//p' /data/tproxy-meta 2>/dev/null | tail -n 1)"
case "$workers" in
'' | *[!0-9]*) workers=1 ;;
esac
if [ ! -s /data/proxy-secret ]; then echo "[!] WARNING: /data/proxy-secret missing or empty"; fi
if [ ! -s /data/proxy-multi.conf ]; then echo "[!] WARNING: /data/proxy-multi.conf missing or empty"; fi
if [ ! -f /data/config.json ]; then echo "[!] WARNING: /data/config.json missing"; fi
if [ ! -f /data/Caddyfile ]; then echo "[!] WARNING: /data/Caddyfile missing"; fi

export XDG_DATA_HOME=/data/caddy XDG_CONFIG_HOME=/data/caddy
children=''
stop_children() {
    for child in $children; do kill "$child" 2>/dev/null; done
    wait
    exit 0
}
trap stop_children TERM INT

# Behind NAT the relay must know both of its addresses.
internal="$(hostname -i 2>/dev/null | cut -d ' ' -f 1)"
external='$SERVER_IP_ADDRESS'
if [ -z "$external" ]; then
    for echo_service in https://api.ipify.org https://ifconfig.me/ip; do
        external="$(curl -fsS --max-time 5 "$echo_service" 2>/dev/null | tr -d '[:space:]')"
        case "$external" in
        '' | *[!0-9A-Fa-f.:]*) external='' ;;
        *) break ;;
        esac
    done
fi
set --
if [ -n "$internal" ] && [ -n "$external" ] && [ "$internal" != "$external" ]; then
    set -- --nat-info "$internal:$external"
fi

mtproto-proxy -u root -p 8888 -H 2398 -S "$secret" --aes-pwd /data/proxy-secret -M "$workers" -C 60000 \
    --allow-skip-dh "$@" /data/proxy-multi.conf &
children="$!"
tproxy-server -config /data/config.json &
children="$children $!"
caddy run --config /data/Caddyfile --adapter caddyfile &
children="$children $!"
wait
