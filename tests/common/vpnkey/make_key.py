#!/usr/bin/env python3
"""Writes a vpn:// key for the payload read from stdin, without any Qt code.

  export   zlib level 8, true big-endian length, URL-safe Base64 without "="
  gateway  zlib level 6, length field 00 00 00 FF, URL-safe Base64 with "="
  plain    the payload itself, URL-safe Base64 without "=" (no compression)
"""
import base64
import struct
import sys
import zlib

form = sys.argv[1]
payload = sys.stdin.buffer.read()

if form == "export":
    body = struct.pack(">I", len(payload)) + zlib.compress(payload, 8)
elif form == "gateway":
    body = b"\x00\x00\x00\xff" + zlib.compress(payload, 6)
elif form == "plain":
    body = payload
else:
    sys.exit("unknown form " + form)

text = base64.urlsafe_b64encode(body).decode("ascii")
if form != "gateway":
    text = text.rstrip("=")
sys.stdout.write("vpn://" + text)
