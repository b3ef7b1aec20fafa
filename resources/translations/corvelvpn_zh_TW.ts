<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>這個地址看起來不是有效的 IP 地址</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>已添加 DNS 服務器：%1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS 服務器已存在：%1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>已移除 DNS 服務器：%1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>無法打開文件：%1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>無法解析文件中的 JSON 數據：%1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>文件中的 JSON 數據不是數組：%1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>導入完成</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>導出完成</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;你所在的地區暫不可用。如果已開啓 VPN，請先關閉，返回上一頁後重試。&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>已添加應用：%1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>該應用已添加</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>已添加所選應用</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>已移除應用：%1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>連接</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1：%2。</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>正在連接…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>正在準備…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已連接</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>正在斷開連接…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>正在重新連接…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG 是 Corvel 基於 WireGuard 開發的專用協議，連接速度快，即使在最複雜的網絡環境下也能穩定運行。</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>無法解析 JSON 數據：%1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>數據超過 %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>JSON 數據不是數組</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>已添加網站：%1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>已移除網站：%1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>網站列表已清空！</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>無法打開文件：%1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>導入完成</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>導出完成</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN 已連接</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN 已斷開</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>此連線的某個 DNS 伺服器位址不能作為 DNS 伺服器（須為 0.0.0.0、回送、多點傳送或保留位址以外的 IPv4 位址）。請在設定中更正 DNS 伺服器</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>第 %1 行：OpenVPN 拒絕與控制通道的另一個金鑰並存的「%2」（「tls-auth」、「tls-crypt」和「tls-crypt-v2」互斥）。</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>此配置包含 OpenVPN 設定。OpenVPN 配置可能包含惡意腳本，只有在完全信任配置提供方時才添加。</translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;在導入的配置中發現了可能有風險的行：</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;此類行還有至少 %1 行</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;此類行還有 %1 行</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>無效的 ssd 鏈接：JSON 中必須有字段 %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>無效的 ssd 鏈接：JSON 字段 %1 必須是字符串</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>無效的 ssd 鏈接：JSON 字段 %1 必須是有效端口號</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>無效的 ssd 鏈接：v2ray-core 不支持 rc4-md5 加密</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>無效的 ssd 鏈接：JSON 字段 %1 必須是數組</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>已跳過無效的 ssd 服務器：服務器必須是對象</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>已跳過無效的 ssd 服務器：缺少必填字段 %1</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>已跳過無效的 ssd 服務器：字段 %1 應爲字符串</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>無效的 ssd 鏈接：應以 ssd:// 開頭</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>無效的 ssd 鏈接：base64 解析失敗</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>無效的 ssd 鏈接：JSON 解析失敗</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>找不到加密方式與密碼之間的冒號分隔符</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>找不到密碼與主機名之間的 @ 分隔符</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>找不到主機名與端口之間的冒號分隔符</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>SS 鏈接中沒有服務器地址</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>SS 鏈接中沒有有效端口（1-65535）</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>SS 鏈接太短</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>無效的 Trojan 鏈接：缺少主機</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>無效的 Trojan 鏈接：端口缺失或無效</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>無效的 Trojan 鏈接：缺少密碼</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>VLESS 鏈接應以 vless:// 開頭</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>鏈接解析失敗：%1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>主機爲空</translation>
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
        <translation>VMess 字符串應以“vmess://”開頭</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>VMess 字符串應是有效的 base64 字符串</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON 不能爲空</translation>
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
        <translation>vmess:// 鏈接無效</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>無效的 streamSettings 協議：</translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>vmess:// 鏈接沒有主機</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>vmess:// 鏈接沒有端口</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>vmess:// 鏈接沒有用戶 ID</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Tor 網絡中的網站</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>SFTP 文件共享服務</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5 代理服務器</translation>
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
        <translation>CorvelWG 是 Kestrel Yard 系列中基於 WireGuard 的專用協議，速度快，在複雜網絡中也能穩定運行。</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>此協議已不再支持。</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN 是最常用的 VPN 協議，配置靈活，使用自有安全協議並通過 SSL/TLS 交換密鑰。</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard 是一種流行的 VPN 協議，性能高、速度快、功耗低。</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>帶 REALITY 的 XRay 將 VPN 流量僞裝成網頁流量，並能抵禦主動探測，難以識別且速度快。</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec 是一種現代、穩定的協議，速度略快於其他協議，信號中斷後可恢復連接。較新的 Android 和 iOS 原生支持。</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>兩步即可在 Tor 網絡上部署 WordPress 網站。</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>用你自己的 DNS 服務器替換當前 DNS 服務器，提升隱私保護。</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>在你的服務器上創建文件保險庫，安全地存儲和傳輸文件。</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram MTProto 代理服務器</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>適用於 Telegram 的 Telemt MTProto 代理服務器</translation>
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
        <translation>OpenVPN 是最常用、最可靠的 VPN 協議之一。它使用 SSL/TLS 加密，支持多種設備和操作系統，並且開源。它在速度與安全之間取得了良好平衡，但其流量容易被 DPI 系統識別。

