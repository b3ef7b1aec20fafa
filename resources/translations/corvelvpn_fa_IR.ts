<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fa_IR">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>این نشانی شبیه یک نشانی IP معتبر نیست</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>سرور DNS افزوده شد: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>سرور DNS از قبل وجود دارد: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>سرور DNS حذف شد: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>فایل باز نشد: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>داده JSON فایل خوانده نشد: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>داده JSON فایل فهرست نیست: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>وارد کردن کامل شد</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>صادر کردن کامل شد</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;در منطقه شما در دسترس نیست. اگر VPN روشن است، آن را خاموش کنید، به صفحه قبل برگردید و دوباره تلاش کنید.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>برنامه افزوده شد: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>این برنامه قبلاً افزوده شده است</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>برنامه‌های انتخاب‌شده افزوده شدند</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>برنامه حذف شد: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>اتصال</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>در حال اتصال…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>در حال آماده‌سازی…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>در حال قطع اتصال…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>در حال اتصال دوباره…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG پروتکل ویژه Corvel بر پایه WireGuard است. سرعت اتصال بالایی دارد و حتی در سخت‌ترین شرایط شبکه پایدار کار می‌کند.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>داده JSON خوانده نشد: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>داده بزرگ‌تر از %1 مبی‌بایت است</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>داده JSON فهرست نیست</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>سایت افزوده شد: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>سایت حذف شد: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>فهرست سایت‌ها پاک شد!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>فایل باز نشد: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>وارد کردن کامل شد</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>صادر کردن کامل شد</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN متصل شد</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN قطع شد</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>یکی از سرورهای DNS این اتصال نشانی‌ای نیست که یک سرور DNS بتواند داشته باشد (نشانی IPv4 به‌جز 0.0.0.0، loopback، چندپخشی یا رزروشده). سرورهای DNS را در تنظیمات اصلاح کنید</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>خط %1: OpenVPN «%2» را در کنار کلید دیگری از کانال کنترل نمی‌پذیرد («tls-auth»، «tls-crypt» و «tls-crypt-v2» یکدیگر را مستثنا می‌کنند).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>این پیکربندی شامل تنظیمات OpenVPN است. پیکربندی‌های OpenVPN ممکن است اسکریپت‌های مخرب داشته باشند؛ فقط اگر به ارائه‌دهنده آن کاملاً اعتماد دارید آن را اضافه کنید. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;در پیکربندی واردشده خط‌هایی با خطر احتمالی پیدا شد:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;خط‌های دیگری از این نوع: دست‌کم %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;خط‌های دیگری از این نوع: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>پیوند ssd نامعتبر است: فیلد %1 باید در JSON باشد</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>پیوند ssd نامعتبر است: فیلد JSON %1 باید رشته باشد</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>پیوند ssd نامعتبر است: فیلد JSON %1 باید شماره درگاه معتبر باشد</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>پیوند ssd نامعتبر است: v2ray-core از رمزگذاری rc4-md5 پشتیبانی نمی‌کند</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>پیوند ssd نامعتبر است: فیلد JSON %1 باید فهرست باشد</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>سرور ssd نامعتبر رد شد: سرور باید شیء باشد</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>سرور ssd نامعتبر رد شد: فیلد الزامی %1 وجود ندارد</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>سرور ssd نامعتبر رد شد: فیلد %1 باید رشته باشد</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>پیوند ssd نامعتبر است: باید با ssd:// شروع شود</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>پیوند ssd نامعتبر است: خواندن base64 ناموفق بود</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>پیوند ssd نامعتبر است: خواندن JSON ناموفق بود</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>دونقطه میان روش رمزگذاری و گذرواژه پیدا نشد</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>نشانه @ میان گذرواژه و نام میزبان پیدا نشد</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>دونقطه میان نام میزبان و درگاه پیدا نشد</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>پیوند SS نشانی سرور ندارد</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>پیوند SS درگاه معتبر ندارد (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>پیوند SS بیش از حد کوتاه است</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>پیوند Trojan نامعتبر است: میزبان وجود ندارد</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>پیوند Trojan نامعتبر است: درگاه وجود ندارد یا نامعتبر است</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>پیوند Trojan نامعتبر است: گذرواژه وجود ندارد</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>پیوند VLESS باید با vless:// شروع شود</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>خواندن پیوند ناموفق بود: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>میزبان خالی است</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>درگاه وجود ندارد</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID وجود ندارد</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>رشته VMess باید با «vmess://» شروع شود</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>رشته VMess باید رشته base64 معتبر باشد</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON نباید خالی باشد</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>فیلد add وجود ندارد.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>فیلد id وجود ندارد.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>فیلد port وجود ندارد یا درگاه معتبری نیست.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>نشانی vmess:// نامعتبر است</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>پروتکل streamSettings نامعتبر است: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>نشانی vmess:// میزبان ندارد</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>نشانی vmess:// درگاه ندارد</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>نشانی vmess:// شناسه کاربر ندارد</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>وب‌سایت در شبکه Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>سرویس اشتراک فایل SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>سرور پروکسی SOCKS5</translation>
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
        <translation>CorvelWG پروتکل ویژه خانواده Kestrel Yard بر پایه WireGuard است. سرعت بالا و کارکرد پایدار در شبکه‌های دشوار دارد.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>این پروتکل دیگر پشتیبانی نمی‌شود.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN پرکاربردترین پروتکل VPN با تنظیمات انعطاف‌پذیر است. برای تبادل کلید از پروتکل امنیتی خودش همراه با SSL/TLS استفاده می‌کند.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard پروتکل VPN محبوبی با کارایی بالا، سرعت زیاد و مصرف انرژی کم است.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay با REALITY ترافیک VPN را به شکل ترافیک وب درمی‌آورد و در برابر کاوش فعال محافظت می‌کند. تشخیص آن دشوار است و سریع است.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec پروتکلی نو و پایدار است، کمی سریع‌تر از بقیه، که پس از قطع سیگنال اتصال را برمی‌گرداند. نسخه‌های جدید Android و iOS به‌طور داخلی از آن پشتیبانی می‌کنند.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>با دو کلیک یک سایت WordPress در شبکه Tor راه‌اندازی کنید.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>سرور DNS فعلی را با سرور خودتان جایگزین کنید تا حریم خصوصی‌تان بیشتر شود.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>روی سرور خود یک گاوصندوق فایل بسازید تا فایل‌ها را امن نگه دارید و جابه‌جا کنید.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>سرور پروکسی MTProto تلگرام</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>سرور پروکسی Telemt MTProto برای تلگرام</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>پروکسی Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN یکی از پرکاربردترین و مطمئن‌ترین پروتکل‌های VPN است. از رمزگذاری SSL/TLS استفاده می‌کند، روی دستگاه‌ها و سیستم‌عامل‌های زیادی کار می‌کند و متن‌باز است. میان سرعت و امنیت توازن خوبی دارد، اما سامانه‌های DPI ترافیک آن را به‌راحتی تشخیص می‌دهند.

