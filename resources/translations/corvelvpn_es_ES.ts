<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="es_ES">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>La dirección no parece una dirección IP válida</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>Servidor DNS añadido: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>El servidor DNS ya existe: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>Servidor DNS eliminado: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>No se puede abrir el archivo: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>No se pudieron leer los datos JSON del archivo: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Los datos JSON del archivo no son una lista: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Importación completada</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Exportación completada</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;No disponible en tu región. Si tienes la VPN activada, desactívala, vuelve a la pantalla anterior e inténtalo de nuevo.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Aplicación añadida: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>La aplicación ya está añadida</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Se añadieron las aplicaciones seleccionadas</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Aplicación eliminada: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Conectando…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Preparando…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Desconectando…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Reconectando…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG es un protocolo especial de Corvel basado en WireGuard. Ofrece alta velocidad de conexión y funciona de forma estable incluso en las condiciones de red más difíciles.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>No se pudieron leer los datos JSON: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>los datos superan %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Los datos JSON no son una lista</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Sitio añadido: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Sitio eliminado: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>¡Lista de sitios vaciada!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>No se puede abrir el archivo: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Importación completada</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Exportación completada</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN conectada</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN desconectada</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Un servidor DNS de esta conexión no tiene una dirección válida para un servidor DNS (una dirección IPv4 distinta de 0.0.0.0, loopback, multidifusión o reservada). Corrija los servidores DNS en la configuración</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>línea %1: OpenVPN rechaza «%2» junto a otra clave del canal de control («tls-auth», «tls-crypt» y «tls-crypt-v2» se excluyen entre sí).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Esta configuración contiene ajustes de OpenVPN. Las configuraciones de OpenVPN pueden incluir scripts maliciosos, así que añádela solo si confías plenamente en quien la proporciona. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;En la configuración importada se encontraron líneas potencialmente peligrosas:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Otras líneas de este tipo: al menos %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Otras líneas de este tipo: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Enlace ssd no válido: el JSON debe tener el campo %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Enlace ssd no válido: el campo JSON %1 debe ser de tipo cadena</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Enlace ssd no válido: el campo JSON %1 debe ser un número de puerto válido</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Enlace ssd no válido: v2ray-core no admite el cifrado rc4-md5</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Enlace ssd no válido: el campo JSON %1 debe ser una lista</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Se omitió un servidor ssd no válido: el servidor debe ser un objeto</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Se omitió un servidor ssd no válido: falta el campo obligatorio %1</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Se omitió un servidor ssd no válido: el campo %1 debe ser de tipo cadena</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Enlace ssd no válido: debe empezar por ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Enlace ssd no válido: error al leer base64</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Enlace ssd no válido: error al leer el JSON</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>No se encuentran los dos puntos entre el método y la contraseña</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>No se encuentra la @ entre la contraseña y el nombre de host</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>No se encuentran los dos puntos entre el nombre de host y el puerto</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>El URI de SS no tiene dirección de servidor</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>El URI de SS no tiene un puerto válido (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>El URI de SS es demasiado corto</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>URI de Trojan no válido: falta el host</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>URI de Trojan no válido: falta el puerto o no es válido</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>URI de Trojan no válido: falta la contraseña</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>El enlace VLESS debe empezar por vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>error al leer el enlace: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>host vacío</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>falta el puerto</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>falta el UUID</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>La cadena VMess debe empezar por «vmess://»</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>La cadena VMess debe ser una cadena base64 válida</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>El JSON no debe estar vacío</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>Falta el campo add.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>Falta el campo id.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>Falta el campo port o no es un puerto válido.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>La URL vmess:// no es válida</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Protocolo de streamSettings no válido: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>La URL vmess:// no tiene host</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>La URL vmess:// no tiene puerto</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>La URL vmess:// no tiene ID de usuario</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Sitio web en la red Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Servicio para compartir archivos por SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>Servidor proxy SOCKS5</translation>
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
        <translation>CorvelWG es un protocolo especial de la familia Kestrel Yard basado en WireGuard. Ofrece alta velocidad y funcionamiento estable en redes difíciles.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Este protocolo ya no es compatible.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN es el protocolo VPN más popular, con opciones de configuración flexibles. Usa su propio protocolo de seguridad con SSL/TLS para el intercambio de claves.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard es un protocolo VPN popular con alto rendimiento, alta velocidad y bajo consumo de energía.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay con REALITY disfraza el tráfico VPN como tráfico web y protege contra el sondeo activo. Es difícil de detectar y rápido.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec es un protocolo moderno y estable, algo más rápido que otros, que restablece la conexión tras perder la señal. Android e iOS recientes lo admiten de forma nativa.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Publica un sitio WordPress en la red Tor en dos clics.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Sustituye el servidor DNS actual por el tuyo. Así aumentará tu privacidad.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Crea un almacén de archivos en tu servidor para guardar y transferir archivos de forma segura.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Servidor proxy MTProto de Telegram</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Servidor proxy Telemt MTProto para Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Proxy de Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN es uno de los protocolos VPN más populares y fiables. Usa cifrado SSL/TLS, funciona en muchos dispositivos y sistemas operativos y es de código abierto. Equilibra bien velocidad y seguridad, pero los sistemas DPI reconocen su tráfico con facilidad.

Características:
* Disponible en todas las plataformas de Kestrel Yard
* Consumo de energía normal en dispositivos móviles
* Configuración flexible
* Funciona por TCP y por UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard es un protocolo VPN moderno y sencillo con cifrado fijo. Tiene menos latencia y más velocidad que OpenVPN, pero los sistemas DPI lo identifican con facilidad.

Características:
* Disponible en todas las plataformas de Kestrel Yard
* Bajo consumo de energía
* Configuración mínima
* Los sistemas DPI lo detectan con facilidad
* Funciona por UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG se basa en WireGuard y añade ofuscación para que su tráfico parezca tráfico normal.

Características:
* Disponible en todas las plataformas de Kestrel Yard
* Bajo consumo de batería
* Ajustes mínimos
* Los sistemas DPI no lo reconocen
* Funciona por UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY está pensado para regiones con censura fuerte. Reconoce los sistemas de censura durante el protocolo de enlace TLS y desvía el tráfico sospechoso a un sitio web legítimo, como www.example.org, con certificados TLS auténticos. A diferencia de VMess, VLESS y XTLS-Vision, incorpora detección de amigo o enemigo.

Características:
* Resistente al sondeo activo y a DPI
* No requiere configuración especial
* Eficaz en regiones con censura fuerte
* Consumo de batería mínimo
* Funciona por TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 con IPSec se reconecta rápido cuando cambia la red, pero los sistemas DPI lo reconocen con facilidad.

Características:
* En Kestrel Yard solo está disponible en Windows
* Bajo consumo de batería
* Configuración mínima
* Los sistemas DPI lo detectan
* Funciona por los puertos UDP 500 y 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>Servicio DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Tras la instalación se crea un almacenamiento de archivos en tu servidor. Puedes acceder con FileZilla u otros clientes SFTP, o montarlo como disco en tu equipo.

Más información en la sección de soporte, en «Crear un almacenamiento de archivos SFTP».</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Proxy MTProto para clientes de Telegram. El modo FakeTLS ayuda contra el bloqueo por DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Proxy MTProto basado en Telemt, con modos seguro y TLS fronting y enmascaramiento de tráfico opcional.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Proxy de Telegram WEB: los clientes se conectan por HTTPS a un nombre de host y el servidor reenvía el tráfico al MTProxy oficial. Necesita un dominio, los puertos 80 y 443 y una aplicación de Telegram compatible con WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automático</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>Se instalará el protocolo CorvelWG. Ofrece alta velocidad y funcionamiento estable incluso en las redes más difíciles.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Sin errores</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Error desconocido</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Función no implementada</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>El servicio en segundo plano no se está ejecutando</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>El protocolo seleccionado no es compatible con esta plataforma</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Error al comprobar el servidor</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>El puerto del servidor ya está en uso. Comprueba si hay otro software</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Error del servidor: falta el contenedor de Docker</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Error del servidor: Docker falló</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>El usuario canceló la instalación</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>El usuario no pertenece al grupo sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Error del servidor: error del gestor de paquetes</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>El paquete sudo no está preinstalado en el servidor</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>No se puede acceder a la carpeta personal del usuario del servidor</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Acción no permitida en sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Se necesita la contraseña del usuario</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Error de Docker: runc no funciona con cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Error del servidor: el punto de montaje de cgroup no existe</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Error de Docker: se alcanzó el límite de descargas</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Error del servidor: el kernel de Linux es demasiado antiguo</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Error del servidor: configuración del servidor XRay no válida o ilegible</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Error del servidor: el servidor XRay no tiene clientes VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Error del servidor: no se pudieron leer las claves de XRay Reality del servidor</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Error del servidor: el entorno de contenedores predeterminado para este servidor no es compatible.
 Instala Docker Engine manualmente en el servidor e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Error del entorno de contenedores: el servicio no se está ejecutando.
 Revisa el servicio en el servidor o espera un minuto e inténtalo de nuevo.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>Se denegó la solicitud SSH</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>Se interrumpió la solicitud SSH</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Error interno de SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Clave privada o frase de contraseña no válida</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>El formato de la clave privada no es compatible; usa claves openssh ED25519 o PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Tiempo de espera agotado al conectar con el servidor</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>Error de SCP: fallo general</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>Falta la configuración de OpenVPN</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Error del servidor de administración de OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Este perfil de OpenVPN no es compatible</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>Falta el ejecutable de OpenVPN</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Error del servicio de conexión de KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>No se puede conectar: hay otra conexión VPN activa</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>No se puede configurar el adaptador de red TAP de OpenVPN</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Error del grupo de direcciones VPN: no hay direcciones libres</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>Error de OpenSSL</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>La ruta VPN no pudo acceder a Internet. Prueba otro nodo.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>El motor proxy de esta versión no admite un ajuste de este servidor</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>La configuración no contiene contenedores ni credenciales para conectar con el servidor</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>No se puede abrir el archivo de configuración</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>No hay protocolos VPN instalados.
 Instala primero un contenedor VPN</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Aquí no se pueden importar copias de seguridad. Usa «Restaurar desde copia de seguridad».</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>La copia de seguridad está dañada o tiene un formato no válido</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Este formato de suscripción antiguo ya no es compatible</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Este protocolo ya no es compatible. Elige otro protocolo o elimina este contenedor en los ajustes del servidor.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>Error de conexión VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Error al obtener la configuración de la API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Esta configuración ya está añadida a la aplicación</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>El servidor devolvió una configuración vacía</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Se agotó el tiempo de respuesta del servidor a la solicitud de la API</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Se produjo un error de SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Falta la clave pública de AGW</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>No se pudo descifrar la respuesta</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Falta la lista de servicios disponibles</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>Se superó el límite de configuraciones por suscripción</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Actualiza la aplicación para usar esta función</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Tu suscripción a Kestrel Yard ha caducado.
Abre Planes y renovación para ver los planes disponibles.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>No se pudo procesar la compra</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>No se encontró ninguna suscripción activa</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>No se encontraron suscripciones compradas. Compra primero una suscripción</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>Se requiere verificación CAPTCHA</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>El CAPTCHA no es correcto. Inténtalo de nuevo</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA actualizado. Inténtalo de nuevo</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Demasiadas solicitudes. Inténtalo más tarde</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>No hay compras que restaurar. Si tienes una suscripción activa, comprueba que has iniciado sesión con la misma cuenta que usaste para comprarla.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Tu pago está pendiente de confirmación. Completa el pago y luego restaura tu suscripción.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Error de archivo: no se pudo abrir el archivo</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Error de archivo: error al leer el archivo</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Error de archivo: no se pudo acceder al archivo</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Error de archivo: error no especificado</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Error de archivo: error grave</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Error de archivo: operación cancelada</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>El usuario canceló la transacción</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Error de facturación</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Error interno de Google Play, inténtalo más tarde</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>La facturación no está disponible, inténtalo más tarde</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>Ya tienes esta suscripción</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>La suscripción solicitada no está disponible para la compra</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Se produjo un error de red durante la operación; revisa la conexión a Internet</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Error interno</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>Servicio SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (versión 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (versión 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (versión 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Este perfil de OpenVPN no es compatible: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>está vacío.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>supera los %1 caracteres.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>la línea %1 («%2») tiene un carácter que OpenVPN leería de otra forma.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>contiene caracteres que no son texto ASCII simple.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>la línea %1 («%2») es más larga de lo que OpenVPN lee como una línea (%3 caracteres).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>la línea %1 («%2») contiene una comilla que nunca se cierra o una barra invertida que OpenVPN no lee.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>línea %1: la directiva «%2» o sus argumentos no están permitidos.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>línea %1: la directiva «%2» aparece más de una vez.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>línea %1: el perfil indica más de %2 servidores («remote») que se probarían por turnos.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>línea %1: OpenVPN ignora «%2» al principio de un perfil con bloques «connection»; escriba cada servidor y sus opciones dentro de su bloque.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>el bloque integrado «%1» no está permitido o no contiene un bloque PEM.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>falta el «%1» obligatorio.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>La dirección del servidor «%1» no está escrita como cuatro números decimales</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>un bloque «connection» nunca se cierra.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>el bloque «connection» que termina en la línea %1 no tiene «%2».</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>Servidor</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>Las configuraciones de la API v1 antigua ya no son compatibles. Elimina este servidor para continuar.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Usa la acción de eliminar para borrar esta configuración antigua.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Se restablecieron todos los ajustes a sus valores predeterminados</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Mostrar</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Conectar</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Desconectar</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Visitar el sitio web</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Salir de</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Desconocido</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Desconectado</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Preparando</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Conectando…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Conectado</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Desconectando…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Reconectando…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>El puerto debe estar entre 1 y 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: introduce una dirección IP o un nombre de dominio válidos</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Host: introduce una dirección IP o un nombre de dominio válidos</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>La ruta debe empezar por «/»</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Formato JSON no válido</translation>
    </message>
</context>
</TS>
