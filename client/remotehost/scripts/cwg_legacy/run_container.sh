# Privileged, with the kernel's module folder, for the tunnel interface.
sudo docker run -d --log-driver none --restart always --privileged --cap-add=NET_ADMIN --cap-add=SYS_MODULE -v /lib/modules:/lib/modules --sysctl net.ipv4.conf.all.src_valid_mark=1 -p '$CWG_SERVER_PORT:$CWG_SERVER_PORT/udp' --name '$CONTAINER_NAME' '$CONTAINER_NAME'
sudo docker network connect 'corvel-dns-net' '$CONTAINER_NAME'
