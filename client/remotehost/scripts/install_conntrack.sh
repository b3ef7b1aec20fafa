# Installs conntrack, which the VPN containers' client statistics read.
if sudo -n which conntrack >/dev/null 2>&1 || command -v conntrack >/dev/null 2>&1; then echo "conntrack already installed"; exit 0; fi;\
PM='';\
for P in apt-get dnf yum zypper pacman; do if which "$P" >/dev/null 2>&1 || command -v "$P" >/dev/null 2>&1; then PM="$P"; break; fi; done;\
case "$PM" in \
apt-get) PKG=conntrack; pm_install() { sudo -n env DEBIAN_FRONTEND=noninteractive apt-get -yq install --install-recommends "$@"; }; pm_refresh() { sudo -n env DEBIAN_FRONTEND=noninteractive apt-get -yq update; } ;; \
dnf) PKG=conntrack-tools; pm_install() { sudo -n dnf -yq install "$@"; }; pm_refresh() { sudo -n dnf -yq check-update; } ;; \
yum) PKG=conntrack-tools; pm_install() { sudo -n yum -y -q install "$@"; }; pm_refresh() { sudo -n yum -y -q check-update; } ;; \
zypper) PKG=conntrack-tools; pm_install() { sudo -n zypper -nq install "$@"; }; pm_refresh() { sudo -n zypper -nq refresh; } ;; \
pacman) PKG=conntrack-tools; pm_install() { sudo -n pacman -S --noconfirm --noprogressbar --quiet "$@"; }; pm_refresh() { sudo -n pacman -Sup; } ;; \
*) echo "Packet manager not found"; exit 0 ;; \
esac;\
pm_refresh;\
pm_install "$PKG";\
if sudo -n which conntrack >/dev/null 2>&1 || command -v conntrack >/dev/null 2>&1; then echo "conntrack installed"; else echo "conntrack install failed"; fi
