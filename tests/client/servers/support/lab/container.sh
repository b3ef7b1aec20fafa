# Sourced by the lab's docker: containers that run. A container is a root
# folder that sees the host's real programs (its /usr), a copy of what the
# programs need of the host's /etc, with the groups Alpine has, and an /usr/local of its own; its
# processes live in pid, mount and network namespaces of their own (links
# lo, eth0 and, once joined to a network, eth1, each a veth pair's end
# whose other end stays inside too), so what its scripts start,
# kill or filter stays inside. The namespaces' first process is its pid
# file's; killing it ends every process of the container.
# Needs $d (the docker state) and image_file from the caller.
lab=/tmp/ky-lab

container_root() { echo "$d/containers/$1/root"; }

# Before a container starts, a test may give containers of a name programs
# ("$lab/container-extras/NAME/local/bin/...") and environment lines
# ("$lab/container-extras/NAME/env"); the image's ENV lines come first.
start_container() {
    name="$1"
    image="$2"
    c="$d/containers/$name"
    root="$c/root"
    for dir in usr dev proc sys etc tmp opt run root var/run local/bin local/sbin; do mkdir -p "$root/$dir"; done
    for link in bin sbin lib lib64; do [ -e "/$link" ] && ln -s "usr/$link" "$root/$link"; done
    chmod 1777 "$root/tmp"
    for entry in passwd group hosts nsswitch.conf ssl alternatives ld.so.cache ld.so.conf ld.so.conf.d protocols \
        services os-release localtime iproute2 security; do
        [ -e "/etc/$entry" ] && cp -a "/etc/$entry" "$root/etc/"
    done
    grep -q '^nobody:' "$root/etc/group" || echo 'nobody:x:65534:' >>"$root/etc/group"
    : >"$c/env"
    [ -f "$(image_file "$image").env" ] && cat "$(image_file "$image").env" >>"$c/env"
    extras="$lab/container-extras/$name"
    [ -d "$extras/local" ] && cp -a "$extras/local/." "$root/local/"
    [ -f "$extras/env" ] && cat "$extras/env" >>"$c/env"
    rm -f "$c/ready"
    # The first process sets the container up, says so, then waits forever
    # under dumb-init, as the images do, which reaps orphans.
    unshare --pid --fork --mount --net --propagation private sh -c '
        root="$1"; lab="$2"; c="$3"
        mount --rbind /usr "$root/usr"
        for dir in /usr/sbin /usr/bin; do
            [ -d "$lab/real$dir" ] && mount --bind "$lab/real$dir" "$root$dir"
        done
        mount --bind "$root/local" "$root/usr/local"
        mount --rbind /dev "$root/dev"
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        ip link set lo up
        ip link add eth0 type veth peer name host0 && ip link set host0 up && ip link set eth0 up
        ip address add 172.17.0.2/16 dev eth0
        ip route add default dev eth0
        : >"$c/ready"
        exec /usr/sbin/chroot "$root" /usr/bin/dumb-init /usr/bin/tail -f /dev/null' \
        container "$root" "$lab" "$c" </dev/null >/dev/null 2>&1 &
    outer=$!
    tries=0
    while [ ! -e "$c/ready" ] && [ "$tries" -lt 3000 ] && kill -0 "$outer" 2>/dev/null; do
        tries=$((tries + 1))
        "$lab/real/usr/bin/sleep" 0.01
    done
    pgrep -P "$outer" >"$c/pid"
}

stop_container() {
    pid="$(cat "$d/containers/$1/pid" 2>/dev/null)"
    [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
    rm -f "$d/containers/$1/pid"
}

# A program in the container: the image's environment, its root, its
# namespaces. "-d" leaves it running on its own.
exec_in_container() {
    detach="$1"
    name="$2"
    shift 2
    pid="$(cat "$d/containers/$name/pid")"
    # shellcheck disable=SC2046
    set -- nsenter -t "$pid" -m -n -p -r -w -- env -i HOME=/root \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin $(cat "$d/containers/$name/env") "$@"
    if [ -n "$detach" ]; then
        setsid "$@" </dev/null >/dev/null 2>&1 &
        exit 0
    fi
    exec "$@"
}

join_network() {
    pid="$(cat "$d/containers/$1/pid" 2>/dev/null)"
    [ -n "$pid" ] || return 0
    nsenter -t "$pid" -n sh -c 'ip link add eth1 type veth peer name host1 && ip link set host1 up && ip link set eth1 up &&
        ip address add 172.29.172.2/24 dev eth1' 2>/dev/null
}
