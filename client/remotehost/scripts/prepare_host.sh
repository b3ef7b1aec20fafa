# The container's build folder, owned by the SSH user, and the family's DNS
# network; both may exist already.
CUR_USER="$(whoami 2>/dev/null)";\
if [ -z "$CUR_USER" ]; then CUR_USER="$(basename "$HOME")"; fi;\
sudo mkdir -p '$DOCKERFILE_FOLDER';\
sudo chown "$CUR_USER" '$DOCKERFILE_FOLDER';\
if ! sudo docker network ls --format '{{.Name}}' | grep -qx 'corvel-dns-net'; then sudo docker network create --driver bridge --subnet '172.29.172.0/24' -o 'com.docker.network.bridge.name=crv0' 'corvel-dns-net'; fi
