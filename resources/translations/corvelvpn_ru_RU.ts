<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>Адрес не похож на действительный IP-адрес</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>Добавлен DNS-сервер: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS-сервер уже есть: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS-сервер удалён: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Не удаётся открыть файл: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>Не удалось разобрать JSON из файла: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Данные JSON в файле не являются массивом: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Импорт завершён</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Экспорт завершён</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Недоступно в вашем регионе. Если VPN включён, отключите его, вернитесь на предыдущий экран и попробуйте снова.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Приложение добавлено: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>Это приложение уже добавлено</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Выбранные приложения добавлены</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Приложение удалено: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Подготовка…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Отключение…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Переподключение…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG — специальный протокол Corvel на основе WireGuard. Он обеспечивает высокую скорость и стабильную работу даже в самых сложных сетевых условиях.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>Не удалось разобрать данные JSON: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>данные больше %1 МиБ</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Данные JSON не являются массивом</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Сайт добавлен: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Сайт удалён: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Список сайтов очищен!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Не удаётся открыть файл: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Импорт завершён</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Экспорт завершён</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN подключён</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN отключён</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Один из DNS-серверов этого подключения имеет адрес, которого у DNS-сервера быть не может (нужен IPv4-адрес, отличный от 0.0.0.0, loopback, многоадресного или зарезервированного). Исправьте DNS-серверы в настройках</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>строка %1: OpenVPN отклоняет «%2» рядом с другим ключом канала управления («tls-auth», «tls-crypt» и «tls-crypt-v2» исключают друг друга).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Эта конфигурация содержит настройки OpenVPN. Конфигурации OpenVPN могут включать вредоносные скрипты, поэтому добавляйте её, только если полностью доверяете её поставщику. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;В импортированной конфигурации найдены потенциально опасные строки:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Других таких строк: не менее %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Других таких строк: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Неверная ссылка ssd: в JSON должно быть поле %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Неверная ссылка ssd: поле JSON %1 должно быть строкой</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Неверная ссылка ssd: поле JSON %1 должно быть допустимым номером порта</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Неверная ссылка ssd: шифрование rc4-md5 не поддерживается v2ray-core</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Неверная ссылка ssd: поле JSON %1 должно быть массивом</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Пропущен неверный сервер ssd: сервер должен быть объектом</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Пропущен неверный сервер ssd: нет обязательного поля %1</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Пропущен неверный сервер ssd: поле %1 должно быть строкой</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Неверная ссылка ssd: должна начинаться с ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Неверная ссылка ssd: не удалось разобрать base64</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Неверная ссылка ssd: не удалось разобрать JSON</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Не найдено двоеточие между методом и паролем</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>Не найден символ @ между паролем и именем хоста</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Не найдено двоеточие между именем хоста и портом</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>В ссылке SS нет адреса сервера</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>В ссылке SS нет допустимого порта (1–65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>Ссылка SS слишком короткая</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>Неверная ссылка Trojan: нет хоста</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>Неверная ссылка Trojan: порт отсутствует или недопустим</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>Неверная ссылка Trojan: нет пароля</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>Ссылка VLESS должна начинаться с vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>не удалось разобрать ссылку: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>пустой хост</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>нет порта</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>нет UUID</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>Строка VMess должна начинаться с «vmess://»</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>Строка VMess должна быть допустимой строкой base64</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON не должен быть пустым</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>Поле add отсутствует.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>Поле id отсутствует.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>Поле port отсутствует или не является допустимым портом.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>Ссылка vmess:// недопустима</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Недопустимый протокол streamSettings: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>В ссылке vmess:// нет хоста</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>В ссылке vmess:// нет порта</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>В ссылке vmess:// нет идентификатора пользователя</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Сайт в сети Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Сервис обмена файлами SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>Прокси-сервер SOCKS5</translation>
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
        <translation>CorvelWG — специальный протокол семейства Kestrel Yard на основе WireGuard. Он обеспечивает высокую скорость и стабильную работу в сложных сетях.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Этот протокол больше не поддерживается.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN — самый популярный VPN-протокол с гибкими настройками. Он использует собственный протокол безопасности с SSL/TLS для обмена ключами.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard — популярный VPN-протокол с высокой производительностью, высокой скоростью и низким энергопотреблением.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay с REALITY маскирует VPN-трафик под веб-трафик и защищает от активного зондирования. Его трудно обнаружить, и он быстрый.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec — современный и стабильный протокол, немного быстрее других, восстанавливает подключение после потери сигнала. Поддерживается в новых версиях Android и iOS без дополнительных приложений.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Разверните сайт WordPress в сети Tor в два клика.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Замените текущий DNS-сервер своим. Это повысит уровень приватности.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Создайте на своём сервере хранилище для безопасного хранения и передачи файлов.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Прокси-сервер Telegram MTProto</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Прокси-сервер Telemt MTProto для Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Прокси Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN — один из самых популярных и надёжных VPN-протоколов. Он использует шифрование SSL/TLS, работает на многих устройствах и системах и имеет открытый исходный код. Он хорошо сочетает скорость и безопасность, но его трафик легко распознают системы DPI.

Особенности:
* Доступен на всех платформах Kestrel Yard
* Обычное энергопотребление на мобильных устройствах
* Гибкая настройка
* Работает по TCP и UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard — современный упрощённый VPN-протокол с фиксированным шифрованием. У него ниже задержка и выше скорость, чем у OpenVPN, но его легко распознают системы DPI.

Особенности:
* Доступен на всех платформах Kestrel Yard
* Низкое энергопотребление
* Минимальная настройка
* Легко распознаётся системами DPI
* Работает по UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG основан на WireGuard и добавляет обфускацию, из-за которой его трафик выглядит как обычный.

Особенности:
* Доступен на всех платформах Kestrel Yard
* Низкий расход батареи
* Минимум настроек
* Не распознаётся системами DPI
* Работает по UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY создан для регионов с жёсткой цензурой. Он распознаёт системы цензуры при рукопожатии TLS и перенаправляет подозрительный трафик на настоящий сайт, например www.example.org, с подлинными сертификатами TLS. В отличие от VMess, VLESS и XTLS-Vision, в нём встроено распознавание «свой — чужой».

Особенности:
* Устойчив к активному зондированию и DPI
* Не требует особой настройки
* Эффективен в регионах с жёсткой цензурой
* Минимальный расход батареи
* Работает по TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 с IPSec быстро переподключается при смене сети, но легко распознаётся системами DPI.

Особенности:
* В Kestrel Yard доступен только в Windows
* Низкий расход батареи
* Минимальная настройка
* Распознаётся системами DPI
* Работает по UDP через порты 500 и 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>Служба DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>После установки на вашем сервере появится файловое хранилище. Подключайтесь к нему через FileZilla или другой клиент SFTP либо подключите его как диск на компьютере.

Подробнее — в разделе поддержки «Создание файлового хранилища SFTP».</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Прокси MTProto для клиентов Telegram. Режим FakeTLS помогает против блокировок DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Прокси MTProto на базе Telemt с режимами secure и TLS fronting и дополнительной маскировкой трафика.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Прокси Telegram WEB: клиенты подключаются по HTTPS к имени хоста, а сервер передаёт трафик официальному MTProxy. Нужны домен, порты 80 и 443 и приложение Telegram с поддержкой WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Автоматически</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>Будет установлен протокол CorvelWG. Он обеспечивает высокую скорость и стабильную работу даже в самых сложных сетях.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Ошибок нет</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Неизвестная ошибка</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Функция не реализована</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>Фоновая служба не запущена</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>Выбранный протокол не поддерживается на этой платформе</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Не удалось проверить сервер</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>Порт сервера уже занят. Проверьте, нет ли другой программы</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Ошибка сервера: нет контейнера Docker</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Ошибка сервера: сбой Docker</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Установка отменена пользователем</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>Пользователь не состоит в группе sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Ошибка сервера: ошибка менеджера пакетов</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>Пакет sudo не установлен на сервере</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>Домашний каталог пользователя сервера недоступен</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Действие не разрешено в sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Требуется пароль пользователя</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Ошибка Docker: runc не работает с cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Ошибка сервера: точка монтирования cgroup не существует</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Ошибка Docker: достигнут лимит загрузок</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Ошибка сервера: слишком старое ядро Linux</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Ошибка сервера: конфигурация сервера XRay недействительна или не читается</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Ошибка сервера: у сервера XRay нет клиентов VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Ошибка сервера: не удалось прочитать ключи XRay Reality с сервера</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Ошибка сервера: среда выполнения контейнеров по умолчанию для этого сервера не поддерживается.
 Установите Docker Engine на сервер вручную и попробуйте снова.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Ошибка среды выполнения контейнеров: служба не запущена.
 Проверьте службу на сервере или подождите около минуты и попробуйте снова.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH-запрос отклонён</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH-запрос прерван</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Внутренняя ошибка SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Неверный закрытый ключ или парольная фраза</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>Формат выбранного закрытого ключа не поддерживается, используйте ключи openssh ED25519 или PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Время подключения к серверу истекло</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>Ошибка SCP: общий сбой</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>Нет конфигурации OpenVPN</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Ошибка сервера управления OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Этот профиль OpenVPN не поддерживается</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>Нет исполняемого файла OpenVPN</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Ошибка службы подключения KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Не удаётся подключиться: активно другое VPN-подключение</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>Не удаётся настроить сетевой адаптер OpenVPN TAP</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Ошибка пула VPN: нет свободных адресов</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>Сбой OpenSSL</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>Через этот VPN-маршрут нет доступа в интернет. Попробуйте другой узел.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>Прокси-движок этой сборки не поддерживает одну из настроек сервера</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>В конфигурации нет контейнеров и учётных данных для подключения к серверу</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Не удаётся открыть файл конфигурации</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>VPN-протоколы не установлены.
 Сначала установите VPN-контейнер</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Резервные копии нельзя импортировать здесь. Используйте «Восстановить из резервной копии».</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>Файл резервной копии повреждён или имеет неверный формат</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Этот устаревший формат подписки больше не поддерживается</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Этот протокол больше не поддерживается. Выберите другой протокол или удалите этот контейнер в настройках сервера.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>Ошибка VPN-подключения</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Ошибка при получении конфигурации из API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Эта конфигурация уже добавлена в приложение</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>Сервер вернул пустую конфигурацию</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Истекло время ответа сервера на запрос API</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Произошла ошибка SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Нет открытого ключа AGW</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Не удалось расшифровать ответ</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Нет списка доступных сервисов</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>Превышен лимит конфигураций для подписки</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Обновите приложение, чтобы пользоваться этой функцией</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Срок вашей подписки Kestrel Yard истёк.
Откройте «Тарифы и продление», чтобы увидеть доступные тарифы.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Не удалось обработать покупку</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Активная подписка не найдена</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Купленные подписки не найдены. Сначала оформите подписку</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>Требуется проверка CAPTCHA</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>Неверная CAPTCHA. Попробуйте ещё раз</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA обновлена. Попробуйте ещё раз</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Слишком много запросов. Попробуйте позже</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Нет покупок для восстановления. Если у вас есть активная подписка, убедитесь, что вошли в аккаунт, с которого она оплачена.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Ваш платёж ожидает подтверждения. Завершите оплату, а затем восстановите подписку.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Ошибка файла: не удалось открыть файл</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Ошибка файла: ошибка при чтении файла</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Ошибка файла: нет доступа к файлу</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Ошибка файла: неизвестная ошибка</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Ошибка файла: критическая ошибка</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Ошибка файла: операция прервана</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>Транзакция отменена пользователем</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Ошибка оплаты</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Внутренняя ошибка Google Play, попробуйте позже</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>Оплата недоступна, попробуйте позже</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>У вас уже есть эта подписка</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>Запрошенная подписка недоступна для покупки</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Во время операции произошла сетевая ошибка, проверьте подключение к интернету</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Внутренняя ошибка</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>Сервис SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (версия 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (версия 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (версия 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Этот профиль OpenVPN не поддерживается: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>он пуст.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>он длиннее %1 символов.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>строка %1 («%2») содержит символ, который OpenVPN прочитает иначе.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>в нём есть символы, кроме простого текста ASCII.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>строка %1 («%2») длиннее, чем OpenVPN читает за одну строку (%3 символов).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>строка %1 («%2») содержит незакрытую кавычку или обратную косую черту, которую OpenVPN не читает.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>строка %1: директива «%2» или её аргументы не разрешены.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>строка %1: директива «%2» указана несколько раз.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>строка %1: профиль указывает больше %2 серверов («remote») для поочерёдных попыток.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>строка %1: OpenVPN пропускает «%2» в начале профиля с блоками «connection»; укажите каждый сервер и его параметры внутри его блока.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>встроенный блок «%1» не разрешён или не содержит один блок PEM.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>отсутствует обязательный «%1».</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>Адрес сервера «%1» записан не четырьмя десятичными числами</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>блок «connection» не закрыт.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>в блоке «connection», который заканчивается в строке %1, нет «%2».</translation>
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
        <translation>Конфигурации устаревшего API v1 больше не поддерживаются. Удалите этот сервер, чтобы продолжить.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Удалите эту устаревшую конфигурацию действием удаления.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Все настройки сброшены к значениям по умолчанию</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Показать</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Подключить</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Отключить</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Открыть сайт</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Выйти из</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Неизвестно</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Отключено</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Подготовка</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Подключение…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Подключено</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Отключение…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Переподключение…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Ошибка</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>Порт должен быть в диапазоне от 1 до 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: введите действительный IP-адрес или доменное имя</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Хост: введите действительный IP-адрес или доменное имя</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>Путь должен начинаться с «/»</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Неверный формат JSON</translation>
    </message>
</context>
</TS>
