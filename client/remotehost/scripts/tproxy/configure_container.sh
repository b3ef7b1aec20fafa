# TProxy set-up inside the container: the relay, its profile, the web server
# in front of it with a decoy page, and the links the user hands out.
mkdir -p /data/site /data/caddy
host='$TPROXY_HOSTNAME'
email='$TPROXY_ACME_EMAIL'
carrier='$TPROXY_CARRIER_MODE'
if [ -z "$carrier" ]; then carrier=https; fi
workers='$TPROXY_WORKERS'
if [ -z "$workers" ]; then workers=1; fi
https_port='$TPROXY_HTTPS_PORT'
if [ -z "$https_port" ]; then https_port=443; fi
http_port='$TPROXY_HTTP_PORT'
if [ -z "$http_port" ]; then http_port=80; fi
# The web server's certificate needs both.
if [ -z "$host" ] || [ -z "$email" ]; then
    echo "[!] ERROR: TPROXY_HOSTNAME and TPROXY_ACME_EMAIL are required"
    exit 1
fi

# The proxy's secret, chosen alike by the three messenger proxies: a new one
# when asked for, else the one given, else the one saved here; anything but
# 32 hex digits makes way for a new one. Every link the user has shared
# carries it, so it changes only on request and is replaced in one step.
regenerate='$TPROXY_REGENERATE_SECRET'
secret='$TPROXY_SECRET'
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

# Writes standard input to a file in one step, with the given mode.
replace_file() {
    cat >"$1.new"
    chmod "$2" "$1.new"
    mv -f "$1.new" "$1"
}

printf '%s\n' "hostname=$host" "email=$email" "carrier=$carrier" "workers=$workers" \
    "http_port=$http_port" "https_port=$https_port" | replace_file /data/tproxy-meta 600

site_id="$(printf '%s%s' "$host" "$secret" | openssl dgst -sha256 -r | cut -c 1-12)"
replace_file /data/site/index.html 644 <<PAGE
<!DOCTYPE html>
<html lang="en">
<head><meta charset="utf-8"><title>$host</title></head>
<body><h1>$host</h1><p>This host is reserved. Ref $site_id.</p></body>
</html>
PAGE

replace_file /data/config.json 600 <<CONFIG
{
  "public_hostname": "$host",
  "listen": "127.0.0.1:8080",
  "admin_listen": "127.0.0.1:8081",
  "public_dir": "/data/site",
  "profiles_file": "/data/profiles.json",
  "enable_pprof": false
}
CONFIG

replace_file /data/profiles.json 400 <<PROFILES
{
  "profiles": [
    {
      "name": "default",
      "secret": "$secret",
      "backend": "127.0.0.1:2398",
      "carrier_mode": "$carrier"
    }
  ]
}
PROFILES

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
download /data/proxy-secret https://core.telegram.org/getProxySecret \
    || echo "[!] WARNING: proxy-secret download failed or empty"
download /data/proxy-multi.conf https://core.telegram.org/getProxyConfig \
    || echo "[!] WARNING: proxy-multi.conf download failed or empty"

replace_file /data/Caddyfile 600 <<CADDY
{
	email $email
	admin off
	servers {
		protocols h1 h2
		timeouts {
			read_header 10s
			read_body 60s
		}
	}
}

$host {
	reverse_proxy 127.0.0.1:8080 {
		transport http {
			read_timeout 40s
			write_timeout 40s
		}
		header_up X-Forwarded-For {remote_host}
		header_up X-Forwarded-Proto {scheme}
		header_up X-Forwarded-Host {host}
	}
}
CADDY

query="server=$host&secret=$secret"
echo "[*] Secret: $secret"
echo "[*] Hostname: $host"
echo "[*] tg:// link: tg://webproxy?$query"
echo "[*] t.me link: https://t.me/webproxy?$query"