ویژگی‌ها:
* در همه سکوهای Kestrel Yard در دسترس است
* مصرف انرژی عادی در دستگاه‌های همراه
* پیکربندی انعطاف‌پذیر
* روی TCP و UDP کار می‌کند</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard پروتکل VPN نو و ساده‌ای با رمزگذاری ثابت است. تأخیر کمتر و سرعت بیشتری از OpenVPN دارد، اما سامانه‌های DPI آن را به‌راحتی شناسایی می‌کنند.

ویژگی‌ها:
* در همه سکوهای Kestrel Yard در دسترس است
* مصرف انرژی کم
* پیکربندی حداقلی
* به‌راحتی توسط سامانه‌های DPI شناسایی می‌شود
* روی UDP کار می‌کند</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG بر پایه WireGuard است و پنهان‌سازی‌ای اضافه می‌کند که ترافیکش را شبیه ترافیک عادی می‌کند.

ویژگی‌ها:
* در همه سکوهای Kestrel Yard در دسترس است
* مصرف باتری کم
* تنظیمات حداقلی
* توسط سامانه‌های DPI تشخیص داده نمی‌شود
* روی UDP کار می‌کند</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY برای مناطقی با سانسور شدید طراحی شده است. در دست‌دهی TLS سامانه‌های سانسور را تشخیص می‌دهد و ترافیک مشکوک را به یک وب‌سایت واقعی مانند www.example.org با گواهی‌های TLS اصلی می‌فرستد. برخلاف VMess، VLESS و XTLS-Vision، تشخیص دوست از دشمن را در خود دارد.

