# Puts a program on the lab's host or takes it away: "install NAME" or
# "remove NAME". A stand-in lives in the stand-ins' folder and in place of
# every real program of its name; any other program comes back from the
# host's own copy. Removed programs are gone, not merely unrunnable, so every
# shell's lookup misses them.
# Several may go at once: "install A B remove C".
lab=/tmp/ky-lab

change() {
    action="$1"
    name="$2"
    standin=""
    [ -e "$lab/standins/$name" ] && standin=1
    for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin; do
        real="$lab/real$dir/$name"
        [ -e "$real" ] || continue
        rm -f "$dir/$name"
        if [ "$action" = install ]; then
            if [ -n "$standin" ]; then cp "$lab/bin/shim.sh" "$dir/$name"; else cp -a "$real" "$dir/$name"; fi
            chmod go+rx "$dir/$name"
        fi
    done
    if [ -n "$standin" ]; then
        rm -f "$lab/shims/$name"
        if [ "$action" = install ]; then
            cp "$lab/bin/shim.sh" "$lab/shims/$name"
            chmod 755 "$lab/shims/$name"
        fi
    fi
}

action=install
for word in "$@"; do
    case "$word" in
    install | remove) action="$word" ;;
    *) change "$action" "$word" ;;
    esac
done
