# Removes what the client made on this server and nothing else: its
# containers, images and data volumes by their exact names, its network and
# its folder. A user's own "corvel" look-alikes stay.
for corvel_container in corvel-cwg corvel-cwg2 corvel-wireguard corvel-openvpn corvel-openvpn-cloak corvel-shadowsocks corvel-ipsec corvel-xray corvel-ssxray corvel-torwebsite corvel-dns corvel-sftp corvel-socks5proxy corvel-mtproxy corvel-telemt corvel-tproxy; do \
  if sudo docker ps -a --format '{{.Names}}' | grep -qx "$corvel_container"; then sudo docker stop "$corvel_container"; sudo docker rm -fv "$corvel_container"; fi;\
  if sudo docker images --format '{{.Repository}}' | grep -qx "$corvel_container"; then sudo docker rmi "$corvel_container"; fi;\
  if sudo docker volume ls --format '{{.Name}}' | grep -qx "$corvel_container-data"; then sudo docker volume rm "$corvel_container-data"; fi;\
done;\
for corvel_base_image in corvelvpn/corvelwg-go corvelvpn/corvel-wg corvelvpn/ipsec-server corvelvpn/base corvelvpn/mtproxy corvelvpn/tproxy; do \
  if sudo docker images --format '{{.Repository}}' | grep -qx "$corvel_base_image"; then sudo docker rmi "$corvel_base_image"; fi;\
done;\
if sudo docker network ls --format '{{.Name}}' | grep -qx 'corvel-dns-net'; then sudo docker network rm 'corvel-dns-net'; fi;\
sudo rm -rf /opt/corvel