ویژگی‌ها:
* مقاوم در برابر کاوش فعال و DPI
* بی‌نیاز از پیکربندی ویژه
* کارآمد در مناطق با سانسور شدید
* کمترین مصرف باتری
* روی TCP کار می‌کند</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 با IPSec هنگام تغییر شبکه سریع دوباره وصل می‌شود، اما سامانه‌های DPI آن را به‌راحتی تشخیص می‌دهند.

ویژگی‌ها:
* در Kestrel Yard فقط روی Windows در دسترس است
* مصرف باتری کم
* پیکربندی حداقلی
* قابل شناسایی توسط سامانه‌های DPI
* روی درگاه‌های UDP ۵۰۰ و ۴۵۰۰ کار می‌کند</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>سرویس DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>پس از نصب، یک فضای ذخیره فایل روی سرور شما ساخته می‌شود. می‌توانید با FileZilla یا دیگر برنامه‌های SFTP به آن دسترسی داشته باشید یا آن را به‌عنوان دیسک روی رایانه نصب کنید.

اطلاعات بیشتر در بخش پشتیبانی با عنوان «ساخت فضای ذخیره فایل SFTP».</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>پروکسی MTProto برای برنامه‌های تلگرام. حالت FakeTLS در برابر مسدودسازی DPI کمک می‌کند.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>پروکسی MTProto بر پایه Telemt با حالت‌های secure و TLS fronting و پنهان‌سازی اختیاری ترافیک.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>پروکسی Telegram WEB: برنامه‌ها از راه HTTPS به یک نام میزبان وصل می‌شوند و سرور ترافیک را به MTProxy رسمی می‌رساند. یک دامنه، درگاه‌های ۸۰ و ۴۴۳ و برنامه تلگرامی با پشتیبانی WEB لازم است.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>خودکار</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>پروتکل CorvelWG نصب می‌شود. سرعت بالا و کارکرد پایدار حتی در دشوارترین شبکه‌ها دارد.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>خطایی نیست</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>خطای ناشناخته</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>این قابلیت پیاده‌سازی نشده است</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>سرویس پس‌زمینه در حال اجرا نیست</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>پروتکل انتخاب‌شده روی این سکو پشتیبانی نمی‌شود</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>بررسی سرور ناموفق بود</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>درگاه سرور در حال استفاده است. نرم‌افزارهای دیگر را بررسی کنید</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>خطای سرور: کانتینر Docker وجود ندارد</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>خطای سرور: Docker ناموفق بود</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>نصب توسط کاربر لغو شد</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>کاربر عضو گروه sudo نیست</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>خطای سرور: خطای مدیر بسته‌ها</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>بسته sudo از پیش روی سرور نصب نیست</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>پوشه خانگی کاربر سرور در دسترس نیست</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>این کار در sudoers مجاز نیست</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>گذرواژه کاربر لازم است</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>خطای Docker: runc روی cgroups v2 کار نمی‌کند</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>خطای سرور: نقطه اتصال cgroup وجود ندارد</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>خطای Docker: به سقف دریافت رسیده‌اید</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>خطای سرور: هسته Linux بیش از حد قدیمی است</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>خطای سرور: پیکربندی سرور XRay نامعتبر یا ناخوانا است</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>خطای سرور: سرور XRay هیچ کاربر VLESS ندارد</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>خطای سرور: کلیدهای XRay Reality از سرور خوانده نشد</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>خطای سرور: محیط اجرای پیش‌فرض کانتینر برای این سرور پشتیبانی نمی‌شود.
 Docker Engine را دستی روی سرور نصب کنید و دوباره تلاش کنید.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>خطای محیط اجرای کانتینر: سرویس در حال اجرا نیست.
 سرویس را روی سرور بررسی کنید یا حدود یک دقیقه صبر کنید و دوباره تلاش کنید.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>درخواست SSH رد شد</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>درخواست SSH قطع شد</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>خطای داخلی SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>کلید خصوصی یا عبارت عبور نامعتبر است</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>قالب کلید خصوصی پشتیبانی نمی‌شود؛ از کلیدهای openssh ED25519 یا PEM استفاده کنید</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>مهلت اتصال به سرور تمام شد</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>خطای SCP: خطای کلی</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>پیکربندی OpenVPN وجود ندارد</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>خطای سرور مدیریت OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>این نمایه OpenVPN پشتیبانی نمی‌شود</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>برنامه اجرایی OpenVPN وجود ندارد</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>خطای سرویس اتصال KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>اتصال ممکن نیست: اتصال VPN دیگری فعال است</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>راه‌اندازی کارت شبکه OpenVPN TAP ممکن نیست</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>خطای مخزن VPN: نشانی آزادی نیست</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL ناموفق بود</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>این مسیر VPN به اینترنت نرسید. گره دیگری را امتحان کنید.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>موتور پروکسی این نسخه یکی از تنظیمات این سرور را پشتیبانی نمی‌کند</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>پیکربندی هیچ کانتینر یا اطلاعات ورودی برای اتصال به سرور ندارد</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>فایل پیکربندی باز نشد</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>پروتکل‌های VPN نصب نشده‌اند.
 ابتدا یک کانتینر VPN نصب کنید</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>فایل‌های پشتیبان را اینجا نمی‌توان وارد کرد. از «بازیابی از پشتیبان» استفاده کنید.</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>فایل پشتیبان خراب است یا قالب نامعتبری دارد</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>این قالب قدیمی اشتراک دیگر پشتیبانی نمی‌شود</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>این پروتکل دیگر پشتیبانی نمی‌شود. پروتکل دیگری انتخاب کنید یا این کانتینر را از تنظیمات سرور حذف کنید.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>خطای اتصال VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>خطا هنگام دریافت پیکربندی از API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>این پیکربندی قبلاً به برنامه افزوده شده است</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>سرور پیکربندی خالی فرستاد</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>مهلت پاسخ سرور به درخواست API تمام شد</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>خطای SSL رخ داد</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>کلید عمومی AGW وجود ندارد</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>رمزگشایی پاسخ ممکن نشد</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>فهرست سرویس‌های در دسترس وجود ندارد</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>از سقف پیکربندی‌های مجاز برای هر اشتراک فراتر رفته‌اید</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>برای استفاده از این قابلیت، برنامه را به‌روزرسانی کنید</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>اشتراک Kestrel Yard شما منقضی شده است.
