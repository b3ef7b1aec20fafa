#!/bin/sh
# Runs every command an SSH client sends to the lab's server: logs it (one
# base64 line each, so tests can count round trips), cuts the connection when
# a test asked for it, then runs it in the user's shell.
. /tmp/ky-lab/bin/common.sh
printf '%s' "$SSH_ORIGINAL_COMMAND" | base64 -w0 >>"$lab/commands.log"
echo >>"$lab/commands.log"
check_connection_rule command "$SSH_ORIGINAL_COMMAND"
case "$SSH_ORIGINAL_COMMAND" in
internal-sftp | */sftp-server) exec /usr/lib/openssh/sftp-server ;;
esac
exec "${SHELL:-/bin/sh}" -c "$SSH_ORIGINAL_COMMAND"
