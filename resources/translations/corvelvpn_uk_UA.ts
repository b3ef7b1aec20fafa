<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="uk_UA">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>Адреса не схожа на дійсну IP-адресу</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>Додано DNS-сервер: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS-сервер уже є: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS-сервер видалено: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Не вдається відкрити файл: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>Не вдалося прочитати дані JSON із файлу: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Дані JSON у файлі не є масивом: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Імпорт завершено</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Експорт завершено</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Недоступно у вашому регіоні. Якщо VPN увімкнено, вимкніть його, поверніться на попередній екран і спробуйте ще раз.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Застосунок додано: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>Цей застосунок уже додано</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Вибрані застосунки додано</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Застосунок видалено: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Під’єднати</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Під’єднання…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Підготовка…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Під’єднано</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Від’єднання…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Повторне під’єднання…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG — спеціальний протокол Corvel на основі WireGuard. Він забезпечує високу швидкість і стабільну роботу навіть у найскладніших мережевих умовах.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>Не вдалося прочитати дані JSON: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>дані перевищують %1 МіБ</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Дані JSON не є масивом</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Сайт додано: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Сайт видалено: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Список сайтів очищено!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Не вдається відкрити файл: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Імпорт завершено</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Експорт завершено</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN під’єднано</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN від’єднано</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Один із DNS-серверів цього з’єднання має адресу, якої DNS-сервер мати не може (потрібна IPv4-адреса, відмінна від 0.0.0.0, loopback, багатоадресної чи зарезервованої). Виправте DNS-сервери в налаштуваннях</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>рядок %1: OpenVPN відхиляє «%2» поряд з іншим ключем каналу керування («tls-auth», «tls-crypt» і «tls-crypt-v2» виключають одне одного).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Ця конфігурація містить налаштування OpenVPN. Конфігурації OpenVPN можуть містити шкідливі скрипти, тож додавайте її, лише якщо повністю довіряєте постачальнику. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;В імпортованій конфігурації знайдено потенційно небезпечні рядки:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Інших таких рядків: щонайменше %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Інших таких рядків: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Недійсне посилання ssd: у JSON має бути поле %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Недійсне посилання ssd: поле JSON %1 має бути рядком</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Недійсне посилання ssd: поле JSON %1 має бути дійсним номером порту</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Недійсне посилання ssd: v2ray-core не підтримує шифрування rc4-md5</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Недійсне посилання ssd: поле JSON %1 має бути масивом</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Пропущено недійсний сервер ssd: сервер має бути об’єктом</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Пропущено недійсний сервер ssd: немає обов’язкового поля %1</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Пропущено недійсний сервер ssd: поле %1 має бути рядком</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Недійсне посилання ssd: має починатися з ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Недійсне посилання ssd: не вдалося прочитати base64</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Недійсне посилання ssd: не вдалося прочитати JSON</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Не знайдено двокрапку між методом і паролем</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>Не знайдено символ @ між паролем та іменем хоста</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Не знайдено двокрапку між іменем хоста та портом</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>У посиланні SS немає адреси сервера</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>У посиланні SS немає дійсного порту (1–65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>Посилання SS надто коротке</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>Недійсне посилання Trojan: немає хоста</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>Недійсне посилання Trojan: порту немає або він недійсний</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>Недійсне посилання Trojan: немає пароля</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>Посилання VLESS має починатися з vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>не вдалося прочитати посилання: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>порожній хост</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>немає порту</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>немає UUID</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>Рядок VMess має починатися з «vmess://»</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>Рядок VMess має бути дійсним рядком base64</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON не може бути порожнім</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>Поле add відсутнє.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>Поле id відсутнє.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>Поле port відсутнє або не є дійсним портом.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>Адреса vmess:// недійсна</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Недійсний протокол streamSettings: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>В адресі vmess:// немає хоста</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>В адресі vmess:// немає порту</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>В адресі vmess:// немає ідентифікатора користувача</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Сайт у мережі Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Служба обміну файлами SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>Проксі-сервер SOCKS5</translation>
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
        <translation>CorvelWG — спеціальний протокол родини Kestrel Yard на основі WireGuard. Він швидкий і стабільно працює у складних мережах.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Цей протокол більше не підтримується.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN — найпоширеніший VPN-протокол із гнучкими налаштуваннями. Для обміну ключами він використовує власний протокол безпеки з SSL/TLS.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard — популярний VPN-протокол із високою продуктивністю, високою швидкістю та низьким енергоспоживанням.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay із REALITY маскує VPN-трафік під веб-трафік і захищає від активного зондування. Його важко виявити, і він швидкий.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec — сучасний і стабільний протокол, трохи швидший за інші, що відновлює з’єднання після втрати сигналу. Нові версії Android та iOS підтримують його без додаткових застосунків.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Розгорніть сайт WordPress у мережі Tor за два кліки.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Замініть поточний DNS-сервер своїм. Це підвищить рівень приватності.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Створіть на своєму сервері сховище для безпечного зберігання й передавання файлів.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Проксі-сервер Telegram MTProto</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Проксі-сервер Telemt MTProto для Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Проксі Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN — один із найпопулярніших і найнадійніших VPN-протоколів. Він використовує шифрування SSL/TLS, працює на багатьох пристроях і системах та має відкритий код. Він добре поєднує швидкість і безпеку, але його трафік легко розпізнають системи DPI.

Особливості:
* Доступний на всіх платформах Kestrel Yard
* Звичайне енергоспоживання на мобільних пристроях
* Гнучке налаштування
* Працює через TCP і UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard — сучасний спрощений VPN-протокол із фіксованим шифруванням. У нього менша затримка й вища швидкість, ніж в OpenVPN, але його легко розпізнають системи DPI.

Особливості:
* Доступний на всіх платформах Kestrel Yard
* Низьке енергоспоживання
* Мінімальне налаштування
* Легко виявляється системами DPI
* Працює через UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG базується на WireGuard і додає обфускацію, завдяки якій його трафік схожий на звичайний.

Особливості:
* Доступний на всіх платформах Kestrel Yard
* Низька витрата заряду
* Мінімум налаштувань
* Не розпізнається системами DPI
* Працює через UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY створено для регіонів із суворою цензурою. Він розпізнає системи цензури під час рукостискання TLS і перенаправляє підозрілий трафік на справжній сайт, наприклад www.example.org, зі справжніми сертифікатами TLS. На відміну від VMess, VLESS та XTLS-Vision, він має вбудоване розпізнавання «свій — чужий».

Особливості:
* Стійкий до активного зондування та DPI
* Не потребує особливого налаштування
* Ефективний у регіонах із суворою цензурою
* Мінімальна витрата заряду
* Працює через TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 з IPSec швидко перепід’єднується після зміни мережі, але його легко розпізнають системи DPI.

Особливості:
* У Kestrel Yard доступний лише у Windows
* Низька витрата заряду
* Мінімальне налаштування
* Розпізнається системами DPI
* Працює через UDP-порти 500 і 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>Служба DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Після встановлення на вашому сервері з’явиться файлове сховище. Під’єднуйтеся до нього через FileZilla чи інший клієнт SFTP або підключіть його як диск на комп’ютері.

Докладніше — у розділі підтримки «Створення файлового сховища SFTP».</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Проксі MTProto для клієнтів Telegram. Режим FakeTLS допомагає проти блокувань DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Проксі MTProto на основі Telemt із режимами secure і TLS fronting та додатковим маскуванням трафіку.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Проксі Telegram WEB: клієнти під’єднуються через HTTPS до імені хоста, а сервер передає трафік офіційному MTProxy. Потрібні домен, порти 80 і 443 та застосунок Telegram із підтримкою WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Автоматично</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>Буде встановлено протокол CorvelWG. Він швидкий і стабільно працює навіть у найскладніших мережах.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Помилок немає</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Невідома помилка</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Функцію не реалізовано</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>Фонова служба не запущена</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>Вибраний протокол не підтримується на цій платформі</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Не вдалося перевірити сервер</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>Порт сервера вже зайнятий. Перевірте, чи немає іншої програми</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Помилка сервера: немає контейнера Docker</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Помилка сервера: збій Docker</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Встановлення скасовано користувачем</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>Користувач не входить до групи sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Помилка сервера: помилка менеджера пакетів</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>Пакет sudo не встановлено на сервері</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>Домашній каталог користувача сервера недоступний</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Дію не дозволено в sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Потрібен пароль користувача</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Помилка Docker: runc не працює з cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Помилка сервера: точки монтування cgroup не існує</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Помилка Docker: досягнуто ліміту завантажень</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Помилка сервера: застаре ядро Linux</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Помилка сервера: конфігурація сервера XRay недійсна або не читається</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Помилка сервера: сервер XRay не має клієнтів VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Помилка сервера: не вдалося прочитати ключі XRay Reality із сервера</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Помилка сервера: типове середовище виконання контейнерів для цього сервера не підтримується.
 Установіть Docker Engine на сервер вручну й спробуйте ще раз.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Помилка середовища виконання контейнерів: служба не запущена.
 Перевірте службу на сервері або зачекайте приблизно хвилину й спробуйте ще раз.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH-запит відхилено</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH-запит перервано</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Внутрішня помилка SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Недійсний закритий ключ або парольна фраза</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>Формат вибраного закритого ключа не підтримується, використовуйте ключі openssh ED25519 або PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Час під’єднання до сервера вичерпано</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>Помилка SCP: загальний збій</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>Немає конфігурації OpenVPN</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Помилка сервера керування OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Цей профіль OpenVPN не підтримується</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>Немає виконуваного файлу OpenVPN</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Помилка служби під’єднання KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Не вдається під’єднатися: активне інше VPN-з’єднання</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>Не вдається налаштувати мережевий адаптер OpenVPN TAP</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Помилка пулу VPN: немає вільних адрес</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>Збій OpenSSL</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>Цей VPN-маршрут не має доступу до інтернету. Спробуйте інший вузол.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>Проксі-рушій цієї збірки не підтримує одне з налаштувань сервера</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>У конфігурації немає контейнерів і облікових даних для під’єднання до сервера</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Не вдається відкрити файл конфігурації</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>VPN-протоколи не встановлено.
 Спершу встановіть VPN-контейнер</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Резервні копії не можна імпортувати тут. Скористайтеся «Відновити з резервної копії».</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>Файл резервної копії пошкоджено або він має недійсний формат</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Цей застарілий формат підписки більше не підтримується</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Цей протокол більше не підтримується. Виберіть інший протокол або видаліть цей контейнер у налаштуваннях сервера.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>Помилка VPN-з’єднання</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Помилка під час отримання конфігурації з API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Цю конфігурацію вже додано до застосунку</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>Сервер повернув порожню конфігурацію</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Час відповіді сервера на запит API вичерпано</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Сталася помилка SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Немає відкритого ключа AGW</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Не вдалося розшифрувати відповідь</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Немає списку доступних служб</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>Перевищено ліміт конфігурацій для підписки</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Оновіть застосунок, щоб користуватися цією функцією</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Термін вашої підписки Kestrel Yard минув.
Відкрийте «Тарифи й продовження», щоб переглянути доступні тарифи.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Не вдалося обробити покупку</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Активну підписку не знайдено</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Придбаних підписок не знайдено. Спершу оформіть підписку</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>Потрібна перевірка CAPTCHA</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>Неправильна CAPTCHA. Спробуйте ще раз</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA оновлено. Спробуйте ще раз</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Забагато запитів. Спробуйте пізніше</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Немає покупок для відновлення. Якщо у вас є активна підписка, переконайтеся, що ввійшли в обліковий запис, з якого її оплачено.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Ваш платіж очікує підтвердження. Завершіть оплату, а потім відновіть підписку.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Помилка файлу: не вдалося відкрити файл</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Помилка файлу: помилка під час читання файлу</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Помилка файлу: немає доступу до файлу</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Помилка файлу: невідома помилка</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Помилка файлу: критична помилка</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Помилка файлу: операцію перервано</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>Транзакцію скасовано користувачем</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Помилка оплати</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Внутрішня помилка Google Play, спробуйте пізніше</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>Оплата недоступна, спробуйте пізніше</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>У вас уже є ця підписка</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>Запитана підписка недоступна для купівлі</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Під час операції сталася помилка мережі, перевірте під’єднання до інтернету</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Внутрішня помилка</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>Служба SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (версія 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (версія 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (версія 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Цей профіль OpenVPN не підтримується: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>він порожній.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>він довший за %1 символів.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>рядок %1 («%2») містить символ, який OpenVPN прочитає інакше.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>він містить символи, крім простого тексту ASCII.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>рядок %1 («%2») довший, ніж OpenVPN читає за один рядок (%3 символів).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>рядок %1 («%2») містить незакриту лапку або зворотну скісну риску, яку OpenVPN не читає.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>рядок %1: директиву «%2» або її аргументи не дозволено.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>рядок %1: директиву «%2» вказано кілька разів.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>рядок %1: профіль вказує понад %2 серверів («remote») для почергових спроб.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>рядок %1: OpenVPN пропускає «%2» на початку профілю з блоками «connection»; вкажіть кожен сервер і його параметри всередині його блоку.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>вбудований блок «%1» не дозволено або він не містить один блок PEM.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>немає обов’язкового «%1».</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>Адресу сервера «%1» записано не чотирма десятковими числами</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>блок «connection» не закрито.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>у блоці «connection», що закінчується в рядку %1, немає «%2».</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>Сервер</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>Конфігурації застарілого API v1 більше не підтримуються. Видаліть цей сервер, щоб продовжити.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Видаліть цю застарілу конфігурацію дією видалення.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Усі налаштування скинуто до типових значень</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Показати</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Під’єднати</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Від’єднати</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Відкрити сайт</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Вийти з</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Невідомо</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Від’єднано</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Підготовка</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Під’єднання…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Під’єднано</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Від’єднання…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Повторне під’єднання…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Помилка</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>Порт має бути в діапазоні від 1 до 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: введіть дійсну IP-адресу або доменне ім’я</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Хост: введіть дійсну IP-адресу або доменне ім’я</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>Шлях має починатися з «/»</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Недійсний формат JSON</translation>
    </message>
</context>
</TS>
