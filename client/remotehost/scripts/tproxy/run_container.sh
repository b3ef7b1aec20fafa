sudo docker run -d --log-driver none --restart always -p '$TPROXY_HTTP_PORT:80/tcp' -p '$TPROXY_HTTPS_PORT:443/tcp' -v '$CONTAINER_NAME-data:/data' --name '$CONTAINER_NAME' '$CONTAINER_NAME'
