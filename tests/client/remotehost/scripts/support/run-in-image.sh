#!/bin/sh
# Runs a command the way an image build runs a step: as root inside the
# image's root folder (the first argument), with /dev and the host's /usr for
# tools, and the folder /standins first on PATH. What the step writes below
# /usr lands in the image folder's .usr-upper, never on the host: /usr is an
# overlay in a mount namespace of the step's own. Needs root.
set -eu
root="$1"
shift
mkdir -p "$root/usr" "$root/dev" "$root/tmp" "$root/opt" "$root/standins" "$root/.usr-upper" "$root/.usr-work"
for link in bin lib lib64 sbin; do
    [ -L "$root/$link" ] || ln -s "usr/$link" "$root/$link"
done
export PATH=/standins:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
exec unshare --mount --propagation private sh -c '
    root="$1"
    mount -t overlay ky-image -o "lowerdir=/usr,upperdir=$root/.usr-upper,workdir=$root/.usr-work" "$root/usr"
    mount --rbind /dev "$root/dev"
    exec /usr/sbin/chroot "$root" /bin/sh -c "$2"' run-in-image "$root" "$1"
