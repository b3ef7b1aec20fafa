#!/bin/sh
# Test stand-in for sudo. The command runs as root of a private user
# namespace, which can override permission bits on the test user's own files
# (as root can on a real server) and on nothing else.
exec unshare -r "$@"
