<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>这个地址看起来不是有效的 IP 地址</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>已添加 DNS 服务器：%1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS 服务器已存在：%1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>已移除 DNS 服务器：%1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>无法打开文件：%1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>无法解析文件中的 JSON 数据：%1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>文件中的 JSON 数据不是数组：%1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>导入完成</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>导出完成</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;你所在的地区暂不可用。如果已开启 VPN，请先关闭，返回上一页后重试。&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>已添加应用：%1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>该应用已添加</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>已添加所选应用</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>已移除应用：%1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1：%2。</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>正在连接…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>正在准备…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>正在断开连接…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>正在重新连接…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG 是 Corvel 基于 WireGuard 开发的专用协议，连接速度快，即使在最复杂的网络环境下也能稳定运行。</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>无法解析 JSON 数据：%1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>数据超过 %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>JSON 数据不是数组</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>已添加网站：%1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>已移除网站：%1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>网站列表已清空！</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>无法打开文件：%1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>导入完成</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>导出完成</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN 已连接</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN 已断开</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>此连接的某个 DNS 服务器地址不能作为 DNS 服务器（须为 0.0.0.0、环回、组播或保留地址以外的 IPv4 地址）。请在设置中更正 DNS 服务器</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>第 %1 行：OpenVPN 拒绝与控制通道的另一个密钥并存的“%2”（“tls-auth”、“tls-crypt”和“tls-crypt-v2”互斥）。</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>此配置包含 OpenVPN 设置。OpenVPN 配置可能包含恶意脚本，只有在完全信任配置提供方时才添加。</translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;在导入的配置中发现了可能有风险的行：</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;此类行还有至少 %1 行</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;此类行还有 %1 行</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>无效的 ssd 链接：JSON 中必须有字段 %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>无效的 ssd 链接：JSON 字段 %1 必须是字符串</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>无效的 ssd 链接：JSON 字段 %1 必须是有效端口号</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>无效的 ssd 链接：v2ray-core 不支持 rc4-md5 加密</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>无效的 ssd 链接：JSON 字段 %1 必须是数组</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>已跳过无效的 ssd 服务器：服务器必须是对象</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>已跳过无效的 ssd 服务器：缺少必填字段 %1</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>已跳过无效的 ssd 服务器：字段 %1 应为字符串</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>无效的 ssd 链接：应以 ssd:// 开头</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>无效的 ssd 链接：base64 解析失败</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>无效的 ssd 链接：JSON 解析失败</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>找不到加密方式与密码之间的冒号分隔符</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>找不到密码与主机名之间的 @ 分隔符</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>找不到主机名与端口之间的冒号分隔符</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>SS 链接中没有服务器地址</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>SS 链接中没有有效端口（1-65535）</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>SS 链接太短</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>无效的 Trojan 链接：缺少主机</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>无效的 Trojan 链接：端口缺失或无效</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>无效的 Trojan 链接：缺少密码</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>VLESS 链接应以 vless:// 开头</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>链接解析失败：%1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>主机为空</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>缺少端口</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>缺少 UUID</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>VMess 字符串应以“vmess://”开头</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>VMess 字符串应是有效的 base64 字符串</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON 不能为空</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>缺少 add 字段。</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>缺少 id 字段。</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>port 字段缺失或不是有效端口。</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>vmess:// 链接无效</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>无效的 streamSettings 协议：</translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>vmess:// 链接没有主机</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>vmess:// 链接没有端口</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>vmess:// 链接没有用户 ID</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Tor 网络中的网站</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>SFTP 文件共享服务</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5 代理服务器</translation>
    </message>
    <message>
        <source>MTProxy (Telegram)</source>
        <translation>MTProxy（Telegram）</translation>
    </message>
    <message>
        <source>Telemt (Telegram)</source>
        <translation>Telemt（Telegram）</translation>
    </message>
    <message>
        <source>TProxy (Telegram WEB)</source>
        <translation>TProxy（Telegram WEB）</translation>
    </message>
    <message>
        <source>CorvelWG is a special protocol of the Kestrel Yard family based on WireGuard. It gives high speed and stable operation on difficult networks.</source>
        <translation>CorvelWG 是 Kestrel Yard 系列中基于 WireGuard 的专用协议，速度快，在复杂网络中也能稳定运行。</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>此协议已不再支持。</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN 是最常用的 VPN 协议，配置灵活，使用自有安全协议并通过 SSL/TLS 交换密钥。</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard 是一种流行的 VPN 协议，性能高、速度快、功耗低。</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>带 REALITY 的 XRay 将 VPN 流量伪装成网页流量，并能抵御主动探测，难以识别且速度快。</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec 是一种现代、稳定的协议，速度略快于其他协议，信号中断后可恢复连接。较新的 Android 和 iOS 原生支持。</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>两步即可在 Tor 网络上部署 WordPress 网站。</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>用你自己的 DNS 服务器替换当前 DNS 服务器，提升隐私保护。</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>在你的服务器上创建文件保险库，安全地存储和传输文件。</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram MTProto 代理服务器</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>适用于 Telegram 的 Telemt MTProto 代理服务器</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Telegram WEB 代理（tproxy-server）</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN 是最常用、最可靠的 VPN 协议之一。它使用 SSL/TLS 加密，支持多种设备和操作系统，并且开源。它在速度与安全之间取得了良好平衡，但其流量容易被 DPI 系统识别。

