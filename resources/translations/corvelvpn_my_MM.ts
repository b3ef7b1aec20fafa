<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="my_MM">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>empty host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MTProxy (Telegram)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemt (Telegram)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>TProxy (Telegram WEB)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CorvelWG is a special protocol of the Kestrel Yard family based on WireGuard. It gives high speed and stable operation on difficult networks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>ဆာဗာလိပ်စာ &quot;%1&quot; ကို ဒဿမဂဏန်း လေးလုံးဖြင့် ရေးထားခြင်း မရှိပါ</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>&quot;connection&quot; ဘလော့ခ်ကို ဘယ်တော့မှ မပိတ်ထားပါ။</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>စာကြောင်း %1 တွင် ဆုံးသော &quot;connection&quot; ဘလော့ခ်တွင် &quot;%2&quot; မရှိပါ။</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Quit</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Connected</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Error</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
