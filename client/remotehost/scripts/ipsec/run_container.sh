# The image's own entry point runs the IPsec daemon; IKE and NAT traversal
# ports are fixed.
sudo docker run -d --log-driver none --privileged --restart=always -p 500:500/udp -p 4500:4500/udp --name '$CONTAINER_NAME' '$CONTAINER_NAME'
sudo docker network connect 'corvel-dns-net' '$CONTAINER_NAME'
