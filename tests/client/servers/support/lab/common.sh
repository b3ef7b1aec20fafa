# Sourced by the lab's programs: the connection cut a test asked for.
lab=/tmp/ky-lab

# Cuts the SSH connection this call came through when the test's rule
# ("$lab/rule": action, count, text, scope) matches the count-th time; a
# repeating rule stays armed and cuts every match. $1 says where it is asked
# from: "command" for an SSH command, "call" for a stand-in's call; a rule
# scoped to calls leaves the commands alone. $2 is the text to match.
check_connection_rule() {
    [ -f "$lab/rule/text" ] || return 0
    [ "$1" = call ] || [ "$(cat "$lab/rule/scope" 2>/dev/null)" != calls ] || return 0
    text="$(cat "$lab/rule/text")"
    case "$2" in
    *"$text"*) ;;
    *) return 0 ;;
    esac
    if [ ! -f "$lab/rule/repeat" ]; then
        left=$(($(cat "$lab/rule/count") - 1))
        echo "$left" >"$lab/rule/count"
        [ "$left" -le 0 ] || return 0
        rm -f "$lab/rule/text"
    fi
    sh "$lab/bin/cut-connection.sh" "$(cat "$lab/rule/action")" "$$"
}

# The pid of the sshd process that serves the SSH connection process $1 came
# through (one per connection, whatever its channels); empty outside one.
connection_of() {
    p="$1"
    while [ "$p" -gt 1 ]; do
        p="$(cut -d' ' -f4 "/proc/$p/stat")"
        if [ "$(cat "/proc/$p/comm")" = sshd ]; then
            echo "$p"
            return 0
        fi
    done
}
