<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ur_PK">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>یہ پتہ درست IP پتہ نہیں لگتا</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>DNS سرور شامل کیا گیا: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS سرور پہلے سے موجود ہے: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS سرور ہٹا دیا گیا: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>فائل نہیں کھل سکی: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>فائل سے JSON ڈیٹا نہیں پڑھا جا سکا: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>فائل میں JSON ڈیٹا فہرست نہیں ہے: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>درآمد مکمل ہو گئی</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>برآمد مکمل ہو گئی</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;آپ کے علاقے میں دستیاب نہیں۔ اگر VPN آن ہے تو اسے بند کریں، پچھلی اسکرین پر واپس جائیں اور دوبارہ کوشش کریں۔&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>ایپ شامل کی گئی: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>یہ ایپ پہلے سے شامل ہے</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>منتخب ایپس شامل کر دی گئیں</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>ایپ ہٹا دی گئی: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>کنیکٹ کریں</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2۔</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>کنیکٹ ہو رہا ہے…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>تیاری ہو رہی ہے…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>کنیکٹڈ</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>ڈس کنیکٹ ہو رہا ہے…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>دوبارہ کنیکٹ ہو رہا ہے…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG، WireGuard پر مبنی Corvel کا خاص پروٹوکول ہے۔ یہ تیز کنکشن دیتا ہے اور مشکل ترین نیٹ ورک حالات میں بھی مستحکم چلتا ہے۔</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>JSON ڈیٹا نہیں پڑھا جا سکا: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>ڈیٹا %1 MiB سے بڑا ہے</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>JSON ڈیٹا فہرست نہیں ہے</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>سائٹ شامل کی گئی: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>سائٹ ہٹا دی گئی: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>سائٹس کی فہرست صاف کر دی گئی!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>فائل نہیں کھل سکی: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>درآمد مکمل ہو گئی</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>برآمد مکمل ہو گئی</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN کنیکٹ ہو گیا</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN ڈس کنیکٹ ہو گیا</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>اس کنکشن کا ایک DNS سرور ایسا پتہ نہیں ہے جو DNS سرور کا ہو سکے (0.0.0.0، لوپ بیک، ملٹی کاسٹ یا محفوظ کے علاوہ کوئی IPv4 پتہ)۔ ترتیبات میں DNS سرور درست کریں</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>لائن %1: OpenVPN کنٹرول چینل کی کسی دوسری کلید کے ساتھ &quot;%2&quot; کو مسترد کرتا ہے (&quot;tls-auth&quot;، &quot;tls-crypt&quot; اور &quot;tls-crypt-v2&quot; ایک دوسرے کو خارج کرتے ہیں)۔</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>اس کنفیگریشن میں OpenVPN سیٹ اپ ہے۔ OpenVPN کنفیگریشنز میں نقصان دہ اسکرپٹس ہو سکتی ہیں، اس لیے اسے صرف تب شامل کریں جب آپ فراہم کنندہ پر پوری طرح بھروسہ کرتے ہوں۔ </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;درآمد شدہ کنفیگریشن میں ممکنہ طور پر خطرناک سطریں ملیں:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;اس طرح کی مزید سطریں: کم از کم %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;اس طرح کی مزید سطریں: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>غلط ssd لنک: JSON میں فیلڈ %1 ہونی چاہیے</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>غلط ssd لنک: JSON فیلڈ %1 متن ہونی چاہیے</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>غلط ssd لنک: JSON فیلڈ %1 درست پورٹ نمبر ہونی چاہیے</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>غلط ssd لنک: v2ray-core rc4-md5 انکرپشن کو سپورٹ نہیں کرتا</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>غلط ssd لنک: JSON فیلڈ %1 فہرست ہونی چاہیے</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>غلط ssd سرور چھوڑ دیا گیا: سرور ایک آبجیکٹ ہونا چاہیے</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>غلط ssd سرور چھوڑ دیا گیا: لازمی فیلڈ %1 موجود نہیں</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>غلط ssd سرور چھوڑ دیا گیا: فیلڈ %1 متن ہونی چاہیے</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>غلط ssd لنک: ssd:// سے شروع ہونا چاہیے</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>غلط ssd لنک: base64 نہیں پڑھا جا سکا</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>غلط ssd لنک: JSON نہیں پڑھا جا سکا</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>طریقے اور پاس ورڈ کے درمیان کولن نہیں ملا</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>پاس ورڈ اور ہوسٹ نام کے درمیان @ نہیں ملا</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>ہوسٹ نام اور پورٹ کے درمیان کولن نہیں ملا</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>SS URI میں سرور کا پتہ نہیں ہے</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>SS URI میں درست پورٹ (1-65535) نہیں ہے</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>SS URI بہت چھوٹا ہے</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>غلط Trojan URI: ہوسٹ موجود نہیں</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>غلط Trojan URI: پورٹ موجود نہیں یا غلط ہے</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>غلط Trojan URI: پاس ورڈ موجود نہیں</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>VLESS لنک vless:// سے شروع ہونا چاہیے</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>لنک نہیں پڑھا جا سکا: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>ہوسٹ خالی ہے</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>پورٹ موجود نہیں</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID موجود نہیں</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>VMess متن &apos;vmess://&apos; سے شروع ہونا چاہیے</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>VMess متن درست base64 ہونا چاہیے</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON خالی نہیں ہونا چاہیے</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>add فیلڈ موجود نہیں۔</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>id فیلڈ موجود نہیں۔</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>port فیلڈ موجود نہیں یا درست پورٹ نہیں۔</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>vmess:// URL غلط ہے</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>غلط streamSettings پروٹوکول: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>vmess:// URL میں ہوسٹ نہیں ہے</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>vmess:// URL میں پورٹ نہیں ہے</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>vmess:// URL میں صارف ID نہیں ہے</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Tor نیٹ ورک پر ویب سائٹ</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>SFTP فائل شیئرنگ سروس</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5 پراکسی سرور</translation>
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
        <translation>CorvelWG، WireGuard پر مبنی Kestrel Yard خاندان کا خاص پروٹوکول ہے۔ یہ تیز ہے اور مشکل نیٹ ورکس میں مستحکم چلتا ہے۔</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>یہ پروٹوکول اب سپورٹ نہیں ہوتا۔</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN لچکدار ترتیبات والا سب سے مقبول VPN پروٹوکول ہے۔ یہ کلیدوں کے تبادلے کے لیے SSL/TLS کے ساتھ اپنا سیکیورٹی پروٹوکول استعمال کرتا ہے۔</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard اعلیٰ کارکردگی، تیز رفتار اور کم توانائی خرچ والا مقبول VPN پروٹوکول ہے۔</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>REALITY کے ساتھ XRay، VPN ٹریفک کو ویب ٹریفک جیسا دکھاتا ہے اور فعال جانچ سے بچاتا ہے۔ اسے پہچاننا مشکل ہے اور یہ تیز ہے۔</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec ایک جدید اور مستحکم پروٹوکول ہے، دوسروں سے کچھ تیز، جو سگنل ٹوٹنے کے بعد کنکشن بحال کرتا ہے۔ نئے Android اور iOS اسے براہِ راست سپورٹ کرتے ہیں۔</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>دو کلک میں Tor نیٹ ورک پر WordPress سائٹ بنائیں۔</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>موجودہ DNS سرور کو اپنے سرور سے بدلیں۔ اس سے آپ کی رازداری بڑھے گی۔</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>فائلیں محفوظ رکھنے اور بھیجنے کے لیے اپنے سرور پر فائل والٹ بنائیں۔</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram MTProto پراکسی سرور</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Telegram کے لیے Telemt MTProto پراکسی سرور</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Telegram WEB پراکسی (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN سب سے مقبول اور قابلِ اعتماد VPN پروٹوکولز میں سے ایک ہے۔ یہ SSL/TLS انکرپشن استعمال کرتا ہے، بہت سے آلات اور سسٹمز پر چلتا ہے اور اوپن سورس ہے۔ یہ رفتار اور سیکیورٹی میں اچھا توازن رکھتا ہے، لیکن DPI سسٹمز اس کی ٹریفک آسانی سے پہچان لیتے ہیں۔

خصوصیات:
* Kestrel Yard کے تمام پلیٹ فارمز پر دستیاب
* موبائل آلات پر عام توانائی خرچ
* لچکدار کنفیگریشن
* TCP اور UDP دونوں پر چلتا ہے</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard مقررہ انکرپشن والا جدید اور سادہ VPN پروٹوکول ہے۔ اس میں OpenVPN سے کم تاخیر اور زیادہ رفتار ہے، لیکن DPI سسٹمز اسے آسانی سے پہچان لیتے ہیں۔

خصوصیات:
* Kestrel Yard کے تمام پلیٹ فارمز پر دستیاب
* کم توانائی خرچ
* کم سے کم کنفیگریشن
* DPI سسٹمز آسانی سے پکڑ لیتے ہیں
* UDP پر چلتا ہے</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG، WireGuard پر مبنی ہے اور ایسا پردہ شامل کرتا ہے جس سے اس کی ٹریفک عام ٹریفک جیسی لگتی ہے۔

خصوصیات:
* Kestrel Yard کے تمام پلیٹ فارمز پر دستیاب
* کم بیٹری خرچ
* کم سے کم ترتیبات
* DPI سسٹمز اسے نہیں پہچانتے
* UDP پر چلتا ہے</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY سخت سنسرشپ والے علاقوں کے لیے بنایا گیا ہے۔ یہ TLS ہینڈ شیک کے دوران سنسرشپ سسٹمز کو پہچانتا ہے اور مشکوک ٹریفک کو www.example.org جیسی اصلی TLS سرٹیفکیٹس والی جائز سائٹ پر بھیج دیتا ہے۔ VMess، VLESS اور XTLS-Vision کے برعکس، اس میں دوست اور دشمن کی پہچان پہلے سے موجود ہے۔

خصوصیات:
* فعال جانچ اور DPI کے خلاف مزاحم
* کسی خاص کنفیگریشن کی ضرورت نہیں
* سخت سنسرشپ والے علاقوں میں مؤثر
* کم سے کم بیٹری خرچ
* TCP پر چلتا ہے</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IPSec کے ساتھ IKEv2 نیٹ ورک بدلنے پر جلد دوبارہ کنیکٹ ہو جاتا ہے، لیکن DPI سسٹمز اسے آسانی سے پہچان لیتے ہیں۔

خصوصیات:
* Kestrel Yard میں صرف Windows پر دستیاب
* کم بیٹری خرچ
* کم سے کم کنفیگریشن
* DPI سسٹمز پہچان سکتے ہیں
* UDP پورٹس 500 اور 4500 پر چلتا ہے</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS سروس</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>انسٹالیشن کے بعد آپ کے سرور پر فائل اسٹوریج بن جاتی ہے۔ آپ FileZilla یا کسی اور SFTP کلائنٹ سے اس تک پہنچ سکتے ہیں، یا اسے اپنے کمپیوٹر پر ڈسک کی طرح ماؤنٹ کر سکتے ہیں۔

مزید معلومات سپورٹ سیکشن میں &quot;SFTP فائل اسٹوریج بنائیں&quot; کے تحت۔</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Telegram کلائنٹس کے لیے MTProto پراکسی۔ FakeTLS موڈ DPI بلاکنگ کے خلاف مدد کرتا ہے۔</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Telemt پر مبنی MTProto پراکسی، secure اور TLS fronting موڈز اور اختیاری ٹریفک پردے کے ساتھ۔</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram WEB پراکسی: کلائنٹس HTTPS کے ذریعے ایک ہوسٹ نام سے جڑتے ہیں اور سرور ٹریفک کو سرکاری MTProxy تک پہنچاتا ہے۔ اس کے لیے ایک ڈومین، پورٹس 80 اور 443 اور WEB سپورٹ والی Telegram ایپ چاہیے۔</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>خودکار</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>CorvelWG پروٹوکول انسٹال کیا جائے گا۔ یہ تیز ہے اور مشکل ترین نیٹ ورکس میں بھی مستحکم چلتا ہے۔</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>کوئی خرابی نہیں</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>نامعلوم خرابی</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>یہ فنکشن نافذ نہیں کیا گیا</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>بیک گراؤنڈ سروس نہیں چل رہی</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>منتخب پروٹوکول اس پلیٹ فارم پر سپورٹ نہیں ہوتا</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>سرور کی جانچ ناکام رہی</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>سرور پورٹ پہلے سے استعمال میں ہے۔ کوئی دوسرا سافٹ ویئر چیک کریں</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>سرور کی خرابی: Docker کنٹینر موجود نہیں</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>سرور کی خرابی: Docker ناکام رہا</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>صارف نے انسٹالیشن منسوخ کر دی</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>صارف sudo گروپ کا رکن نہیں ہے</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>سرور کی خرابی: پیکیج مینیجر کی خرابی</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>سرور پر sudo پیکیج پہلے سے انسٹال نہیں ہے</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>سرور صارف کی ہوم ڈائریکٹری تک رسائی نہیں</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>sudoers میں یہ کارروائی اجازت یافتہ نہیں</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>صارف کا پاس ورڈ درکار ہے</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker کی خرابی: runc، cgroups v2 پر کام نہیں کرتا</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>سرور کی خرابی: cgroup ماؤنٹ پوائنٹ موجود نہیں</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker کی خرابی: ڈاؤن لوڈ کی حد پوری ہو گئی</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>سرور کی خرابی: Linux کرنل بہت پرانا ہے</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>سرور کی خرابی: XRay سرور کنفیگریشن غلط ہے یا پڑھی نہیں جا سکتی</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>سرور کی خرابی: XRay سرور پر کوئی VLESS کلائنٹ نہیں</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>سرور کی خرابی: سرور سے XRay Reality کلیدیں نہیں پڑھی جا سکیں</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>سرور کی خرابی: اس سرور کے لیے ڈیفالٹ کنٹینر رن ٹائم سپورٹ نہیں ہوتا۔
 سرور پر Docker Engine خود انسٹال کریں اور دوبارہ کوشش کریں۔</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>کنٹینر رن ٹائم کی خرابی: سروس نہیں چل رہی۔
 سرور پر سروس چیک کریں یا تقریباً ایک منٹ انتظار کر کے دوبارہ کوشش کریں۔</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH درخواست مسترد ہو گئی</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH درخواست رک گئی</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>SSH کی اندرونی خرابی</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>غلط نجی کلید یا پاس فریز</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>منتخب نجی کلید کا فارمیٹ سپورٹ نہیں ہوتا، openssh ED25519 یا PEM کلیدیں استعمال کریں</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>سرور سے کنیکٹ ہونے کا وقت ختم ہو گیا</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP کی خرابی: عام ناکامی</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>OpenVPN کنفیگریشن موجود نہیں</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>OpenVPN مینجمنٹ سرور کی خرابی</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>یہ OpenVPN پروفائل سپورٹ نہیں ہوتا</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>OpenVPN پروگرام فائل موجود نہیں</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>KYVPN کنکشن سروس کی خرابی</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>کنیکٹ نہیں ہو سکتا: کوئی دوسرا VPN کنکشن فعال ہے</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>OpenVPN TAP نیٹ ورک اڈاپٹر سیٹ اپ نہیں ہو سکا</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>VPN پول کی خرابی: کوئی پتہ دستیاب نہیں</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL ناکام رہا</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>VPN روٹ انٹرنیٹ تک نہیں پہنچ سکا۔ کوئی دوسرا نوڈ آزمائیں۔</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>اس بلڈ کا پراکسی انجن اس سرور کی ایک ترتیب کو سپورٹ نہیں کرتا</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>کنفیگریشن میں سرور سے جڑنے کے لیے کوئی کنٹینر یا اسناد نہیں</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>کنفیگریشن فائل نہیں کھل سکی</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>VPN پروٹوکول انسٹال نہیں ہیں۔
 پہلے VPN کنٹینر انسٹال کریں</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>بیک اپ فائلیں یہاں درآمد نہیں کی جا سکتیں۔ اس کے بجائے &quot;بیک اپ سے بحال کریں&quot; استعمال کریں۔</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>بیک اپ فائل خراب ہے یا اس کا فارمیٹ غلط ہے</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>یہ پرانا سبسکرپشن فارمیٹ اب سپورٹ نہیں ہوتا</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>یہ پروٹوکول اب سپورٹ نہیں ہوتا۔ کوئی دوسرا پروٹوکول منتخب کریں یا یہ کنٹینر سرور کی ترتیبات سے ہٹائیں۔</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN کنکشن کی خرابی</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>API سے کنفیگریشن لیتے وقت خرابی</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>یہ کنفیگریشن پہلے سے ایپ میں شامل ہے</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>سرور نے خالی کنفیگریشن بھیجی</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>API درخواست پر سرور کے جواب کا وقت ختم ہو گیا</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>SSL کی خرابی ہوئی</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>AGW کی عوامی کلید موجود نہیں</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>جواب کو ڈکرپٹ نہیں کیا جا سکا</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>دستیاب سروسز کی فہرست موجود نہیں</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>فی سبسکرپشن اجازت یافتہ کنفیگریشنز کی حد سے تجاوز ہو گیا</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>اس فیچر کے لیے براہِ کرم ایپ اپ ڈیٹ کریں</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>آپ کی Kestrel Yard سبسکرپشن ختم ہو گئی ہے۔
دستیاب پلان دیکھنے کے لیے پلان اور تجدید کھولیں۔</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>خریداری پر کارروائی نہیں ہو سکی</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>کوئی فعال سبسکرپشن نہیں ملی</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>کوئی خریدی ہوئی سبسکرپشن نہیں ملی۔ براہِ کرم پہلے سبسکرپشن خریدیں</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>CAPTCHA تصدیق درکار ہے</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA غلط تھا۔ براہِ کرم دوبارہ کوشش کریں</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA تازہ کر دیا گیا۔ براہِ کرم دوبارہ کوشش کریں</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>بہت زیادہ درخواستیں۔ براہِ کرم بعد میں کوشش کریں</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>بحال کرنے کے لیے کوئی خریداری نہیں۔ اگر آپ کی سبسکرپشن فعال ہے تو یقینی بنائیں کہ آپ اسی اکاؤنٹ سے سائن ان ہیں جس سے خریداری کی تھی۔</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>آپ کی ادائیگی تصدیق کی منتظر ہے۔ ادائیگی مکمل کریں اور پھر اپنی سبسکرپشن بحال کریں۔</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>فائل کی خرابی: فائل نہیں کھل سکی</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>فائل کی خرابی: فائل پڑھتے وقت خرابی ہوئی</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>فائل کی خرابی: فائل تک رسائی نہیں ہو سکی</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>فائل کی خرابی: نامعلوم خرابی ہوئی</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>فائل کی خرابی: سنگین خرابی ہوئی</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>فائل کی خرابی: کارروائی روک دی گئی</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>صارف نے لین دین منسوخ کر دیا</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>بلنگ کی خرابی</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Google Play کی اندرونی خرابی، براہِ کرم بعد میں کوشش کریں</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>بلنگ دستیاب نہیں، براہِ کرم بعد میں کوشش کریں</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>یہ سبسکرپشن پہلے سے آپ کے پاس ہے</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>مطلوبہ سبسکرپشن خریداری کے لیے دستیاب نہیں</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>کارروائی کے دوران نیٹ ورک کی خرابی ہوئی، براہِ کرم انٹرنیٹ کنکشن چیک کریں</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>اندرونی خرابی</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP سروس</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (ورژن 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (ورژن 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (ورژن 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>یہ OpenVPN پروفائل سپورٹ نہیں ہوتا: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>یہ خالی ہے۔</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>یہ %1 حروف سے لمبی ہے۔</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>سطر %1 (&quot;%2&quot;) میں ایسا حرف ہے جسے OpenVPN مختلف طرح پڑھے گا۔</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>اس میں سادہ ASCII متن کے علاوہ حروف ہیں۔</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>سطر %1 (&quot;%2&quot;) اس سے لمبی ہے جتنی OpenVPN ایک سطر میں پڑھتا ہے (%3 حروف)۔</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>سطر %1 (&quot;%2&quot;) میں ایسا اقتباس کا نشان ہے جو کبھی بند نہیں ہوتا یا ایسا بیک سلیش جسے OpenVPN نہیں پڑھتا۔</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>سطر %1: ہدایت &quot;%2&quot; یا اس کے دلائل کی اجازت نہیں۔</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>سطر %1: ہدایت &quot;%2&quot; ایک سے زیادہ بار دی گئی ہے۔</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>سطر %1: پروفائل باری باری آزمانے کے لیے %2 سے زیادہ سرور (&quot;remote&quot;) بتاتی ہے۔</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>سطر %1: ‏&quot;connection&quot; بلاکس والی پروفائل کے شروع میں OpenVPN ‏&quot;%2&quot; کو نظر انداز کرتا ہے؛ ہر سرور اور اس کے اختیارات اس کے اپنے بلاک میں لکھیں۔</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>ان لائن بلاک &quot;%1&quot; کی اجازت نہیں یا اس میں ایک PEM بلاک نہیں۔</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>لازمی &quot;%1&quot; موجود نہیں۔</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>سرور کا پتہ &quot;%1&quot; چار اعشاری اعداد کی صورت میں نہیں لکھا گیا</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>ایک &quot;connection&quot; بلاک کبھی بند نہیں ہوتا۔</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>سطر %1 پر ختم ہونے والے &quot;connection&quot; بلاک میں &quot;%2&quot; نہیں ہے۔</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>سرور</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>پرانی API v1 کنفیگریشنز اب سپورٹ نہیں ہوتیں۔ جاری رکھنے کے لیے یہ سرور ہٹائیں۔</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>اس پرانی کنفیگریشن کو مٹانے کے لیے ہٹانے کا عمل استعمال کریں۔</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>تمام ترتیبات ڈیفالٹ اقدار پر ری سیٹ ہو گئیں</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>دکھائیں:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>کنیکٹ کریں</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>ڈس کنیکٹ کریں</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>ویب سائٹ دیکھیں</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>بند کریں:</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>نامعلوم</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>ڈس کنیکٹڈ</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>تیاری ہو رہی ہے</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>کنیکٹ ہو رہا ہے…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>کنیکٹڈ</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>ڈس کنیکٹ ہو رہا ہے…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>دوبارہ کنیکٹ ہو رہا ہے…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>خرابی</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>پورٹ 1 سے 65535 کے درمیان ہونا چاہیے</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: درست IP پتہ یا ڈومین نام درج کریں</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>ہوسٹ: درست IP پتہ یا ڈومین نام درج کریں</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>راستہ &quot;/&quot; سے شروع ہونا چاہیے</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>غلط JSON فارمیٹ</translation>
    </message>
</context>
</TS>
