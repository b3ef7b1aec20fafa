echo "[*] Corvel Telemt: configure script start"
mkdir -p /data/tlsfront

# The proxy's secret, chosen alike by the three messenger proxies: a new one
# when asked for, else the one given, else the one saved here; anything but
# 32 hex digits makes way for a new one. Every link the user has shared
# carries it, so it changes only on request and is replaced in one step.
regenerate='$TELEMT_REGENERATE_SECRET'
secret='$TELEMT_SECRET'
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

# Values the client always sets; the fallbacks keep the file readable.
port='$TELEMT_PORT'
if [ -z "$port" ]; then port=443; fi
user_name='$TELEMT_USER_NAME'
if [ -z "$user_name" ]; then user_name=corvel; fi
# A bare TOML key holds letters, digits, "_" and "-" only.
case "$user_name" in
*[!A-Za-z0-9_-]*) user_key="\"$user_name\"" ;;
*) user_key="$user_name" ;;
esac
tag='$TELEMT_TAG'
nat_ip='$TELEMT_MIDDLE_PROXY_NAT_IP'
public_host='$TELEMT_PUBLIC_HOST'
flag() { if [ -n "$1" ]; then echo "$1"; else echo "$2"; fi; }

config=/data/config.toml
{
    echo '### Corvel Telemt — generated'
    echo '[general]'
    echo "use_middle_proxy = $(flag '$TELEMT_USE_MIDDLE_PROXY' true)"
    echo 'log_level = "normal"'
    if [ -n "$tag" ]; then echo "ad_tag = \"$tag\""; fi
    if [ -n "$nat_ip" ]; then echo "middle_proxy_nat_ip = \"$nat_ip\""; fi
    echo ''
    echo '[general.modes]'
    echo 'classic = false'
    echo "secure = $(flag '$TELEMT_TOML_SECURE' true)"
    echo "tls = $(flag '$TELEMT_TOML_TLS' false)"
    echo ''
    echo '[general.links]'
    echo 'show = "*"'
    if [ -n "$public_host" ]; then echo "public_host = \"$public_host\""; fi
    echo "public_port = $port"
    echo ''
    echo '[server]'
    echo "port = $port"
    echo ''
    echo '[server.api]'
    echo 'enabled = true'
    echo 'listen = "0.0.0.0:9091"'
    echo 'whitelist = ["127.0.0.0/8"]'
    echo ''
    echo '[[server.listeners]]'
    echo 'ip = "0.0.0.0"'
    echo ''
    echo '[censorship]'
    echo 'tls_domain = "$TELEMT_TLS_DOMAIN"'
    echo "mask = $(flag '$TELEMT_MASK' true)"
    echo "tls_emulation = $(flag '$TELEMT_TLS_EMULATION' false)"
    echo 'tls_front_dir = "/data/tlsfront"'
    echo ''
    echo '[access.users]'
    echo "$user_key = \"$secret\""
    # Further secrets that are not 32 hex digits are left out.
    extra=0
    for additional_secret in $(echo '$TELEMT_ADDITIONAL_SECRETS' | tr ',' ' '); do
        if printf '%s\n' "$additional_secret" | grep -Eqx '[0-9A-Fa-f]{32}'; then
            extra=$((extra + 1))
            echo "extra_$extra = \"$additional_secret\""
        fi
    done
} >"$config.new"
mv "$config.new" "$config"

echo "[*] Telemt configuration"
echo "[*] Secret: $secret"
echo "[*] tg:// link: "
echo "[*] t.me link: "
