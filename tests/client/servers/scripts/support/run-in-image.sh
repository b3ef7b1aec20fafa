#!/bin/sh
# Runs a command the way an image build runs a step: as root inside the
# image's root folder (the first argument), with the host's /usr and /dev
# for tools, the image's own /usr/local/bin laid over the host's, and the
# folder /standins first on PATH. Needs root and runs in a mount namespace
# of its own, so nothing of it stays on the host.
set -eu
root="$1"
shift
mkdir -p "$root/usr" "$root/dev" "$root/tmp" "$root/opt" "$root/standins" "$root/usr-local-bin"
for link in bin lib lib64 sbin; do
    [ -e "$root/$link" ] || ln -s "usr/$link" "$root/$link"
done
export PATH=/standins:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
exec unshare --mount --propagation private sh -c '
    root="$1"
    mount --rbind /usr "$root/usr"
    mount --bind "$root/usr-local-bin" "$root/usr/local/bin"
    mount --rbind /dev "$root/dev"
    exec /usr/sbin/chroot "$root" /bin/sh -c "$2"' run-in-image "$root" "$1"
