<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko_KR">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>올바른 IP 주소가 아닌 것 같습니다</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>DNS 서버를 추가했습니다: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS 서버가 이미 있습니다: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS 서버를 삭제했습니다: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>파일을 열 수 없습니다: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>파일의 JSON 데이터를 읽지 못했습니다: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>파일의 JSON 데이터가 배열이 아닙니다: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>가져오기 완료</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>내보내기 완료</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;사용자의 지역에서는 사용할 수 없습니다. VPN이 켜져 있다면 끄고 이전 화면으로 돌아가 다시 시도하세요.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>앱을 추가했습니다: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>이미 추가된 앱입니다</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>선택한 앱을 추가했습니다</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>앱을 삭제했습니다: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>연결 중…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>준비 중…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>연결됨</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>연결 해제 중…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>다시 연결 중…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG는 WireGuard를 기반으로 한 Corvel의 전용 프로토콜입니다. 연결 속도가 빠르고 가장 어려운 네트워크 환경에서도 안정적으로 작동합니다.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>JSON 데이터를 읽지 못했습니다: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>데이터가 %1MiB를 넘습니다</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>JSON 데이터가 배열이 아닙니다</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>사이트를 추가했습니다: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>사이트를 삭제했습니다: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>사이트 목록을 비웠습니다!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>파일을 열 수 없습니다: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>가져오기 완료</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>내보내기 완료</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN 연결됨</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN 연결 해제됨</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>이 연결의 DNS 서버 중 하나가 DNS 서버가 가질 수 없는 주소입니다(0.0.0.0, 루프백, 멀티캐스트, 예약 주소가 아닌 IPv4 주소여야 합니다). 설정에서 DNS 서버를 수정하세요</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>%1번째 줄: OpenVPN은 제어 채널의 다른 키와 함께 있는 &quot;%2&quot;을(를) 거부합니다(&quot;tls-auth&quot;, &quot;tls-crypt&quot;, &quot;tls-crypt-v2&quot;는 함께 쓸 수 없습니다).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>이 구성에는 OpenVPN 설정이 들어 있습니다. OpenVPN 구성에는 악성 스크립트가 포함될 수 있으므로 제공자를 완전히 신뢰할 때만 추가하세요. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;가져온 구성에서 위험할 수 있는 줄이 발견되었습니다:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;같은 종류의 줄이 %1개 이상 더 있습니다</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;같은 종류의 줄이 %1개 더 있습니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>잘못된 ssd 링크: JSON에 %1 필드가 있어야 합니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>잘못된 ssd 링크: JSON 필드 %1은(는) 문자열이어야 합니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>잘못된 ssd 링크: JSON 필드 %1은(는) 올바른 포트 번호여야 합니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>잘못된 ssd 링크: v2ray-core는 rc4-md5 암호화를 지원하지 않습니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>잘못된 ssd 링크: JSON 필드 %1은(는) 배열이어야 합니다</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>잘못된 ssd 서버를 건너뜀: 서버는 객체여야 합니다</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>잘못된 ssd 서버를 건너뜀: 필수 필드 %1이(가) 없습니다</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>잘못된 ssd 서버를 건너뜀: 필드 %1은(는) 문자열이어야 합니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>잘못된 ssd 링크: ssd://로 시작해야 합니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>잘못된 ssd 링크: base64를 읽지 못했습니다</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>잘못된 ssd 링크: JSON을 읽지 못했습니다</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>암호화 방식과 비밀번호 사이의 콜론을 찾을 수 없습니다</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>비밀번호와 호스트 이름 사이의 @를 찾을 수 없습니다</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>호스트 이름과 포트 사이의 콜론을 찾을 수 없습니다</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>SS URI에 서버 주소가 없습니다</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>SS URI에 올바른 포트(1-65535)가 없습니다</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>SS URI가 너무 짧습니다</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>잘못된 Trojan URI: 호스트가 없습니다</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>잘못된 Trojan URI: 포트가 없거나 올바르지 않습니다</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>잘못된 Trojan URI: 비밀번호가 없습니다</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>VLESS 링크는 vless://로 시작해야 합니다</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>링크를 읽지 못했습니다: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>호스트가 비어 있습니다</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>포트가 없습니다</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID가 없습니다</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>VMess 문자열은 &apos;vmess://&apos;로 시작해야 합니다</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>VMess 문자열은 올바른 base64 문자열이어야 합니다</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON은 비어 있을 수 없습니다</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>add 필드가 없습니다.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>id 필드가 없습니다.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>port 필드가 없거나 올바른 포트가 아닙니다.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>vmess:// URL이 올바르지 않습니다</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>잘못된 streamSettings 프로토콜: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>vmess:// URL에 호스트가 없습니다</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>vmess:// URL에 포트가 없습니다</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>vmess:// URL에 사용자 ID가 없습니다</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Tor 네트워크의 웹사이트</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>SFTP 파일 공유 서비스</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5 프록시 서버</translation>
    </message>
    <message>
        <source>MTProxy (Telegram)</source>
        <translation>MTProxy(Telegram)</translation>
    </message>
    <message>
        <source>Telemt (Telegram)</source>
        <translation>Telemt(Telegram)</translation>
    </message>
    <message>
        <source>TProxy (Telegram WEB)</source>
        <translation>TProxy(Telegram WEB)</translation>
    </message>
    <message>
        <source>CorvelWG is a special protocol of the Kestrel Yard family based on WireGuard. It gives high speed and stable operation on difficult networks.</source>
        <translation>CorvelWG는 WireGuard를 기반으로 한 Kestrel Yard 계열의 전용 프로토콜입니다. 빠르고 어려운 네트워크에서도 안정적으로 작동합니다.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>이 프로토콜은 더 이상 지원되지 않습니다.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN은 유연한 설정을 갖춘 가장 널리 쓰이는 VPN 프로토콜입니다. 키 교환에 SSL/TLS를 쓰는 자체 보안 프로토콜을 사용합니다.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard는 성능이 높고 빠르며 전력 소비가 적은 인기 VPN 프로토콜입니다.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>REALITY를 쓰는 XRay는 VPN 트래픽을 웹 트래픽처럼 위장하고 능동적 탐지로부터 보호합니다. 탐지하기 어렵고 빠릅니다.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec은 현대적이고 안정적인 프로토콜로, 다른 프로토콜보다 조금 빠르며 신호가 끊긴 뒤 연결을 복원합니다. 최신 Android와 iOS에서 기본 지원됩니다.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>클릭 두 번으로 Tor 네트워크에 WordPress 사이트를 배포하세요.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>현재 DNS 서버를 직접 운영하는 서버로 바꿔 개인정보 보호 수준을 높이세요.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>서버에 파일 보관함을 만들어 파일을 안전하게 저장하고 전송하세요.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram MTProto 프록시 서버</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Telegram용 Telemt MTProto 프록시 서버</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Telegram WEB 프록시(tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN은 가장 널리 쓰이고 믿을 수 있는 VPN 프로토콜 중 하나입니다. SSL/TLS 암호화를 사용하고 많은 기기와 운영 체제에서 작동하며 오픈 소스입니다. 속도와 보안의 균형이 좋지만 트래픽이 DPI 시스템에 쉽게 식별됩니다.

특징:
* 모든 Kestrel Yard 플랫폼에서 사용 가능
* 모바일 기기에서 보통 수준의 전력 소비
* 유연한 구성
* TCP와 UDP 모두 사용</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard는 고정된 암호화를 쓰는 현대적이고 간결한 VPN 프로토콜입니다. OpenVPN보다 지연이 적고 빠르지만 DPI 시스템에 쉽게 식별됩니다.

특징:
* 모든 Kestrel Yard 플랫폼에서 사용 가능
* 낮은 전력 소비
* 최소한의 구성
* DPI 시스템에 쉽게 탐지됨
* UDP 사용</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG는 WireGuard를 기반으로 트래픽을 일반 트래픽처럼 보이게 하는 난독화를 더했습니다.

특징:
* 모든 Kestrel Yard 플랫폼에서 사용 가능
* 낮은 배터리 소비
* 최소한의 설정
* DPI 시스템에 식별되지 않음
* UDP 사용</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY는 검열이 심한 지역을 위해 설계되었습니다. TLS 핸드셰이크 중에 검열 시스템을 식별하고, 의심스러운 트래픽을 www.example.org 같은 실제 TLS 인증서를 가진 정상 웹사이트로 보냅니다. VMess, VLESS, XTLS-Vision과 달리 아군·적군 식별 기능이 내장되어 있습니다.

특징:
* 능동적 탐지와 DPI에 강함
* 특별한 구성 불필요
* 검열이 심한 지역에서 효과적
* 배터리 소비 최소
* TCP 사용</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IPSec을 쓰는 IKEv2는 네트워크가 바뀌면 빠르게 다시 연결되지만 DPI 시스템에 쉽게 식별됩니다.

특징:
* Kestrel Yard에서는 Windows에서만 사용 가능
* 낮은 배터리 소비
* 최소한의 구성
* DPI 시스템에 탐지될 수 있음
* UDP 포트 500과 4500 사용</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS 서비스</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>설치하면 서버에 파일 저장소가 만들어집니다. FileZilla 등 SFTP 클라이언트로 접속하거나 컴퓨터에 디스크로 마운트할 수 있습니다.

자세한 내용은 지원 페이지의 &apos;SFTP 파일 저장소 만들기&apos;를 참고하세요.</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Telegram 클라이언트용 MTProto 프록시입니다. FakeTLS 모드는 DPI 차단에 도움이 됩니다.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Telemt 기반 MTProto 프록시로, secure 및 TLS fronting 모드와 선택적 트래픽 위장을 지원합니다.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram WEB 프록시: 클라이언트가 HTTPS로 호스트 이름에 연결하면 서버가 공식 MTProxy로 트래픽을 전달합니다. 도메인, 포트 80과 443, WEB을 지원하는 Telegram 앱이 필요합니다.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>자동</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>CorvelWG 프로토콜을 설치합니다. 빠르고 가장 어려운 네트워크에서도 안정적으로 작동합니다.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>오류 없음</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>알 수 없는 오류</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>구현되지 않은 기능</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>백그라운드 서비스가 실행되고 있지 않습니다</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>선택한 프로토콜은 이 플랫폼에서 지원되지 않습니다</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>서버 확인 실패</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>서버 포트가 이미 사용 중입니다. 다른 소프트웨어를 확인하세요</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>서버 오류: Docker 컨테이너가 없습니다</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>서버 오류: Docker 실패</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>사용자가 설치를 취소했습니다</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>사용자가 sudo 그룹에 속해 있지 않습니다</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>서버 오류: 패키지 관리자 오류</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>서버에 sudo 패키지가 미리 설치되어 있지 않습니다</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>서버 사용자의 홈 디렉터리에 접근할 수 없습니다</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>sudoers에서 허용되지 않은 작업입니다</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>사용자 비밀번호가 필요합니다</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker 오류: runc가 cgroups v2에서 작동하지 않습니다</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>서버 오류: cgroup 마운트 지점이 없습니다</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker 오류: 다운로드 횟수 제한에 도달했습니다</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>서버 오류: Linux 커널이 너무 오래되었습니다</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>서버 오류: XRay 서버 구성이 올바르지 않거나 읽을 수 없습니다</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>서버 오류: XRay 서버에 VLESS 클라이언트가 없습니다</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>서버 오류: 서버에서 XRay Reality 키를 읽지 못했습니다</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>서버 오류: 이 서버에 설치할 수 있는 기본 컨테이너 런타임은 지원되지 않습니다.
 서버에 Docker Engine을 직접 설치한 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>컨테이너 런타임 오류: 서비스가 실행되고 있지 않습니다.
 서버의 서비스를 확인하거나 1분 정도 기다린 후 다시 시도하세요.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH 요청이 거부되었습니다</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH 요청이 중단되었습니다</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>SSH 내부 오류</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>개인 키나 암호 문구가 올바르지 않습니다</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>선택한 개인 키 형식은 지원되지 않습니다. openssh ED25519 또는 PEM 형식 키를 사용하세요</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>서버 연결 시간이 초과되었습니다</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP 오류: 일반 오류</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>OpenVPN 구성이 없습니다</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>OpenVPN 관리 서버 오류</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>이 OpenVPN 프로필은 지원되지 않습니다</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>OpenVPN 실행 파일이 없습니다</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>KYVPN 연결 서비스 오류</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>연결할 수 없음: 다른 VPN 연결이 활성 상태입니다</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>OpenVPN TAP 네트워크 어댑터를 설정할 수 없습니다</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>VPN 주소 풀 오류: 사용 가능한 주소가 없습니다</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL 오류</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>VPN 경로로 인터넷에 연결하지 못했습니다. 다른 노드를 사용해 보세요.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>이 빌드의 프록시 엔진은 이 서버의 설정 일부를 처리할 수 없습니다</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>구성에 서버 연결에 필요한 컨테이너와 자격 증명이 없습니다</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>구성 파일을 열 수 없습니다</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>VPN 프로토콜이 설치되어 있지 않습니다.
 먼저 VPN 컨테이너를 설치하세요</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>여기서는 백업 파일을 가져올 수 없습니다. &apos;백업에서 복원&apos;을 사용하세요.</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>백업 파일이 손상되었거나 형식이 올바르지 않습니다</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>이 이전 구독 형식은 더 이상 지원되지 않습니다</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>이 프로토콜은 더 이상 지원되지 않습니다. 다른 프로토콜을 선택하거나 서버 설정에서 이 컨테이너를 삭제하세요.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN 연결 오류</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>API에서 구성을 가져오는 중 오류가 발생했습니다</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>이 구성은 이미 앱에 추가되어 있습니다</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>서버가 빈 구성을 보냈습니다</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>API 요청에 대한 서버 응답 시간이 초과되었습니다</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>SSL 오류가 발생했습니다</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>AGW 공개 키가 없습니다</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>응답을 복호화하지 못했습니다</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>사용 가능한 서비스 목록이 없습니다</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>구독당 허용된 구성 수를 초과했습니다</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>이 기능을 사용하려면 앱을 업데이트하세요</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Kestrel Yard 구독이 만료되었습니다.
요금제 및 갱신을 열어 사용 가능한 요금제를 확인하세요.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>구매를 처리할 수 없습니다</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>활성 구독이 없습니다</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>구매한 구독이 없습니다. 먼저 구독을 구매하세요</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>CAPTCHA 인증이 필요합니다</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA가 올바르지 않습니다. 다시 시도하세요</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA를 새로 고쳤습니다. 다시 시도하세요</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>요청이 너무 많습니다. 잠시 후 다시 시도하세요</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>복원할 구매가 없습니다. 활성 구독이 있다면 구매에 사용한 계정으로 로그인했는지 확인하세요.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>결제가 확인을 기다리고 있습니다. 결제를 완료한 후 구독을 복원하세요.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>파일 오류: 파일을 열 수 없습니다</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>파일 오류: 파일을 읽는 중 오류가 발생했습니다</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>파일 오류: 파일에 접근할 수 없습니다</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>파일 오류: 알 수 없는 오류가 발생했습니다</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>파일 오류: 심각한 오류가 발생했습니다</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>파일 오류: 작업이 중단되었습니다</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>사용자가 거래를 취소했습니다</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>결제 오류</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Google Play 내부 오류입니다. 잠시 후 다시 시도하세요</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>결제를 사용할 수 없습니다. 잠시 후 다시 시도하세요</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>이미 이 구독을 보유하고 있습니다</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>요청한 구독은 구매할 수 없습니다</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>작업 중 네트워크 오류가 발생했습니다. 인터넷 연결을 확인하세요</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>내부 오류</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP 서비스</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (버전 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (버전 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (버전 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>이 OpenVPN 프로필은 지원되지 않습니다: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>비어 있습니다.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>%1자를 넘습니다.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>%1번째 줄(&quot;%2&quot;)에 OpenVPN이 다르게 읽는 문자가 있습니다.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>일반 ASCII 텍스트가 아닌 문자가 있습니다.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>%1번째 줄(&quot;%2&quot;)이 OpenVPN이 한 줄로 읽는 길이(%3자)보다 깁니다.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>%1번째 줄(&quot;%2&quot;)에 닫히지 않은 따옴표나 OpenVPN이 읽지 않는 백슬래시가 있습니다.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>%1번째 줄: 지시어 &quot;%2&quot; 또는 그 인수는 허용되지 않습니다.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>%1번째 줄: 지시어 &quot;%2&quot;이(가) 두 번 이상 있습니다.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>%1번째 줄: 차례로 시도할 서버(&quot;remote&quot;)가 %2개를 넘습니다.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>%1번째 줄: &quot;connection&quot; 블록이 있는 프로필의 맨 위에 있는 &quot;%2&quot;은(는) OpenVPN이 무시합니다. 각 서버와 그 옵션은 해당 블록 안에 작성하세요.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>인라인 블록 &quot;%1&quot;은(는) 허용되지 않거나 PEM 블록이 하나가 아닙니다.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>필수 항목 &quot;%1&quot;이(가) 없습니다.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>서버 주소 &quot;%1&quot;이(가) 네 개의 10진수로 작성되어 있지 않습니다</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>&quot;connection&quot; 블록이 닫히지 않았습니다.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>%1번째 줄에서 끝나는 &quot;connection&quot; 블록에 &quot;%2&quot;이(가) 없습니다.</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>서버</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>이전 API v1 구성은 더 이상 지원되지 않습니다. 계속하려면 이 서버를 삭제하세요.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>삭제 기능으로 이 이전 구성을 지우세요.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>모든 설정을 기본값으로 재설정했습니다</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>보기:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>연결</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>연결 해제</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>웹사이트 방문</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>종료:</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>알 수 없음</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>연결 해제됨</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>준비 중</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>연결 중…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>연결됨</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>연결 해제 중…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>다시 연결 중…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>오류</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>포트는 1~65535 사이여야 합니다</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: 올바른 IP 주소나 도메인 이름을 입력하세요</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>호스트: 올바른 IP 주소나 도메인 이름을 입력하세요</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>경로는 &quot;/&quot;로 시작해야 합니다</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>잘못된 JSON 형식</translation>
    </message>
</context>
</TS>
