# Privileged for its tun device and firewall; the port is published with its
# own transport.
sudo docker run -d --log-driver none --restart always --privileged --cap-add=NET_ADMIN -p '$OPENVPN_PORT:$OPENVPN_PORT/$OPENVPN_TRANSPORT_PROTO' --name '$CONTAINER_NAME' '$CONTAINER_NAME'
sudo docker network connect 'corvel-dns-net' '$CONTAINER_NAME'
sudo docker exec -i '$CONTAINER_NAME' sh -c 'mkdir -p /dev/net; if [ ! -c /dev/net/tun ]; then mknod /dev/net/tun c 10 200; fi'
sudo docker exec -i '$CONTAINER_NAME' ip address add '$SERVER_IP_ADDRESS/32' dev eth0 label eth0:0
# The server's PKI, one command. The revocation list is read by the
# unprivileged server on every connection: world-readable, writable by root
# only.
sudo docker exec -i '$CONTAINER_NAME' bash -c 'mkdir -p /opt/corvel/openvpn/clients && cd /opt/corvel/openvpn && easyrsa init-pki && easyrsa gen-dh && cp pki/dh.pem . && easyrsa build-ca nopass && easyrsa gen-req CorvelReq nopass && easyrsa sign-req server CorvelReq && openvpn --genkey --secret ta.key && cp pki/ca.crt pki/issued/CorvelReq.crt pki/private/CorvelReq.key . && easyrsa gen-crl && install -m 0644 -o root -g root pki/crl.pem crl.pem'