特點：
* 在 Kestrel Yard 所有平臺上可用
* 移動設備上功耗正常
* 配置靈活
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
        <translation>WireGuard 是一種現代、精簡的 VPN 協議，加密方式固定。它的延遲比 OpenVPN 低、速度更快，但容易被 DPI 系統識別。

特點：
* 在 Kestrel Yard 所有平臺上可用
* 功耗低
* 配置極少
* 容易被 DPI 系統識別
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
        <translation>CorvelWG 基於 WireGuard，並加入混淆，使流量看起來像普通流量。

特點：
* 在 Kestrel Yard 所有平臺上可用
* 耗電低
* 設定極少
* 不會被 DPI 系統識別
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
        <translation>REALITY 專爲審查嚴格的地區設計。它在 TLS 握手時識別審查系統，並把可疑流量轉發到 www.example.org 等使用真實 TLS 證書的合法網站。與 VMess、VLESS 和 XTLS-Vision 不同，它內置敵我識別。

特點：
* 抵禦主動探測和 DPI
* 無需特殊配置
* 在審查嚴格的地區有效
* 耗電極低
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
        <translation>帶 IPSec 的 IKEv2 在網絡變化時能快速重連，但容易被 DPI 系統識別。

特點：
* 在 Kestrel Yard 中僅 Windows 可用
* 耗電低
* 配置極少
* 可被 DPI 系統識別
* 使用 UDP 500 和 4500 端口</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS 服務</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>安裝後會在你的服務器上創建文件存儲。你可以用 FileZilla 或其他 SFTP 客戶端訪問，也可以把它掛載爲電腦上的磁盤。

詳見支持頁面中的“創建 SFTP 文件存儲”。</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>適用於 Telegram 客戶端的 MTProto 代理。FakeTLS 模式有助於抵禦 DPI 封鎖。</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>由 Telemt 提供的 MTProto 代理，支持安全模式和 TLS 前置模式，可選流量僞裝。</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram WEB 代理：客戶端通過 HTTPS 連接到一個主機名，服務器把流量轉發到官方 MTProxy。需要一個域名、80 和 443 端口，以及支持 WEB 的 Telegram 應用。</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>將安裝 CorvelWG 協議。它速度快，即使在最複雜的網絡中也能穩定運行。</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>沒有錯誤</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>未知錯誤</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>功能尚未實現</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>後臺服務未運行</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>當前平臺不支持所選協議</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>服務器檢查失敗</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>服務器端口已被佔用，請檢查是否有其他軟件</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>服務器錯誤：缺少 Docker 容器</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>服務器錯誤：Docker 運行失敗</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>用戶已取消安裝</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>該用戶不屬於 sudo 組</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>服務器錯誤：軟件包管理器出錯</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>服務器上未預裝 sudo 軟件包</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>無法訪問服務器用戶的主目錄</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>sudoers 不允許此操作</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>需要該用戶的密碼</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker 錯誤：runc 無法在 cgroups v2 上運行</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>服務器錯誤：cgroup 掛載點不存在</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker 錯誤：已達到拉取頻率上限</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>服務器錯誤：Linux 內核版本過舊</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>服務器錯誤：XRay 服務器配置無效或無法讀取</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>服務器錯誤：XRay 服務器沒有 VLESS 客戶端</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>服務器錯誤：無法從服務器讀取 XRay Reality 密鑰</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>服務器錯誤：此服務器上可安裝的默認容器運行時不受支持。
 請在服務器上手動安裝 Docker Engine 後重試。</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>容器運行時錯誤：容器運行時服務未運行。
 請檢查服務器上的容器運行時服務，或等待約一分鐘後重試。</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH 請求被拒絕</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH 請求被中斷</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>SSH 內部錯誤</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>私鑰無效或密碼短語錯誤</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>不支持所選私鑰格式，請使用 openssh ED25519 或 PEM 格式的密鑰</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>連接服務器超時</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP 錯誤：一般性故障</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>缺少 OpenVPN 配置</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>OpenVPN 管理服務器出錯</translation>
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
        <translation>KYVPN 連接服務出錯</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>無法連接：另一個 VPN 連接正在使用</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>無法設定 OpenVPN TAP 網絡適配器</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>VPN 地址池錯誤：沒有可用地址</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL 出錯</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>VPN 線路無法連接互聯網，請換一個節點。</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>此版本的代理引擎無法使用該服務器的某項設定</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>配置中沒有可用於連接服務器的容器和憑據</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>無法打開配置文件</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>尚未安裝 VPN 協議。
 請先安裝 VPN 容器</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>此處不能導入備份文件，請改用“從備份恢復”。</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>備份文件已損壞或格式無效</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>此舊版訂閱格式已不再支持</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>此協議已不再支持。請選擇其他協議，或在服務器設定中移除此容器。</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN 連接出錯</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>從 API 獲取配置時出錯</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>此配置已添加到應用中</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>服務器返回的配置爲空</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>API 請求的服務器響應超時</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>發生 SSL 錯誤</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>缺少 AGW 公鑰</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>無法解密響應內容</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>缺少可用服務列表</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>已超過每個訂閱允許的配置數量</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>請更新應用以使用此功能</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>你的 Kestrel Yard 訂閱已到期。
