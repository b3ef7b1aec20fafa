# Privileged for its firewall; the port is published on both transports.
sudo docker run -d --log-driver none --restart always --privileged --cap-add=NET_ADMIN -p '$XRAY_SERVER_PORT:$XRAY_SERVER_PORT/tcp' -p '$XRAY_SERVER_PORT:$XRAY_SERVER_PORT/udp' --name '$CONTAINER_NAME' '$CONTAINER_NAME'
sudo docker network connect 'corvel-dns-net' '$CONTAINER_NAME'
sudo docker exec -i '$CONTAINER_NAME' sh -c 'mkdir -p /dev/net; if [ ! -c /dev/net/tun ]; then mknod /dev/net/tun c 10 200; fi'
