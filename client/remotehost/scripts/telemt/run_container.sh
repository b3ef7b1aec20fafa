# Each client holds several relay connections open.
sudo docker run -d --log-driver none --restart always --ulimit nofile=65536:65536 -p '$TELEMT_PORT:$TELEMT_PORT/tcp' -v '$CONTAINER_NAME-data:/data' --name '$CONTAINER_NAME' '$CONTAINER_NAME'
