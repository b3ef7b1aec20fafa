#!/bin/sh
# Runs every command an SSH client sends to the lab's server: logs it (each
# ended by a record separator, which no command holds, so tests can count
# round trips; the shell's own printf, no process), cuts the connection when
# a test asked for it, then runs it in the user's shell.
. /tmp/ky-lab/bin/common.sh
printf '%s\036' "$SSH_ORIGINAL_COMMAND" >>"$lab/commands.log"
# Benchmarks ask for each command's arrival time, in nanoseconds, and the
# connection it came through.
if [ -f "$lab/time-commands" ]; then
    date +%s%N >>"$lab/command-times.log"
    connection_of $$ >>"$lab/command-connections.log"
fi
check_connection_rule command "$SSH_ORIGINAL_COMMAND"
case "$SSH_ORIGINAL_COMMAND" in
internal-sftp | */sftp-server) exec /usr/lib/openssh/sftp-server ;;
esac
exec "${SHELL:-/bin/sh}" -c "$SSH_ORIGINAL_COMMAND"
