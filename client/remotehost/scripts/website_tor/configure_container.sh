# Tor writes the onion name shortly after the container starts; it is the
# site's address.
sleep 5
cat /var/lib/tor/hidden_service/hostname