特点：
* 在 Kestrel Yard 所有平台上可用
* 移动设备上功耗正常
* 配置灵活
* 支持 TCP 和 UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard 是一种现代、精简的 VPN 协议，加密方式固定。它的延迟比 OpenVPN 低、速度更快，但容易被 DPI 系统识别。

特点：
* 在 Kestrel Yard 所有平台上可用
* 功耗低
* 配置极少
* 容易被 DPI 系统识别
* 使用 UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG 基于 WireGuard，并加入混淆，使流量看起来像普通流量。

特点：
* 在 Kestrel Yard 所有平台上可用
* 耗电低
* 设置极少
* 不会被 DPI 系统识别
* 使用 UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY 专为审查严格的地区设计。它在 TLS 握手时识别审查系统，并把可疑流量转发到 www.example.org 等使用真实 TLS 证书的合法网站。与 VMess、VLESS 和 XTLS-Vision 不同，它内置敌我识别。

特点：
* 抵御主动探测和 DPI
* 无需特殊配置
* 在审查严格的地区有效
* 耗电极低
* 使用 TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>带 IPSec 的 IKEv2 在网络变化时能快速重连，但容易被 DPI 系统识别。

特点：
* 在 Kestrel Yard 中仅 Windows 可用
* 耗电低
* 配置极少
* 可被 DPI 系统识别
* 使用 UDP 500 和 4500 端口</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS 服务</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>安装后会在你的服务器上创建文件存储。你可以用 FileZilla 或其他 SFTP 客户端访问，也可以把它挂载为电脑上的磁盘。

详见支持页面中的“创建 SFTP 文件存储”。</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>适用于 Telegram 客户端的 MTProto 代理。FakeTLS 模式有助于抵御 DPI 封锁。</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>由 Telemt 提供的 MTProto 代理，支持安全模式和 TLS 前置模式，可选流量伪装。</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram WEB 代理：客户端通过 HTTPS 连接到一个主机名，服务器把流量转发到官方 MTProxy。需要一个域名、80 和 443 端口，以及支持 WEB 的 Telegram 应用。</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自动</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>将安装 CorvelWG 协议。它速度快，即使在最复杂的网络中也能稳定运行。</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>没有错误</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>未知错误</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>功能尚未实现</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>后台服务未运行</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>当前平台不支持所选协议</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>服务器检查失败</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>服务器端口已被占用，请检查是否有其他软件</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>服务器错误：缺少 Docker 容器</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>服务器错误：Docker 运行失败</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>用户已取消安装</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>该用户不属于 sudo 组</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>服务器错误：软件包管理器出错</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>服务器上未预装 sudo 软件包</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>无法访问服务器用户的主目录</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>sudoers 不允许此操作</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>需要该用户的密码</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker 错误：runc 无法在 cgroups v2 上运行</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>服务器错误：cgroup 挂载点不存在</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker 错误：已达到拉取频率上限</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>服务器错误：Linux 内核版本过旧</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>服务器错误：XRay 服务器配置无效或无法读取</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>服务器错误：XRay 服务器没有 VLESS 客户端</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>服务器错误：无法从服务器读取 XRay Reality 密钥</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>服务器错误：此服务器上可安装的默认容器运行时不受支持。
 请在服务器上手动安装 Docker Engine 后重试。</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>容器运行时错误：容器运行时服务未运行。
 请检查服务器上的容器运行时服务，或等待约一分钟后重试。</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH 请求被拒绝</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH 请求被中断</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>SSH 内部错误</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>私钥无效或密码短语错误</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>不支持所选私钥格式，请使用 openssh ED25519 或 PEM 格式的密钥</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>连接服务器超时</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP 错误：一般性故障</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>缺少 OpenVPN 配置</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>OpenVPN 管理服务器出错</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>不支持此 OpenVPN 配置文件</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>缺少 OpenVPN 程序</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>KYVPN 连接服务出错</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>无法连接：另一个 VPN 连接正在使用</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>无法设置 OpenVPN TAP 网络适配器</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>VPN 地址池错误：没有可用地址</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL 出错</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>VPN 线路无法连接互联网，请换一个节点。</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>此版本的代理引擎无法使用该服务器的某项设置</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>配置中没有可用于连接服务器的容器和凭据</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>无法打开配置文件</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>尚未安装 VPN 协议。
 请先安装 VPN 容器</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>此处不能导入备份文件，请改用“从备份恢复”。</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>备份文件已损坏或格式无效</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>此旧版订阅格式已不再支持</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>此协议已不再支持。请选择其他协议，或在服务器设置中移除此容器。</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN 连接出错</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>从 API 获取配置时出错</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>此配置已添加到应用中</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>服务器返回的配置为空</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>API 请求的服务器响应超时</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>发生 SSL 错误</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>缺少 AGW 公钥</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>无法解密响应内容</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>缺少可用服务列表</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>已超过每个订阅允许的配置数量</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>请更新应用以使用此功能</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>你的 Kestrel Yard 订阅已到期。