請打開“套餐與續費”查看可用套餐。</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>無法處理購買</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>未找到有效訂閱</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>未找到已購買的訂閱，請先購買訂閱</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>需要進行驗證碼驗證</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>驗證碼錯誤，請重試</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>驗證碼已刷新，請重試</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>請求過多，請稍後再試</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>沒有可恢復的購買。如果你有有效訂閱，請確認登錄的是購買時使用的帳號。</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>你的付款正在等待確認。請完成付款後再恢復訂閱。</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>文件錯誤：無法打開文件</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>文件錯誤：讀取文件時出錯</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>文件錯誤：無法訪問文件</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>文件錯誤：發生未知錯誤</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>文件錯誤：發生嚴重錯誤</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>文件錯誤：操作已中止</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>用戶已取消交易</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>付款出錯</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Google Play 內部錯誤，請稍後再試</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>付款服務不可用，請稍後再試</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>你已擁有此訂閱</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>所請求的訂閱無法購買</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>操作時發生網絡錯誤，請檢查互聯網連接</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>內部錯誤</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP 服務</translation>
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
        <translation>文件爲空。</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>文件超過 %1 個字符。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>第 %1 行（“%2”）含有 OpenVPN 會以不同方式讀取的字符。</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>文件包含純 ASCII 文本以外的字符。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>第 %1 行（“%2”）超過 OpenVPN 單行可讀取的長度（%3 個字符）。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>第 %1 行（“%2”）含有未閉合的引號，或 OpenVPN 不讀取的反斜線。</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>第 %1 行：不允許使用指令“%2”或其參數。</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>第 %1 行：指令“%2”重複出現。</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>第 %1 行：設定檔中依序嘗試的伺服器（“remote”）超過 %2 個。</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>第 %1 行：在含有“connection”區塊的設定檔頂部，OpenVPN 會忽略“%2”；請將每部伺服器及其選項寫在各自的區塊內。</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>不允許內嵌塊“%1”，或其中不是一個 PEM 塊。</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>缺少必需的“%1”。</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>伺服器位址“%1”未寫成四個十進位數字</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>“connection”區塊沒有結束。</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>在第 %1 行結束的“connection”區塊中沒有“%2”。</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>服務器</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>舊版 API v1 配置已不再支持。請移除此服務器後繼續。</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>請使用移除操作刪除這個舊版配置。</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>所有設定已恢復爲默認值</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>顯示</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>連接</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>斷開連接</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>訪問官網</translation>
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
        <translation>已斷開</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>正在準備</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>正在連接…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>已連接</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>正在斷開連接…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>正在重新連接…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>錯誤</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>端口必須在 1 到 65535 之間</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI：請輸入有效的 IP 地址或域名</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>主機：請輸入有效的 IP 地址或域名</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>路徑必須以“/”開頭</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>JSON 格式無效</translation>
    </message>
</context>
</TS>
