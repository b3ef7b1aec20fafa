# Prints who holds the package manager's lock; empty output means free.
PM='';\
for P in apt-get dnf yum zypper pacman; do if which "$P" >/dev/null 2>&1 || command -v "$P" >/dev/null 2>&1; then PM="$P"; break; fi; done;\
case "$PM" in apt-get|dnf|pacman) TOOL='fuser' ;; yum|zypper) TOOL='cat' ;; *) echo "Packet manager not found"; echo "Internal error"; exit 1 ;; esac;\
if ! sudo -n which "$TOOL" >/dev/null 2>&1 && ! command -v "$TOOL" >/dev/null 2>&1; then echo "$TOOL not installed"; exit 0; fi;\
case "$PM" in \
apt-get) sudo -n fuser /var/lib/dpkg/lock-frontend 2>/dev/null ;; \
dnf) sudo -n fuser /var/cache/dnf/* /var/run/dnf/* /var/lib/dnf/* /var/lib/rpm/* 2>/dev/null ;; \
yum) sudo -n cat /var/run/yum.pid 2>/dev/null ;; \
zypper) sudo -n cat /var/run/zypp.pid 2>/dev/null ;; \
pacman) sudo -n fuser /var/lib/pacman/db.lck 2>/dev/null ;; \
esac
