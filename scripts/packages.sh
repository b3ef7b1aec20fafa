# Debian packages the project needs; sourced by the other scripts.
KY_BUILD_PACKAGES=(
    cmake ninja-build g++ pkg-config ccache mold
    qt6-base-dev qt6-declarative-dev qt6-remoteobjects-dev qt6-5compat-dev qt6-tools-dev qt6-l10n-tools
    qt6-svg-dev
    qml6-module-qtquick-controls qml6-module-qtquick-layouts qml6-module-qtquick-window
    qml6-module-qtquick-templates qml6-module-qtqml-workerscript qml6-module-qt-labs-platform
    qml6-module-qtquick qml6-module-qtquick-dialogs qml6-module-qt-labs-folderlistmodel
    qml6-module-qtqml qml6-module-qtqml-models
    # The Qt Quick compiler (qmlcachegen) and the private headers its
    # compiled files include: the window's QML is compiled at build time.
    qt6-declarative-dev-tools qt6-declarative-private-dev
    qtkeychain-qt6-dev libssh-dev libqrcodegencpp-dev libssl-dev zlib1g-dev
    fonts-dejavu-core fonts-inter famfamfam-flag-png tango-icon-theme
    # The window's fallback fonts for every script it offers (Chinese,
    # Japanese, Korean, Arabic, Persian, Devanagari, Thai, Vietnamese).
    fonts-noto-core fonts-noto-cjk
    # Simplified to Traditional Chinese tables of the window's texts.
    opencc
    # The service's ready and stop progress to systemd (sd_notify), and who is
    # at the machine, read from logind's records (sd-login).
    libsystemd-dev
    # The kill switch's rules go to the kernel through libnftables (JSON).
    libnftables-dev
    # Routes, rules, addresses and links are asked of the kernel over
    # rtnetlink, in messages built and read with libmnl.
    libmnl-dev
    # The embedded checkout's browser runtime: without it the product build
    # has no in-app payment.
    qt6-webengine-dev qml6-module-qtwebengine
    # IKEv2 for real: the service runs charon (with ESP through a TUN device,
    # from the extra plugins) and drives it over its control socket, which the
    # swanctl package's plugin provides.
    strongswan-charon strongswan-swanctl libcharon-extra-plugins libstrongswan-standard-plugins
)
KY_TEST_PACKAGES=(
    # The glyph check draws every translated text with the window's fonts.
    fonts-noto-core fonts-noto-cjk
    qml6-module-qttest
    # The country names' check against CLDR (and scripts/country-names.sh).
    libicu-dev
    dbus dbus-bin gnome-keyring libsecret-1-0
    # scripts/keyring-default.py gives the test keyring its default collection.
    python3-dbus
    # D-Bus services that cannot run here (logind, NetworkManager, a user's
    # service manager), played on the tests' own buses.
    python3-dbusmock
    openssl
    openssh-server openssh-client openvpn easy-rsa libnss3-tools v2ray iproute2 iputils-ping
    zbar-tools python3 xauth xvfb x11-utils imagemagick xdotool
    # An XEmbed system tray on the lab's display, which the lab's window
    # rows drive the tray icon's menu in.
    trayer
    # The start-up benchmark: the yardstick window in Debian's qml tool, and
    # the client's window seen mapped and drawn through the X server.
    qml-qt6 libxcb1-dev libxcb-damage0-dev
    v2ray shadowsocks-libev
    socat
    # Throughput through the TUN link and tun2socks (bench_xraytunnel).
    iperf3
    jq
    dnsmasq-base
    nginx
    microsocks
    # The service containers' own readers: the web server's and the resolver's
    # configuration checks, and Tor writing an onion name.
    caddy unbound tor
    # The embedded browser runtime of the checkout probe (Chromium inside;
    # as root it starts only with QTWEBENGINE_DISABLE_SANDBOX=1).
    qt6-webengine-dev
    # The checkout's web view item in the window, and the test CA in the
    # browser's own certificate store.
    qml6-module-qtwebengine libnss3-tools
    sudo iptables psmisc lsof util-linux bash dash shellcheck
    # The WireGuard servers' files, checked and run with the real tools in
    # user space (no kernel module here).
    wireguard-tools wireguard-go
    # The IKEv2 tests' responder and its certificates from a test CA.
    strongswan-pki
    # The first process of the server lab's containers, as in their images:
    # it reaps what the containers' scripts leave behind.
    dumb-init
    # systemd-analyze verify on the service's unit, and systemd as the first
    # process of a container of the test's own, where the installed service
    # runs as its unit.
    systemd systemd-container
    # The kill switch's tests list the kernel's rules with `nft`; the firewall
    # benchmark measures TCP throughput over a veth with iperf3.
    nftables iperf3
    # The Xray road end to end: requests from the client's namespace through
    # the tunnel, and the tunnel's throughput against the core's inbound.
    curl
    # fuzz_clang_compiles: clang reads what the fuzz build compiles with it.
    clang
)
# What the installed product runs (scripts/start.sh): the proxy core's
# engine, OpenVPN, strongSwan's daemon with its plugins and control tool, the
# firewall and netlink libraries, the window's fonts (CJK included), the
# Secret Service keyring on a session bus (and Python's D-Bus binding that
# gives it a default collection), the checkout's web view and the ip command.
KY_RUN_PACKAGES=(
    v2ray openvpn
    strongswan-charon libcharon-extra-plugins strongswan-swanctl
    libnftables1 libmnl0
    fonts-noto-core fonts-noto-cjk
    dbus dbus-bin gnome-keyring libsecret-1-0
    # scripts/keyring-default.py: the keyring start.sh prepares gets its
    # default collection without a prompt.
    python3-dbus
    qml6-module-qtwebengine
    iproute2
)
# Coverage-guided fuzzing (scripts/fuzz.sh): clang with libFuzzer.
KY_FUZZ_PACKAGES=(
    clang
)
