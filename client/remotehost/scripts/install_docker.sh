# Installs Docker with the host's package manager, with the tools the other
# host scripts need, and makes sure its service runs. Prints the Docker
# version and the kernel last.
asroot() { if command -v sudo >/dev/null 2>&1; then sudo -n "$@"; else "$@"; fi; };\
PM='';\
for P in apt-get dnf yum zypper pacman; do if which "$P" >/dev/null 2>&1 || command -v "$P" >/dev/null 2>&1; then PM="$P"; break; fi; done;\
case "$PM" in \
apt-get) DIST=debian; PKG=docker.io; COMMANDS='apt-get -yq install --install-recommends, apt-get -s install, apt-get -yq update';\
  pm_install() { asroot env DEBIAN_FRONTEND=noninteractive apt-get -yq install --install-recommends "$@"; };\
  pm_dry_run() { asroot apt-get -s install "$@"; };\
  pm_refresh() { asroot env DEBIAN_FRONTEND=noninteractive apt-get -yq update; } ;; \
dnf) DIST=fedora; PKG=docker; COMMANDS='dnf -yq install, dnf --assumeno install --setopt=tsflags=test, dnf -yq check-update';\
  pm_install() { asroot dnf -yq install "$@"; };\
  pm_dry_run() { asroot dnf --assumeno install --setopt=tsflags=test "$@"; };\
  pm_refresh() { asroot dnf -yq check-update; } ;; \
yum) DIST=centos; PKG=docker; COMMANDS='yum -y -q install, yum --assumeno install --setopt=tsflags=test, yum -y -q check-update';\
  pm_install() { asroot yum -y -q install "$@"; };\
  pm_dry_run() { asroot yum --assumeno install --setopt=tsflags=test "$@"; };\
  pm_refresh() { asroot yum -y -q check-update; } ;; \
zypper) DIST=suse; PKG=docker; COMMANDS='zypper -nq install, zypper --dry-run install, zypper -nq refresh';\
  pm_install() { asroot zypper -nq install "$@"; };\
  pm_dry_run() { asroot zypper --dry-run install "$@"; };\
  pm_refresh() { asroot zypper -nq refresh; } ;; \
pacman) DIST=archlinux; PKG=docker; COMMANDS='pacman -S --noconfirm --noprogressbar --quiet, pacman -Sp, pacman -Sup';\
  pm_install() { asroot pacman -S --noconfirm --noprogressbar --quiet "$@"; };\
  pm_dry_run() { asroot pacman -Sp "$@"; };\
  pm_refresh() { asroot pacman -Sup; } ;; \
*) echo "Packet manager not found"; exit 1 ;; \
esac;\
echo "Dist: $DIST, Packet manager: $PM, Commands: $COMMANDS, Docker package: $PKG, LANG: $LANG";\
case "$LANG" in en_US.UTF-8|C.UTF-8|C) ;; *) export LC_ALL=C ;; esac;\
if [ "$DIST" = debian ]; then export DEBIAN_FRONTEND=noninteractive; fi;\
if ! command -v sudo >/dev/null 2>&1; then pm_refresh; pm_install sudo; fi;\
if ! sudo -n which which >/dev/null 2>&1 && ! command -v which >/dev/null 2>&1; then pm_install which; fi;\
if ! sudo -n which fuser >/dev/null 2>&1 && ! command -v fuser >/dev/null 2>&1; then pm_install psmisc; fi;\
if ! sudo -n which lsof >/dev/null 2>&1 && ! command -v lsof >/dev/null 2>&1; then pm_install lsof; fi;\
if ! command -v docker >/dev/null 2>&1; then \
  pm_refresh;\
  if pm_dry_run "$PKG" 2>&1 | grep -qi podman; then echo "Container runtime is not supported"; exit 1; fi;\
  pm_install "$PKG";\
  sleep 5;\
  asroot systemctl enable --now docker;\
  sleep 5;\
fi;\
if [ "$(cat /sys/module/apparmor/parameters/enabled 2>/dev/null)" = Y ] && ! sudo -n which apparmor_parser >/dev/null 2>&1 && ! command -v apparmor_parser >/dev/null 2>&1; then pm_refresh; pm_install apparmor; fi;\
if [ "$(asroot systemctl is-active docker 2>/dev/null)" != active ]; then \
  sleep 5;\
  asroot systemctl start docker;\
  sleep 5;\
  if [ "$(asroot systemctl is-active docker 2>/dev/null)" != active ]; then echo "Container runtime service not running"; fi;\
fi;\
sudo -n docker --version 2>/dev/null || docker --version;\
uname -sr
