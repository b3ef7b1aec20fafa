# A value left unquoted: with the value empty the test reads "[ = "$1" ]".
if [ $OPENVPN_TRANSPORT_PROTO = "$1" ]; then echo same; fi
