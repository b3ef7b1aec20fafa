#!/bin/bash
# The client id, the short id and the REALITY key pair. The key lines are
# found by their labels, not their places: newer releases print more lines,
# and name the public key "Password (PublicKey)".
mkdir -p /opt/corvel/xray
cd /opt/corvel/xray || exit 1

xray uuid > xray_uuid.key
openssl rand -hex 8 > xray_short_id.key

keys="$(xray x25519 | tr -d '\r')"
private_key="$(printf '%s\n' "$keys" | sed -n -E 's/^[[:space:]]*[Pp]rivate ?[Kk]ey[[:space:]]*:(.*)$/\1/p' | head -n 1 | tr -d '[:space:]')"
public_key="$(printf '%s\n' "$keys" | sed -n -E 's/^.*\(PublicKey\)[[:space:]]*:(.*)$/\1/p' | head -n 1 | tr -d '[:space:]')"
if [ -z "$public_key" ]; then
    public_key="$(printf '%s\n' "$keys" | sed -n -E 's/^[[:space:]]*[Pp]ublic ?[Kk]ey[[:space:]]*:(.*)$/\1/p' | head -n 1 | tr -d '[:space:]')"
fi
printf '%s\n' "$private_key" > xray_private.key
printf '%s\n' "$public_key" > xray_public.key
