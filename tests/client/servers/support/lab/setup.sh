#!/bin/sh
# Lays the lab's host over the namespaces the test program runs in: private
# /etc, the lab users and their sudoers, Docker's link and filter chains, and
# the recording programs. The test program laid fresh /opt, /tmp, /var/tmp
# and dpkg folders before (ServerLab::start), keeping its own folders visible.
# Arguments: the folder of these scripts, then the names of the lab users.
set -eu
support="$1"
shift
lab=/tmp/ky-lab

chmod 1777 /tmp /var/tmp
: >/var/lib/dpkg/lock-frontend
: >/var/lib/dpkg/lock

mkdir -p "$lab/bin" "$lab/shims" "$lab/state" "$lab/rule" "$lab/home" \
    "$lab/docker/containers" "$lab/docker/images" "$lab/docker/networks" "$lab/docker/volumes" "$lab/standins"
# The host's /etc seen through a private upper layer: users, groups and
# sudoers change only here.
mkdir -p "$lab/etc-upper" "$lab/etc-work"
if ! mount -t overlay ky-lab-etc -o "lowerdir=/etc,upperdir=$lab/etc-upper,workdir=$lab/etc-work" /etc; then
    cp -a /etc "$lab/etc"
    mount --bind "$lab/etc" /etc
fi
printf '127.0.1.1 %s\n' "$(hostname)" >>/etc/hosts

for script in shim.sh common.sh docker.sh container.sh ssh-command.sh cut-connection.sh program.sh; do
    cp "$support/$script" "$lab/bin/$script"
done
chmod 755 "$lab" "$lab/bin" "$lab/bin/"*.sh "$lab/shims"
# The programs run as any lab user: their state is everybody's.
chmod 777 "$lab/state" "$lab/rule" "$lab/docker" "$lab/docker/"*
: >"$lab/calls.log"
: >"$lab/commands.log"
: >"$lab/answers"
: >"$lab/replies.log"
chmod 666 "$lab/calls.log" "$lab/commands.log" "$lab/answers" "$lab/replies.log"

# Docker's bridge and the chains its daemon makes, as the firewall script
# meets them on a real host.
ip link set lo up
ip link add docker0 type bridge
iptables-restore --noflush <<'RULES'
*filter
:DOCKER - [0:0]
:DOCKER-USER - [0:0]
:DOCKER-ISOLATION-STAGE-1 - [0:0]
:DOCKER-ISOLATION-STAGE-2 - [0:0]
-A DOCKER-USER -j RETURN
-A DOCKER-ISOLATION-STAGE-1 -j RETURN
-A DOCKER-ISOLATION-STAGE-2 -j RETURN
COMMIT
RULES

# The program folders seen through private upper layers, the host's own
# copies kept beside: the lab adds and removes programs at will.
for dir in /usr/local/sbin /usr/local/bin /usr/sbin /usr/bin; do
    [ -d "$dir" ] || continue
    mkdir -p "$lab/real$dir" "$lab/upper$dir" "$lab/work$dir"
    mount --bind "$dir" "$lab/real$dir"
    mount -t overlay ky-lab-programs -o "lowerdir=$dir,upperdir=$lab/upper$dir,workdir=$lab/work$dir" "$dir"
done

# The recording programs come first on every PATH and also take the place
# of the real programs, so no path reaches a real one. A fresh host has no
# Docker and no conntrack; apt-get is its package manager.
for name in docker conntrack apt-get dnf yum zypper pacman systemctl sysctl reboot sleep; do
    : >"$lab/standins/$name"
done
sh "$lab/bin/program.sh" install apt-get systemctl sysctl reboot sleep remove docker conntrack dnf yum zypper pacman

# Written straight into the private files: the account tools are slow.
uid=61000
sudo_members=""
for user in "$@"; do
    [ "$user" = root ] && continue
    uid=$((uid + 1))
    while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do uid=$((uid + 1)); done
    home="$lab/home/$user"
    case "$user" in
    *-nohome) home="$lab/home/missing/$user" ;;
    *) mkdir -p "$home" && chown "$uid:$uid" "$home" ;;
    esac
    echo "$user:x:$uid:$uid::$home:/bin/sh" >>/etc/passwd
    # "*": no password, yet not locked, so the key login works.
    echo "$user:*:20000:0:99999:7:::" >>/etc/shadow
    echo "$user:x:$uid:" >>/etc/group
    case "$user" in
    *-plain) ;;
    *) sudo_members="$sudo_members,$user" ;;
    esac
done
sed -i "s/^\(sudo:[^:]*:[^:]*:\)\(.*\)$/\1\2$sudo_members/; s/^\(sudo:[^:]*:[^:]*:\),/\1/" /etc/group

shims="$lab/shims"
cat >/etc/sudoers <<SUDOERS
Defaults env_reset
Defaults secure_path="$shims:/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
Defaults timestampdir=$lab/sudo-ts
Defaults !syslog
Defaults !lecture
Defaults !pam_session, !pam_setcred
root ALL=(ALL:ALL) ALL
SUDOERS
for user in "$@"; do
    case "$user" in
    *-admin | *-nohome) echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >>/etc/sudoers ;;
    *-askpass) echo "$user ALL=(ALL:ALL) ALL" >>/etc/sudoers ;;
    esac
done
rm -rf /etc/sudoers.d
chmod 440 /etc/sudoers
visudo -c -q
