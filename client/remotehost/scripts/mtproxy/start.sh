# Runs MTProxy in the foreground with the settings of its last set-up. The
# settings stand here in the forms the client's read-back looks for when a
# container has no meta file: [ "<mode>" = "faketls" ], "-P <tag>",
# "--domain <domain>", echo "<secrets>" | tr ',' ' ' and NAT_VALUE="<in>:<out>".
secret="$(head -n 1 /data/secret 2>/dev/null | tr -d '[:space:]')"
if [ -z "$secret" ]; then
    echo "ERROR: /data/secret not found — run configure_container first"
    exec tail -f /dev/null
fi

tag_option="-P $MTPROXY_TAG"
tag="${tag_option#-P }"
domain_option="--domain $MTPROXY_TLS_DOMAIN"
domain="${domain_option#--domain }"
workers='$MTPROXY_WORKERS'
port='$MTPROXY_PORT'

nat_enabled='$MTPROXY_NAT_ENABLED'
nat_internal='$MTPROXY_NAT_INTERNAL_IP'
nat_external='$MTPROXY_NAT_EXTERNAL_IP'
if [ "$nat_enabled" = 1 ] && [ -n "$nat_internal" ] && [ -n "$nat_external" ]; then
    NAT_VALUE="$MTPROXY_NAT_INTERNAL_IP:$MTPROXY_NAT_EXTERNAL_IP"
else
    # Behind NAT the proxy must know both of its addresses.
    internal="$(hostname -i 2>/dev/null | cut -d ' ' -f 1)"
    external=''
    for echo_service in https://api.ipify.org https://ifconfig.me/ip; do
        external="$(curl -fsS --max-time 5 "$echo_service" 2>/dev/null | tr -d '[:space:]')"
        case "$external" in
        '' | *[!0-9A-Fa-f.:]*) external='' ;;
        *) break ;;
        esac
    done
    NAT_VALUE=''
    if [ -n "$internal" ] && [ -n "$external" ] && [ "$internal" != "$external" ]; then
        NAT_VALUE="$internal:$external"
    fi
fi

set -- -u root -p 2398 -H "$port" -S "$secret"
for additional_secret in $(echo "$MTPROXY_ADDITIONAL_SECRETS" | tr ',' ' '); do
    set -- "$@" -S "$additional_secret"
done
set -- "$@" --aes-pwd /data/proxy-secret -M "$workers" -C 60000 --allow-skip-dh
if [ -n "$NAT_VALUE" ]; then set -- "$@" --nat-info "$NAT_VALUE"; fi
if [ -n "$tag" ]; then set -- "$@" -P "$tag"; fi
# The mode stands as a literal comparison, the form the read-back finds.
# shellcheck disable=SC2050
if [ "$MTPROXY_TRANSPORT_MODE" = "faketls" ] && [ -n "$domain" ]; then set -- "$@" --domain "$domain"; fi
exec mtproto-proxy "$@" /data/proxy-multi.conf
