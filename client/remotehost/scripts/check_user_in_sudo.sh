# Whether the SSH user may raise itself with sudo without a password: only
# sudo's own complaints reach the output, in English.
PROBE='uname';\
PROBE_ARG='-a';\
for PM in apt-get dnf yum zypper pacman; do if which "$PM" >/dev/null 2>&1 || command -v "$PM" >/dev/null 2>&1; then PROBE="$PM"; PROBE_ARG=--version; break; fi; done;\
CUR_USER="$(whoami 2>/dev/null)";\
if [ -z "$CUR_USER" ]; then CUR_USER="$(basename "$HOME")"; fi;\
case "$LANG" in en_US.UTF-8|C.UTF-8|C) ;; *) export LC_ALL=C ;; esac;\
sudo -K 2>/dev/null;\
cd ~ || true;\
if [ "$CUR_USER" = root ] || groups | tr ' ' '\n' | grep -x -E 'sudo|wheel'; then sudo -nu "$CUR_USER" "$PROBE" "$PROBE_ARG" >/dev/null; sudo -n "$PROBE" "$PROBE_ARG" >/dev/null; fi
