#!/bin/sh
# Test stand-in for sudo: the test user runs the command as itself.
exec "$@"
