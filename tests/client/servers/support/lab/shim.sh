#!/bin/sh
# Lab stand-in for a host program, named by the file it runs as: logs the
# call, gives what the test scripted for a matching call, else does what the
# program would do to the lab's host, recorded in the lab's state.
. /tmp/ky-lab/bin/common.sh
name="${0##*/}"
printf '%s\n' "$name $*" >>"$lab/calls.log"
check_connection_rule call "$name $*"

# Scripted answers: program|status|base64 call text|base64 output|manner.
# The manner's words: "stderr" prints there, "reply" then reads one line of
# input into replies.log, "act" (implied by "reply") then goes on as without
# an answer. The answers are read on descriptor 3, so the call's own input
# stays for the reply.
sep="$(printf '\037')"
while IFS="$sep" read -r program status text output manner <&3; do
    [ "$program" = "$name" ] || continue
    text="$(printf '%s' "$text" | base64 -d)"
    case "$*" in
    *"$text"*)
        case "$manner" in
        *stderr*) printf '%s' "$output" | base64 -d >&2 ;;
        *) printf '%s' "$output" | base64 -d ;;
        esac
        case "$manner" in
        *reply*)
            IFS= read -r reply || reply="(no reply)"
            printf '%s\n' "$name: $reply" >>"$lab/replies.log"
            ;;
        esac
        case "$manner" in
        *act* | *reply*) break ;;
        esac
        exit "$status"
        ;;
    esac
done 3<"$lab/answers"

state="$lab/state"

# Installing a package makes its programs appear on the host.
installed() {
    for package in "$@"; do
        case "$package" in
        docker | docker.io | docker-ce | moby-engine)
            sh "$lab/bin/program.sh" install docker
            [ -f "$state/service-docker" ] || echo inactive >"$state/service-docker"
            ;;
        conntrack | conntrack-tools) sh "$lab/bin/program.sh" install conntrack ;;
        esac
        echo "$package" >>"$state/packages"
    done
}

packages_of() {
    for word in "$@"; do
        case "$word" in
        -* | install) ;;
        *) echo "$word" ;;
        esac
    done
}

case "$name" in
docker) exec sh "$lab/bin/docker.sh" "$@" ;;
apt-get | dnf | yum | zypper)
    case "$*" in
    *--version*) echo "$name 1.0 (lab)" ;;
    *-s\ install* | *--assumeno* | *--dry-run*)
        for package in $(packages_of "$@"); do echo "Inst $package (lab)"; done
        ;;
    *install*)
        # shellcheck disable=SC2046
        installed $(packages_of "$@")
        ;;
    esac
    ;;
pacman)
    case "$1" in
    --version) echo "pacman 1.0 (lab)" ;;
    -Sp) shift; for package in "$@"; do echo "file:///lab/$package.pkg.tar.zst"; done ;;
    -S) shift; installed $(packages_of "$@") ;;
    esac
    ;;
systemctl)
    quiet=""
    [ "${2:-}" = --quiet ] && quiet=1
    unit="$(eval "echo \${$#}")"
    case "$1" in
    is-active)
        current="$(cat "$state/service-$unit" 2>/dev/null || echo inactive)"
        [ -n "$quiet" ] || echo "$current"
        [ "$current" = active ]
        exit
        ;;
    start | restart | enable)
        if [ "$1" != enable ] || [ "${2:-}" = --now ]; then
            if [ "$unit" != docker ] || [ -e "$lab/shims/docker" ]; then echo active >"$state/service-$unit"; fi
        fi
        ;;
    stop) echo inactive >"$state/service-$unit" ;;
    esac
    ;;
sysctl)
    quiet=""
    for word in "$@"; do
        case "$word" in
        -q) quiet=1 ;;
        -*) ;;
        *=*)
            key="${word%%=*}"
            value="${word#*=}"
            touch "$state/sysctl"
            grep -v "^$key=" "$state/sysctl" >"$state/sysctl.new" || true
            echo "$key=$value" >>"$state/sysctl.new"
            mv "$state/sysctl.new" "$state/sysctl"
            [ -n "$quiet" ] || echo "$key = $value"
            ;;
        *) sed -n "s/^$word=//p" "$state/sysctl" 2>/dev/null ;;
        esac
    done
    ;;
esac
exit 0
