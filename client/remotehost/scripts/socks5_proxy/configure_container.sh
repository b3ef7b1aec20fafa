# 3proxy's configuration. The account stays in the clear "CL" form, which
# the client reads back, so only the file's owner may read it.
umask 077
cfg=/usr/local/3proxy/conf/3proxy.cfg
mkdir -p /usr/local/3proxy/conf /usr/local/3proxy/logs
printf '%s\n' \
    '#!/bin/3proxy' \
    'config /usr/local/3proxy/conf/3proxy.cfg' \
    'timeouts 1 5 30 60 180 1800 15 60' \
    '$SOCKS5_USER' \
    'log /usr/local/3proxy/logs/3proxy.log' \
    'logformat "L{\"time\":\"%d-%m-%Y %H:%M:%S\",\"proxy\":{\"type\":\"%N\",\"port\":%p},\"error\":{\"code\":\"%E\"},\"auth\":{\"user\":\"%U\"},\"client\":{\"ip\":\"%C\",\"port\":%c},\"server\":{\"ip\":\"%R\",\"port\":%r},\"bytes\":{\"sent\":%O,\"received\":%I},\"request\":{\"hostname\":\"%n\"},\"message\":\"%T\"}"' \
    'auth $SOCKS5_AUTH_TYPE' \
    'socks -p$SOCKS5_PROXY_PORT' \
    >"$cfg.new"
chmod 600 "$cfg.new"
mv "$cfg.new" "$cfg"
