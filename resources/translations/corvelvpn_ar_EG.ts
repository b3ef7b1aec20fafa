<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ar_EG">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>لا يبدو أن العنوان عنوان IP صالح</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>تمت إضافة خادم DNS: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>خادم DNS موجود بالفعل: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>تمت إزالة خادم DNS: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>تعذّر فتح الملف: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>تعذّرت قراءة بيانات JSON من الملف: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>بيانات JSON في الملف ليست قائمة: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>اكتمل الاستيراد</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>اكتمل التصدير</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;غير متاح في منطقتك. إذا كان VPN مفعّلًا، فأوقفه وارجع إلى الشاشة السابقة ثم حاول مرة أخرى.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>تمت إضافة التطبيق: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>التطبيق مضاف بالفعل</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>تمت إضافة التطبيقات المحددة</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>تمت إزالة التطبيق: %1</translation>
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
        <translation>جارٍ الاتصال…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>جارٍ التجهيز…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>جارٍ قطع الاتصال…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>جارٍ إعادة الاتصال…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG بروتوكول خاص من Corvel مبني على WireGuard. يوفر سرعة اتصال عالية ويعمل بثبات حتى في أصعب ظروف الشبكة.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>تعذّرت قراءة بيانات JSON: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>البيانات أكبر من %1 ميبيبايت</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>بيانات JSON ليست قائمة</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>تمت إضافة الموقع: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>تمت إزالة الموقع: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>تم مسح قائمة المواقع!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>تعذّر فتح الملف: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>اكتمل الاستيراد</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>اكتمل التصدير</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>تم اتصال VPN</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>تم قطع اتصال VPN</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>أحد خوادم DNS لهذا الاتصال ليس عنوانًا يصلح لخادم DNS (عنوان IPv4 غير 0.0.0.0 أو عنوان الاسترجاع أو البث المتعدد أو المحجوز). صحّح خوادم DNS في الإعدادات</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>السطر %1: يرفض OpenVPN &quot;%2&quot; إلى جانب مفتاح آخر لقناة التحكم (&quot;tls-auth&quot; و&quot;tls-crypt&quot; و&quot;tls-crypt-v2&quot; يستبعد كل منها الآخر).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>تحتوي هذه الإعدادات على إعداد OpenVPN. قد تتضمن إعدادات OpenVPN نصوصًا برمجية ضارة، لذا لا تضفها إلا إذا كنت تثق تمامًا بمزوّدها. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;وُجدت في الإعدادات المستوردة أسطر قد تكون خطرة:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;أسطر أخرى من هذا النوع: %1 على الأقل</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;أسطر أخرى من هذا النوع: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>رابط ssd غير صالح: يجب أن يوجد الحقل %1 في JSON</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>رابط ssd غير صالح: يجب أن يكون حقل JSON %1 نصًا</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>رابط ssd غير صالح: يجب أن يكون حقل JSON %1 رقم منفذ صالحًا</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>رابط ssd غير صالح: v2ray-core لا يدعم تشفير rc4-md5</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>رابط ssd غير صالح: يجب أن يكون حقل JSON %1 قائمة</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>تم تخطي خادم ssd غير صالح: يجب أن يكون الخادم كائنًا</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>تم تخطي خادم ssd غير صالح: الحقل المطلوب %1 مفقود</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>تم تخطي خادم ssd غير صالح: يجب أن يكون الحقل %1 نصًا</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>رابط ssd غير صالح: يجب أن يبدأ بـ ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>رابط ssd غير صالح: فشلت قراءة base64</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>رابط ssd غير صالح: فشلت قراءة JSON</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>تعذّر العثور على النقطتين بين طريقة التشفير وكلمة المرور</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>تعذّر العثور على الرمز @ بين كلمة المرور واسم المضيف</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>تعذّر العثور على النقطتين بين اسم المضيف والمنفذ</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>لا يحتوي رابط SS على عنوان خادم</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>لا يحتوي رابط SS على منفذ صالح (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>رابط SS قصير جدًا</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>رابط Trojan غير صالح: المضيف مفقود</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>رابط Trojan غير صالح: المنفذ مفقود أو غير صالح</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>رابط Trojan غير صالح: كلمة المرور مفقودة</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>يجب أن يبدأ رابط VLESS بـ vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>فشلت قراءة الرابط: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>المضيف فارغ</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>المنفذ مفقود</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID مفقود</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>يجب أن يبدأ نص VMess بـ «vmess://»</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>يجب أن يكون نص VMess نص base64 صالحًا</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>يجب ألا يكون JSON فارغًا</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>الحقل add غير موجود.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>الحقل id غير موجود.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>الحقل port غير موجود أو ليس منفذًا صالحًا.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>رابط vmess:// غير صالح</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>بروتوكول streamSettings غير صالح: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>رابط vmess:// بلا مضيف</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>رابط vmess:// بلا منفذ</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>رابط vmess:// بلا معرّف مستخدم</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>موقع ويب على شبكة Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>خدمة مشاركة الملفات عبر SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>خادم وكيل SOCKS5</translation>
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
        <translation>CorvelWG بروتوكول خاص من عائلة Kestrel Yard مبني على WireGuard. يوفر سرعة عالية وعملًا ثابتًا في الشبكات الصعبة.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>لم يعد هذا البروتوكول مدعومًا.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN هو أشهر بروتوكولات VPN، ويتيح إعدادات مرنة. يستخدم بروتوكول أمان خاصًا به مع SSL/TLS لتبادل المفاتيح.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard بروتوكول VPN شائع يتميز بأداء عالٍ وسرعة كبيرة واستهلاك منخفض للطاقة.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>يموّه XRay مع REALITY حركة VPN لتبدو حركة ويب ويحمي من الفحص النشط. يصعب اكتشافه وهو سريع.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec بروتوكول حديث ومستقر، أسرع قليلًا من غيره، يستعيد الاتصال بعد فقدان الإشارة. تدعمه إصدارات Android وiOS الحديثة مباشرة.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>انشر موقع WordPress على شبكة Tor بنقرتين.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>استبدل خادم DNS الحالي بخادمك الخاص لزيادة مستوى خصوصيتك.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>أنشئ خزانة ملفات على خادمك لتخزين الملفات ونقلها بأمان.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>خادم وكيل MTProto لـ Telegram</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>خادم وكيل Telemt MTProto لـ Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>وكيل Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN من أشهر بروتوكولات VPN وأكثرها موثوقية. يستخدم تشفير SSL/TLS ويعمل على أجهزة وأنظمة كثيرة وهو مفتوح المصدر. يوازن جيدًا بين السرعة والأمان، لكن أنظمة DPI تتعرف على حركته بسهولة.

المزايا:
* متاح على كل منصات Kestrel Yard
* استهلاك طاقة عادي على الأجهزة المحمولة
* إعدادات مرنة
* يعمل عبر TCP وUDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard بروتوكول VPN حديث ومبسّط بتشفير ثابت. زمن استجابته أقل وسرعته أعلى من OpenVPN، لكن أنظمة DPI تتعرف عليه بسهولة.

المزايا:
* متاح على كل منصات Kestrel Yard
* استهلاك منخفض للطاقة
* إعدادات قليلة
* تكتشفه أنظمة DPI بسهولة
* يعمل عبر UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>يعتمد CorvelWG على WireGuard ويضيف تمويهًا يجعل حركته تبدو كحركة عادية.

المزايا:
* متاح على كل منصات Kestrel Yard
* استهلاك منخفض للبطارية
* إعدادات قليلة
* لا تتعرف عليه أنظمة DPI
* يعمل عبر UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>صُمّم REALITY للمناطق ذات الرقابة الشديدة. يتعرف على أنظمة الرقابة أثناء مصافحة TLS ويحوّل الحركة المشبوهة إلى موقع شرعي مثل www.example.org بشهادات TLS حقيقية. وعلى خلاف VMess وVLESS وXTLS-Vision، يتضمن تمييزًا مدمجًا بين الصديق والعدو.

المزايا:
* يقاوم الفحص النشط وDPI
* لا يحتاج إلى إعدادات خاصة
* فعّال في المناطق ذات الرقابة الشديدة
* أقل استهلاك للبطارية
* يعمل عبر TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>يعيد IKEv2 مع IPSec الاتصال بسرعة عند تغيّر الشبكة، لكن أنظمة DPI تتعرف عليه بسهولة.

المزايا:
* متاح في Kestrel Yard على Windows فقط
* استهلاك منخفض للبطارية
* إعدادات قليلة
* تكتشفه أنظمة DPI
* يعمل عبر منفذي UDP رقم 500 و4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>خدمة DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>بعد التثبيت تُنشأ مساحة تخزين ملفات على خادمك. يمكنك الوصول إليها عبر FileZilla أو برامج SFTP الأخرى، أو تركيبها كقرص على الكمبيوتر.

المزيد في قسم الدعم تحت «إنشاء مساحة تخزين ملفات SFTP».</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>وكيل MTProto لتطبيقات Telegram. يساعد وضع FakeTLS على تجاوز حجب DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>وكيل MTProto يعمل بـ Telemt مع وضعي secure وTLS fronting وتمويه اختياري للحركة.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>وكيل Telegram WEB: تتصل التطبيقات عبر HTTPS باسم مضيف، ويمرّر الخادم الحركة إلى MTProxy الرسمي. يحتاج إلى نطاق والمنفذين 80 و443 وتطبيق Telegram يدعم WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>تلقائي</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>سيُثبَّت بروتوكول CorvelWG. يوفر سرعة عالية ويعمل بثبات حتى في أصعب الشبكات.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>لا يوجد خطأ</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>خطأ غير معروف</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>الوظيفة غير منفّذة</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>خدمة الخلفية لا تعمل</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>البروتوكول المحدد غير مدعوم على هذه المنصة</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>فشل التحقق من الخادم</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>منفذ الخادم مستخدم بالفعل. تحقّق من وجود برنامج آخر</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>خطأ في الخادم: حاوية Docker مفقودة</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>خطأ في الخادم: فشل Docker</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>ألغى المستخدم التثبيت</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>المستخدم ليس عضوًا في مجموعة sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>خطأ في الخادم: خطأ في مدير الحزم</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>حزمة sudo غير مثبّتة مسبقًا على الخادم</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>تعذّر الوصول إلى المجلد الرئيسي لمستخدم الخادم</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>الإجراء غير مسموح به في sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>كلمة مرور المستخدم مطلوبة</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>خطأ Docker: لا يعمل runc مع cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>خطأ في الخادم: نقطة تركيب cgroup غير موجودة</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>خطأ Docker: تم بلوغ حد التنزيل</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>خطأ في الخادم: نواة Linux قديمة جدًا</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>خطأ في الخادم: إعدادات خادم XRay غير صالحة أو غير قابلة للقراءة</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>خطأ في الخادم: لا يوجد عملاء VLESS على خادم XRay</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>خطأ في الخادم: تعذّرت قراءة مفاتيح XRay Reality من الخادم</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>خطأ في الخادم: بيئة تشغيل الحاويات الافتراضية لهذا الخادم غير مدعومة.
 ثبّت Docker Engine يدويًا على الخادم وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>خطأ في بيئة تشغيل الحاويات: الخدمة لا تعمل.
 تحقّق من الخدمة على الخادم أو انتظر دقيقة تقريبًا وحاول مرة أخرى.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>رُفض طلب SSH</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>انقطع طلب SSH</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>خطأ داخلي في SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>مفتاح خاص غير صالح أو عبارة مرور غير صحيحة</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>تنسيق المفتاح الخاص غير مدعوم؛ استخدم مفاتيح openssh ED25519 أو PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>انتهت مهلة الاتصال بالخادم</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>خطأ SCP: فشل عام</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>إعدادات OpenVPN مفقودة</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>خطأ في خادم إدارة OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>ملف تعريف OpenVPN هذا غير مدعوم</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>برنامج OpenVPN مفقود</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>خطأ في خدمة اتصال KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>تعذّر الاتصال: اتصال VPN آخر نشط</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>تعذّر إعداد محوّل شبكة OpenVPN TAP</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>خطأ في مجموعة عناوين VPN: لا توجد عناوين متاحة</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>فشل OpenSSL</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>تعذّر على مسار VPN الوصول إلى الإنترنت. جرّب عقدة أخرى.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>محرك الوكيل في هذا الإصدار لا يدعم أحد إعدادات هذا الخادم</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>لا تحتوي الإعدادات على حاويات أو بيانات اعتماد للاتصال بالخادم</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>تعذّر فتح ملف الإعدادات</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>بروتوكولات VPN غير مثبّتة.
 ثبّت حاوية VPN أولًا</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>لا يمكن استيراد ملفات النسخ الاحتياطي هنا. استخدم «الاستعادة من نسخة احتياطية».</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>ملف النسخة الاحتياطية تالف أو تنسيقه غير صالح</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>تنسيق الاشتراك القديم هذا لم يعد مدعومًا</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>لم يعد هذا البروتوكول مدعومًا. اختر بروتوكولًا آخر أو أزل هذه الحاوية من إعدادات الخادم.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>خطأ في اتصال VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>خطأ أثناء جلب الإعدادات من API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>هذه الإعدادات مضافة بالفعل إلى التطبيق</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>أرسل الخادم إعدادات فارغة</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>انتهت مهلة ردّ الخادم على طلب API</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>حدث خطأ SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>المفتاح العام لـ AGW مفقود</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>تعذّر فك تشفير الرد</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>قائمة الخدمات المتاحة مفقودة</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>تم تجاوز الحد المسموح من الإعدادات لكل اشتراك</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>يُرجى تحديث التطبيق لاستخدام هذه الميزة</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>انتهى اشتراكك في Kestrel Yard.
افتح «الخطط والتجديد» لعرض الخطط المتاحة.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>تعذّرت معالجة الشراء</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>لم يُعثر على اشتراك فعّال</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>لم يُعثر على اشتراكات مشتراة. يُرجى شراء اشتراك أولًا</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>مطلوب التحقق عبر CAPTCHA</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>رمز CAPTCHA غير صحيح. يُرجى المحاولة مرة أخرى</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>تم تحديث CAPTCHA. يُرجى المحاولة مرة أخرى</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>طلبات كثيرة جدًا. يُرجى المحاولة لاحقًا</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>لا توجد مشتريات لاستعادتها. إذا كان لديك اشتراك فعّال، فتأكد من تسجيل الدخول بالحساب الذي استُخدم في الشراء.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>دفعتك بانتظار التأكيد. أكمل الدفع ثم استعد اشتراكك.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>خطأ في الملف: تعذّر فتح الملف</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>خطأ في الملف: حدث خطأ أثناء القراءة</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>خطأ في الملف: تعذّر الوصول إلى الملف</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>خطأ في الملف: حدث خطأ غير محدد</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>خطأ في الملف: حدث خطأ فادح</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>خطأ في الملف: أُلغيت العملية</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>ألغى المستخدم المعاملة</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>خطأ في الفوترة</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>خطأ داخلي في Google Play، يُرجى المحاولة لاحقًا</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>الفوترة غير متاحة، يُرجى المحاولة لاحقًا</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>أنت تملك هذا الاشتراك بالفعل</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>الاشتراك المطلوب غير متاح للشراء</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>حدث خطأ في الشبكة أثناء العملية، تحقّق من الاتصال بالإنترنت</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>خطأ داخلي</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>خدمة SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (الإصدار 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (الإصدار 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (الإصدار 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>ملف تعريف OpenVPN هذا غير مدعوم: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>إنه فارغ.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>إنه أطول من %1 حرف.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>السطر %1 («%2») يحتوي على حرف سيقرؤه OpenVPN بشكل مختلف.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>يحتوي على أحرف غير نص ASCII العادي.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>السطر %1 («%2») أطول مما يقرؤه OpenVPN كسطر واحد (%3 حرف).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>السطر %1 («%2») يحوي علامة اقتباس لا تُغلق أو شرطة مائلة عكسية لا يقرؤها OpenVPN.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>السطر %1: الأمر «%2» أو وسائطه غير مسموح بها.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>السطر %1: الأمر «%2» مذكور أكثر من مرة.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>السطر %1: يذكر الملف أكثر من %2 خادمًا («remote») تُجرَّب بالتناوب.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>السطر %1: يتجاهل OpenVPN ‏«%2» في أعلى ملف تعريف يحوي كتل «connection»؛ اكتب كل خادم وخياراته داخل كتلته.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>الكتلة المضمّنة «%1» غير مسموح بها أو لا تحتوي على كتلة PEM واحدة.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>«%1» المطلوب مفقود.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>عنوان الخادم «%1» غير مكتوب بأربعة أعداد عشرية</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>كتلة «connection» لا تُغلق أبدًا.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>كتلة «connection» المنتهية في السطر %1 لا تحتوي على «%2».</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>الخادم</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>لم تعد إعدادات API v1 القديمة مدعومة. أزل هذا الخادم للمتابعة.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>استخدم إجراء الإزالة لحذف هذه الإعدادات القديمة.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>تمت إعادة كل الإعدادات إلى قيمها الافتراضية</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>إظهار</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>اتصال</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>قطع الاتصال</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>زيارة الموقع</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>إنهاء</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>غير معروف</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>غير متصل</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>جارٍ التجهيز</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>جارٍ الاتصال…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>متصل</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>جارٍ قطع الاتصال…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>جارٍ إعادة الاتصال…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>خطأ</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>يجب أن يكون المنفذ بين 1 و65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: أدخل عنوان IP أو اسم نطاق صالحًا</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>المضيف: أدخل عنوان IP أو اسم نطاق صالحًا</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>يجب أن يبدأ المسار بـ «/»</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>تنسيق JSON غير صالح</translation>
    </message>
</context>
</TS>
