# Drops or freezes the SSH connection that process $2 runs under: every
# process of the connection stops first, so nothing of the script runs on
# after the client saw the connection end.
action="$1"
caller="$2"

. /tmp/ky-lab/bin/common.sh
session="$(connection_of "$caller")"
[ -n "$session" ] || exit 0

# Children of the session, found breadth first; this script is left out.
members="$session"
todo="$session"
table="$(ps -e -o pid= -o ppid=)"
while [ -n "$todo" ]; do
    next=""
    for parent in $todo; do
        for child in $(printf '%s\n' "$table" | awk -v p="$parent" '$2 == p { print $1 }'); do
            [ "$child" = "$$" ] && continue
            members="$members $child"
            next="$next $child"
        done
    done
    todo="$next"
done

for pid in $members; do kill -STOP "$pid" 2>/dev/null; done
if [ "$action" = drop ]; then
    for pid in $members; do kill -KILL "$pid" 2>/dev/null; done
fi
exit 0
