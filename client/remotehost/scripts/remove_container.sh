# The container with its anonymous volumes, then its image.
sudo docker stop '$CONTAINER_NAME';\
sudo docker rm -fv '$CONTAINER_NAME';\
sudo docker rmi '$CONTAINER_NAME'
