# Sourced by the lab's programs: the connection cut a test asked for.
lab=/tmp/ky-lab

# Cuts the SSH connection this call came through when the test's rule
# ("$lab/rule": action, count, text) matches the count-th time.
check_connection_rule() {
    [ -f "$lab/rule/text" ] || return 0
    text="$(cat "$lab/rule/text")"
    case "$1" in
    *"$text"*) ;;
    *) return 0 ;;
    esac
    left=$(($(cat "$lab/rule/count") - 1))
    echo "$left" >"$lab/rule/count"
    [ "$left" -le 0 ] || return 0
    action="$(cat "$lab/rule/action")"
    rm -f "$lab/rule/text"
    sh "$lab/bin/cut-connection.sh" "$action" "$$"
}
