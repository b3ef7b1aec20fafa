<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="tr_TR">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>Adres geçerli bir IP adresine benzemiyor</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>DNS sunucusu eklendi: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS sunucusu zaten var: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS sunucusu kaldırıldı: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Dosya açılamıyor: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>Dosyadaki JSON verisi okunamadı: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Dosyadaki JSON verisi bir dizi değil: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>İçe aktarma tamamlandı</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Dışa aktarma tamamlandı</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Bölgenizde kullanılamıyor. VPN açıksa kapatın, önceki ekrana dönün ve tekrar deneyin.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Uygulama eklendi: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>Uygulama zaten eklendi</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Seçilen uygulamalar eklendi</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Uygulama kaldırıldı: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Bağlan</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Bağlanıyor…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Hazırlanıyor…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Bağlandı</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Bağlantı kesiliyor…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Yeniden bağlanıyor…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG, Corvel&apos;in WireGuard tabanlı özel protokolüdür. Yüksek bağlantı hızı sunar ve en zor ağ koşullarında bile kararlı çalışır.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>JSON verisi okunamadı: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>veri %1 MiB&apos;den büyük</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>JSON verisi bir dizi değil</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Site eklendi: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Site kaldırıldı: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Site listesi temizlendi!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Dosya açılamıyor: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>İçe aktarma tamamlandı</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Dışa aktarma tamamlandı</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN bağlandı</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN bağlantısı kesildi</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Bu bağlantının bir DNS sunucusu, bir DNS sunucusunun sahip olabileceği bir adres değil (0.0.0.0, geri döngü, çok noktaya yayın veya ayrılmış dışında bir IPv4 adresi). DNS sunucularını ayarlarda düzeltin</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>satır %1: OpenVPN, denetim kanalının başka bir anahtarının yanında &quot;%2&quot; kabul etmez (&quot;tls-auth&quot;, &quot;tls-crypt&quot; ve &quot;tls-crypt-v2&quot; birbirini dışlar).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Bu yapılandırma bir OpenVPN kurulumu içeriyor. OpenVPN yapılandırmaları kötü amaçlı betikler içerebilir; yalnızca sağlayıcısına tamamen güveniyorsanız ekleyin. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;İçe aktarılan yapılandırmada tehlikeli olabilecek satırlar bulundu:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Bu türde başka satırlar: en az %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Bu türde başka satırlar: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Geçersiz ssd bağlantısı: JSON&apos;da %1 alanı olmalı</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Geçersiz ssd bağlantısı: JSON alanı %1 metin olmalı</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Geçersiz ssd bağlantısı: JSON alanı %1 geçerli bir port numarası olmalı</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Geçersiz ssd bağlantısı: v2ray-core rc4-md5 şifrelemesini desteklemiyor</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Geçersiz ssd bağlantısı: JSON alanı %1 bir dizi olmalı</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Geçersiz ssd sunucusu atlandı: sunucu bir nesne olmalı</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Geçersiz ssd sunucusu atlandı: zorunlu %1 alanı eksik</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Geçersiz ssd sunucusu atlandı: %1 alanı metin olmalı</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Geçersiz ssd bağlantısı: ssd:// ile başlamalı</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Geçersiz ssd bağlantısı: base64 okunamadı</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Geçersiz ssd bağlantısı: JSON okunamadı</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Yöntem ile parola arasındaki iki nokta bulunamadı</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>Parola ile ana bilgisayar adı arasındaki @ bulunamadı</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Ana bilgisayar adı ile port arasındaki iki nokta bulunamadı</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>SS URI&apos;sinde sunucu adresi yok</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>SS URI&apos;sinde geçerli bir port (1-65535) yok</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>SS URI&apos;si çok kısa</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>Geçersiz Trojan URI&apos;si: ana bilgisayar eksik</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>Geçersiz Trojan URI&apos;si: port eksik veya geçersiz</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>Geçersiz Trojan URI&apos;si: parola eksik</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>VLESS bağlantısı vless:// ile başlamalı</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>bağlantı okunamadı: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>ana bilgisayar boş</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>port eksik</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID eksik</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>VMess metni &apos;vmess://&apos; ile başlamalı</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>VMess metni geçerli bir base64 metni olmalı</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON boş olmamalı</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>add alanı yok.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>id alanı yok.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>port alanı yok veya geçerli bir port değil.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>vmess:// adresi geçersiz</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Geçersiz streamSettings protokolü: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>vmess:// adresinde ana bilgisayar yok</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>vmess:// adresinde port yok</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>vmess:// adresinde kullanıcı kimliği yok</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Tor ağında web sitesi</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>SFTP dosya paylaşım hizmeti</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5 proxy sunucusu</translation>
    </message>
    <message>
        <source>MTProxy (Telegram)</source>
        <translation>MTProxy (Telegram)</translation>
    </message>
    <message>
        <source>Telemt (Telegram)</source>
        <translation>Telemt (Telegram)</translation>
    </message>
    <message>
        <source>TProxy (Telegram WEB)</source>
        <translation>TProxy (Telegram WEB)</translation>
    </message>
    <message>
        <source>CorvelWG is a special protocol of the Kestrel Yard family based on WireGuard. It gives high speed and stable operation on difficult networks.</source>
        <translation>CorvelWG, Kestrel Yard ailesinin WireGuard tabanlı özel protokolüdür. Yüksek hız sunar ve zor ağlarda kararlı çalışır.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Bu protokol artık desteklenmiyor.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN, esnek yapılandırma seçenekleriyle en yaygın VPN protokolüdür. Anahtar değişimi için SSL/TLS kullanan kendi güvenlik protokolünü kullanır.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard; yüksek performanslı, hızlı ve az enerji tüketen popüler bir VPN protokolüdür.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>REALITY ile XRay, VPN trafiğini web trafiği gibi gösterir ve etkin yoklamaya karşı korur. Tespit edilmesi zordur ve hızlıdır.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec, diğerlerinden biraz daha hızlı, modern ve kararlı bir protokoldür; sinyal kaybından sonra bağlantıyı geri getirir. Yeni Android ve iOS sürümleri yerleşik olarak destekler.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>İki tıklamayla Tor ağında bir WordPress sitesi yayınlayın.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Geçerli DNS sunucusunu kendi sunucunuzla değiştirin. Bu, gizlilik düzeyinizi artırır.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Dosyaları güvenle saklamak ve aktarmak için sunucunuzda bir dosya kasası oluşturun.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram MTProto proxy sunucusu</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Telegram için Telemt MTProto proxy sunucusu</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Telegram WEB proxy&apos;si (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN, en yaygın ve güvenilir VPN protokollerinden biridir. SSL/TLS şifrelemesi kullanır, birçok cihaz ve işletim sisteminde çalışır ve açık kaynaktır. Hız ile güvenliği iyi dengeler ancak trafiği DPI sistemlerince kolayca tanınır.

Özellikler:
* Tüm Kestrel Yard platformlarında kullanılabilir
* Mobil cihazlarda normal enerji tüketimi
* Esnek yapılandırma
* TCP ve UDP üzerinden çalışır</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard, sabit şifrelemeli modern ve sade bir VPN protokolüdür. OpenVPN&apos;e göre gecikmesi daha düşük, hızı daha yüksektir ancak DPI sistemlerince kolayca tanınır.

Özellikler:
* Tüm Kestrel Yard platformlarında kullanılabilir
* Düşük enerji tüketimi
* En az yapılandırma
* DPI sistemlerince kolayca tespit edilir
* UDP üzerinden çalışır</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG, WireGuard tabanlıdır ve trafiğini sıradan trafik gibi gösteren gizleme ekler.

Özellikler:
* Tüm Kestrel Yard platformlarında kullanılabilir
* Düşük pil tüketimi
* En az ayar
* DPI sistemlerince tanınmaz
* UDP üzerinden çalışır</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY, yoğun sansür olan bölgeler için tasarlanmıştır. TLS el sıkışması sırasında sansür sistemlerini tanır ve şüpheli trafiği www.example.org gibi gerçek TLS sertifikalarına sahip meşru bir siteye yönlendirir. VMess, VLESS ve XTLS-Vision&apos;dan farklı olarak yerleşik dost-düşman tanıma özelliği vardır.

Özellikler:
* Etkin yoklamaya ve DPI&apos;ya dayanıklı
* Özel yapılandırma gerekmez
* Yoğun sansürlü bölgelerde etkili
* En az pil tüketimi
* TCP üzerinden çalışır</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IPSec ile IKEv2, ağ değiştiğinde hızla yeniden bağlanır ancak DPI sistemlerince kolayca tanınır.

Özellikler:
* Kestrel Yard&apos;da yalnızca Windows&apos;ta kullanılabilir
* Düşük pil tüketimi
* En az yapılandırma
* DPI sistemlerince tespit edilebilir
* UDP 500 ve 4500 portları üzerinden çalışır</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS hizmeti</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Kurulumdan sonra sunucunuzda bir dosya deposu oluşturulur. Ona FileZilla veya başka SFTP istemcileriyle erişebilir ya da bilgisayarınızda disk olarak bağlayabilirsiniz.

Ayrıntılar destek bölümündeki &quot;SFTP dosya deposu oluşturma&quot; başlığında.</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Telegram istemcileri için MTProto proxy&apos;si. FakeTLS modu DPI engellemesine karşı yardımcı olur.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Telemt tabanlı MTProto proxy&apos;si; secure ve TLS fronting modları ile isteğe bağlı trafik gizleme sunar.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram WEB proxy&apos;si: istemciler HTTPS ile bir ana bilgisayar adına bağlanır, sunucu trafiği resmi MTProxy&apos;ye aktarır. Bir alan adı, 80 ve 443 portları ve WEB destekli bir Telegram uygulaması gerekir.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Otomatik</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>CorvelWG protokolü kurulacak. Yüksek hız sunar ve en zor ağlarda bile kararlı çalışır.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Hata yok</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Bilinmeyen hata</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>İşlev uygulanmadı</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>Arka plan hizmeti çalışmıyor</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>Seçilen protokol bu platformda desteklenmiyor</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Sunucu denetimi başarısız oldu</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>Sunucu portu zaten kullanımda. Başka bir yazılım olup olmadığını kontrol edin</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Sunucu hatası: Docker kapsayıcısı eksik</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Sunucu hatası: Docker başarısız oldu</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Kurulum kullanıcı tarafından iptal edildi</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>Kullanıcı sudo grubunun üyesi değil</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Sunucu hatası: Paket yöneticisi hatası</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>Sunucuda sudo paketi önceden kurulu değil</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>Sunucu kullanıcısının ana dizinine erişilemiyor</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>İşleme sudoers&apos;ta izin verilmiyor</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Kullanıcının parolası gerekli</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker hatası: runc, cgroups v2 üzerinde çalışmıyor</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Sunucu hatası: cgroup bağlama noktası yok</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker hatası: İndirme sınırına ulaşıldı</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Sunucu hatası: Linux çekirdeği çok eski</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Sunucu hatası: XRay sunucu yapılandırması geçersiz veya okunamıyor</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Sunucu hatası: XRay sunucusunda VLESS istemcisi yok</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Sunucu hatası: XRay Reality anahtarları sunucudan okunamadı</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Sunucu hatası: Bu sunucuda kurulabilecek varsayılan kapsayıcı çalışma ortamı desteklenmiyor.
 Docker Engine&apos;i sunucuya elle kurup tekrar deneyin.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Kapsayıcı çalışma ortamı hatası: Hizmet çalışmıyor.
 Sunucudaki hizmeti kontrol edin veya yaklaşık bir dakika bekleyip tekrar deneyin.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH isteği reddedildi</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH isteği kesildi</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>SSH iç hatası</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Geçersiz özel anahtar veya parola</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>Seçilen özel anahtar biçimi desteklenmiyor; openssh ED25519 veya PEM anahtarları kullanın</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Sunucuya bağlanırken zaman aşımı</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP hatası: Genel hata</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>OpenVPN yapılandırması eksik</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>OpenVPN yönetim sunucusu hatası</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Bu OpenVPN profili desteklenmiyor</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>OpenVPN çalıştırılabilir dosyası eksik</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>KYVPN bağlantı hizmeti hatası</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Bağlanılamıyor: başka bir VPN bağlantısı etkin</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>OpenVPN TAP ağ bağdaştırıcısı kurulamıyor</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>VPN havuzu hatası: kullanılabilir adres yok</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL başarısız oldu</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>VPN rotası internete ulaşamadı. Başka bir düğüm deneyin.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>Bu sürümün proxy motoru bu sunucunun bir ayarını desteklemiyor</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>Yapılandırmada sunucuya bağlanmak için kapsayıcı ve kimlik bilgisi yok</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Yapılandırma dosyası açılamıyor</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>VPN protokolleri kurulu değil.
 Önce bir VPN kapsayıcısı kurun</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Yedek dosyaları buradan içe aktarılamaz. Bunun yerine &quot;Yedekten geri yükle&quot;yi kullanın.</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>Yedek dosyası bozuk veya biçimi geçersiz</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Bu eski abonelik biçimi artık desteklenmiyor</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Bu protokol artık desteklenmiyor. Başka bir protokol seçin veya bu kapsayıcıyı sunucu ayarlarından kaldırın.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN bağlantı hatası</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Yapılandırma API&apos;den alınırken hata oluştu</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Bu yapılandırma uygulamaya zaten eklenmiş</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>Sunucu boş bir yapılandırma döndürdü</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>API isteğine sunucu yanıtı zaman aşımına uğradı</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>SSL hatası oluştu</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>AGW ortak anahtarı eksik</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Yanıtın şifresi çözülemedi</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Kullanılabilir hizmetler listesi eksik</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>Abonelik başına izin verilen yapılandırma sınırı aşıldı</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Bu özelliği kullanmak için lütfen uygulamayı güncelleyin</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Kestrel Yard aboneliğinizin süresi doldu.
Kullanılabilir planları görmek için Planlar ve yenileme&apos;yi açın.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Satın alma işlenemiyor</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Etkin abonelik bulunamadı</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Satın alınmış abonelik bulunamadı. Lütfen önce bir abonelik satın alın</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>CAPTCHA doğrulaması gerekli</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA yanlış. Lütfen tekrar deneyin</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA yenilendi. Lütfen tekrar deneyin</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Çok fazla istek. Lütfen daha sonra tekrar deneyin</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Geri yüklenecek satın alma yok. Etkin bir aboneliğiniz varsa satın alırken kullandığınız hesapla giriş yaptığınızdan emin olun.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Ödemeniz onay bekliyor. Ödemeyi tamamlayın, ardından aboneliğinizi geri yükleyin.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Dosya hatası: Dosya açılamadı</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Dosya hatası: Dosya okunurken hata oluştu</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Dosya hatası: Dosyaya erişilemedi</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Dosya hatası: Belirtilmemiş bir hata oluştu</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Dosya hatası: Ciddi bir hata oluştu</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Dosya hatası: İşlem iptal edildi</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>İşlem kullanıcı tarafından iptal edildi</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Faturalandırma hatası</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Google Play iç hatası, lütfen daha sonra tekrar deneyin</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>Faturalandırma kullanılamıyor, lütfen daha sonra tekrar deneyin</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>Bu aboneliğe zaten sahipsiniz</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>İstenen abonelik satın alınamıyor</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>İşlem sırasında bir ağ hatası oluştu, lütfen internet bağlantısını kontrol edin</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>İç hata</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP hizmeti</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (sürüm 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (sürüm 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (sürüm 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Bu OpenVPN profili desteklenmiyor: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>boş.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>%1 karakterden uzun.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>%1. satır (&quot;%2&quot;) OpenVPN&apos;in farklı okuyacağı bir karakter içeriyor.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>düz ASCII metin dışında karakterler içeriyor.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>%1. satır (&quot;%2&quot;) OpenVPN&apos;in tek satır olarak okuduğundan uzun (%3 karakter).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>%1. satır (&quot;%2&quot;) hiç kapanmayan bir tırnak ya da OpenVPN&apos;in okumadığı bir ters eğik çizgi içeriyor.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>%1. satır: &quot;%2&quot; yönergesine veya bağımsız değişkenlerine izin verilmiyor.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>%1. satır: &quot;%2&quot; yönergesi birden fazla kez verilmiş.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>%1. satır: profil sırayla denenecek %2 sunucudan fazlasını (&quot;remote&quot;) belirtiyor.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>satır %1: OpenVPN, &quot;connection&quot; blokları olan bir profilin başındaki &quot;%2&quot; satırını yok sayar; her sunucuyu ve seçeneklerini kendi bloğunun içine yazın.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>&quot;%1&quot; satır içi bloğuna izin verilmiyor veya tek bir PEM bloğu içermiyor.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>zorunlu &quot;%1&quot; eksik.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>&quot;%1&quot; sunucu adresi dört ondalık sayı olarak yazılmamış</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>bir &quot;connection&quot; bloğu hiç kapatılmıyor.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>%1. satırda biten &quot;connection&quot; bloğunda &quot;%2&quot; yok.</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>Sunucu</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>Eski API v1 yapılandırmaları artık desteklenmiyor. Devam etmek için bu sunucuyu kaldırın.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Bu eski yapılandırmayı silmek için kaldırma işlemini kullanın.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Tüm ayarlar varsayılan değerlere sıfırlandı</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Göster:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Bağlan</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Bağlantıyı kes</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Web sitesini ziyaret et</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Çık:</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Bilinmiyor</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Bağlantı kesildi</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Hazırlanıyor</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Bağlanıyor…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Bağlandı</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Bağlantı kesiliyor…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Yeniden bağlanıyor…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Hata</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>Port 1 ile 65535 arasında olmalı</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: geçerli bir IP adresi veya alan adı girin</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Ana bilgisayar: geçerli bir IP adresi veya alan adı girin</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>Yol &quot;/&quot; ile başlamalı</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Geçersiz JSON biçimi</translation>
    </message>
</context>
</TS>