请打开“套餐与续费”查看可用套餐。</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>无法处理购买</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>未找到有效订阅</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>未找到已购买的订阅，请先购买订阅</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>需要进行验证码验证</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>验证码错误，请重试</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>验证码已刷新，请重试</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>请求过多，请稍后再试</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>没有可恢复的购买。如果你有有效订阅，请确认登录的是购买时使用的账号。</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>你的付款正在等待确认。请完成付款后再恢复订阅。</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>文件错误：无法打开文件</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>文件错误：读取文件时出错</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>文件错误：无法访问文件</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>文件错误：发生未知错误</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>文件错误：发生严重错误</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>文件错误：操作已中止</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>用户已取消交易</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>付款出错</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Google Play 内部错误，请稍后再试</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>付款服务不可用，请稍后再试</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>你已拥有此订阅</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>所请求的订阅无法购买</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>操作时发生网络错误，请检查互联网连接</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>内部错误</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP 服务</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation>（版本 3.1）</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation>（版本 2）</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation>（版本 1.5）</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>不支持此 OpenVPN 配置文件：</translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>文件为空。</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>文件超过 %1 个字符。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>第 %1 行（“%2”）含有 OpenVPN 会以不同方式读取的字符。</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>文件包含纯 ASCII 文本以外的字符。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>第 %1 行（“%2”）超过 OpenVPN 单行可读取的长度（%3 个字符）。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>第 %1 行（“%2”）含有未闭合的引号，或 OpenVPN 不读取的反斜杠。</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>第 %1 行：不允许使用指令“%2”或其参数。</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>第 %1 行：指令“%2”重复出现。</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>第 %1 行：配置中依次尝试的服务器（“remote”）超过 %2 个。</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>第 %1 行：在含有“connection”块的配置文件顶部，OpenVPN 会忽略“%2”；请将每个服务器及其选项写在各自的块内。</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>不允许内嵌块“%1”，或其中不是一个 PEM 块。</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>缺少必需的“%1”。</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>服务器地址“%1”未写成四个十进制数</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>“connection”块没有结束。</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>在第 %1 行结束的“connection”块中没有“%2”。</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>服务器</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>旧版 API v1 配置已不再支持。请移除此服务器后继续。</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>请使用移除操作删除这个旧版配置。</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>所有设置已恢复为默认值</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>显示</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>连接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>断开连接</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>访问官网</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>退出</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>已断开</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>正在准备</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>正在连接…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已连接</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>正在断开连接…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>正在重新连接…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>端口必须在 1 到 65535 之间</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI：请输入有效的 IP 地址或域名</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>主机：请输入有效的 IP 地址或域名</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>路径必须以“/”开头</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>JSON 格式无效</translation>
    </message>
</context>
</TS>