برای دیدن طرح‌های موجود، «طرح‌ها و تمدید» را باز کنید.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>پردازش خرید ممکن نشد</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>اشتراک فعالی پیدا نشد</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>اشتراک خریداری‌شده‌ای پیدا نشد. لطفاً ابتدا اشتراک بخرید</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>تأیید CAPTCHA لازم است</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA نادرست بود. لطفاً دوباره تلاش کنید</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA تازه شد. لطفاً دوباره تلاش کنید</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>درخواست‌ها بیش از حد است. لطفاً بعداً دوباره تلاش کنید</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>خریدی برای بازیابی نیست. اگر اشتراک فعال دارید، مطمئن شوید با همان حسابی که خرید کرده‌اید وارد شده‌اید.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>پرداخت شما در انتظار تأیید است. پرداخت را کامل کنید و سپس اشتراک را بازیابی کنید.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>خطای فایل: فایل باز نشد</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>خطای فایل: هنگام خواندن فایل خطا رخ داد</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>خطای فایل: دسترسی به فایل ممکن نیست</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>خطای فایل: خطای نامشخص</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>خطای فایل: خطای جدی</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>خطای فایل: عملیات لغو شد</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>تراکنش توسط کاربر لغو شد</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>خطای صورت‌حساب</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>خطای داخلی Google Play، لطفاً بعداً دوباره تلاش کنید</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>صورت‌حساب در دسترس نیست، لطفاً بعداً دوباره تلاش کنید</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>این اشتراک را از قبل دارید</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>اشتراک درخواستی برای خرید در دسترس نیست</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>هنگام انجام کار خطای شبکه رخ داد؛ اتصال اینترنت را بررسی کنید</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>خطای داخلی</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>سرویس SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (نسخه 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (نسخه 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (نسخه 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>این نمایه OpenVPN پشتیبانی نمی‌شود: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>خالی است.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>بیش از %1 نویسه دارد.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>خط %1 («%2») نویسه‌ای دارد که OpenVPN آن را به شکل دیگری می‌خواند.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>نویسه‌هایی غیر از متن ساده ASCII دارد.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>خط %1 («%2») از طولی که OpenVPN در یک خط می‌خواند بلندتر است (%3 نویسه).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>خط %1 («%2») نقل‌قولی دارد که هرگز بسته نمی‌شود یا بک‌اسلشی که OpenVPN آن را نمی‌خواند.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>خط %1: دستور «%2» یا آرگومان‌های آن مجاز نیست.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>خط %1: دستور «%2» بیش از یک بار آمده است.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>خط %1: این پروفایل بیش از %2 سرور («remote») را برای امتحانِ به‌نوبت نام می‌برد.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>خط %1: ‏OpenVPN ‏«%2» را در بالای نمایه‌ای که بلوک‌های «connection» دارد نادیده می‌گیرد؛ هر سرور و گزینه‌هایش را درون بلوک خودش بنویسید.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>بلوک درون‌خطی «%1» مجاز نیست یا یک بلوک PEM ندارد.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>«%1» الزامی وجود ندارد.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>نشانی سرور «%1» به صورت چهار عدد دهدهی نوشته نشده است</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>یک بلوک «connection» هرگز بسته نمی‌شود.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>بلوک «connection» که در خط %1 پایان می‌یابد «%2» ندارد.</translation>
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
        <translation>پیکربندی‌های قدیمی API v1 دیگر پشتیبانی نمی‌شوند. برای ادامه این سرور را حذف کنید.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>برای پاک کردن این پیکربندی قدیمی از گزینه حذف استفاده کنید.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>همه تنظیمات به مقدارهای پیش‌فرض برگشتند</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>نمایش</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>اتصال</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>قطع اتصال</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>رفتن به وب‌سایت</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>خروج از</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>نامشخص</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>قطع شد</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>در حال آماده‌سازی</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>در حال اتصال…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>در حال قطع اتصال…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>در حال اتصال دوباره…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>خطا</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>درگاه باید بین 1 و 65535 باشد</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: یک نشانی IP یا نام دامنه معتبر وارد کنید</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>میزبان: یک نشانی IP یا نام دامنه معتبر وارد کنید</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>مسیر باید با «/» شروع شود</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>قالب JSON نامعتبر است</translation>
    </message>
</context>
</TS>
