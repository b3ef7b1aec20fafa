<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>Die Adresse sieht nicht wie eine gültige IP-Adresse aus</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>DNS-Server hinzugefügt: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS-Server ist bereits vorhanden: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS-Server entfernt: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Datei kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>JSON-Daten aus der Datei konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Die JSON-Daten in der Datei sind keine Liste: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Import abgeschlossen</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Export abgeschlossen</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;In deiner Region nicht verfügbar. Wenn das VPN eingeschaltet ist, schalte es aus, kehre zum vorherigen Bildschirm zurück und versuche es erneut.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>App hinzugefügt: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>Die App ist bereits hinzugefügt</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Die ausgewählten Apps wurden hinzugefügt</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>App entfernt: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbindung wird hergestellt…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Wird vorbereitet…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Verbindung wird getrennt…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Verbindung wird wiederhergestellt…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG ist ein spezielles Protokoll von Corvel auf Basis von WireGuard. Es bietet hohe Verbindungsgeschwindigkeit und läuft auch unter schwierigsten Netzwerkbedingungen stabil.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>JSON-Daten konnten nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>die Daten sind größer als %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Die JSON-Daten sind keine Liste</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Website hinzugefügt: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Website entfernt: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Website-Liste geleert!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Datei kann nicht geöffnet werden: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Import abgeschlossen</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Export abgeschlossen</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN verbunden</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN getrennt</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Ein DNS-Server dieser Verbindung hat keine Adresse, die ein DNS-Server haben kann (eine IPv4-Adresse außer 0.0.0.0, Loopback, Multicast oder reserviert). Korrigieren Sie die DNS-Server in den Einstellungen</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>Zeile %1: OpenVPN lehnt „%2“ neben einem anderen Schlüssel des Steuerkanals ab („tls-auth“, „tls-crypt“ und „tls-crypt-v2“ schließen einander aus).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Diese Konfiguration enthält eine OpenVPN-Einrichtung. OpenVPN-Konfigurationen können schädliche Skripte enthalten; füge sie nur hinzu, wenn du dem Anbieter voll vertraust. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;In der importierten Konfiguration wurden möglicherweise gefährliche Zeilen gefunden:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Weitere Zeilen dieser Art: mindestens %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Weitere Zeilen dieser Art: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Ungültiger ssd-Link: JSON-Feld %1 muss vorhanden sein</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Ungültiger ssd-Link: JSON-Feld %1 muss eine Zeichenkette sein</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Ungültiger ssd-Link: JSON-Feld %1 muss eine gültige Portnummer sein</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Ungültiger ssd-Link: rc4-md5-Verschlüsselung wird von v2ray-core nicht unterstützt</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Ungültiger ssd-Link: JSON-Feld %1 muss eine Liste sein</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Ungültiger ssd-Server übersprungen: Server muss ein Objekt sein</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Ungültiger ssd-Server übersprungen: Pflichtfeld %1 fehlt</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Ungültiger ssd-Server übersprungen: Feld %1 muss eine Zeichenkette sein</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Ungültiger ssd-Link: muss mit ssd:// beginnen</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Ungültiger ssd-Link: base64 konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Ungültiger ssd-Link: JSON konnte nicht gelesen werden</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Doppelpunkt zwischen Methode und Passwort nicht gefunden</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>@-Zeichen zwischen Passwort und Hostname nicht gefunden</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Doppelpunkt zwischen Hostname und Port nicht gefunden</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>Der SS-URI enthält keine Serveradresse</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>Der SS-URI enthält keinen gültigen Port (1–65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>Der SS-URI ist zu kurz</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>Ungültiger Trojan-URI: Host fehlt</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>Ungültiger Trojan-URI: Port fehlt oder ist ungültig</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>Ungültiger Trojan-URI: Passwort fehlt</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>Ein VLESS-Link muss mit vless:// beginnen</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>Link konnte nicht gelesen werden: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>leerer Host</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>Port fehlt</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID fehlt</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>Eine VMess-Zeichenkette muss mit „vmess://“ beginnen</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>Eine VMess-Zeichenkette muss gültiges base64 sein</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON darf nicht leer sein</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>Das Feld add fehlt.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>Das Feld id fehlt.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>Das Feld port fehlt oder ist kein gültiger Port.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>Die vmess://-URL ist ungültig</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Ungültiges streamSettings-Protokoll: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>Die vmess://-URL hat keinen Host</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>Die vmess://-URL hat keinen Port</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>Die vmess://-URL hat keine Benutzer-ID</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Website im Tor-Netzwerk</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Dateifreigabe per SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5-Proxyserver</translation>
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
        <translation>CorvelWG ist ein spezielles Protokoll der Kestrel-Yard-Familie auf Basis von WireGuard. Es bietet hohe Geschwindigkeit und läuft auch in schwierigen Netzen stabil.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Dieses Protokoll wird nicht mehr unterstützt.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN ist das verbreitetste VPN-Protokoll mit flexiblen Einstellungen. Es nutzt ein eigenes Sicherheitsprotokoll mit SSL/TLS für den Schlüsselaustausch.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard ist ein beliebtes VPN-Protokoll mit hoher Leistung, hoher Geschwindigkeit und geringem Energieverbrauch.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay mit REALITY tarnt VPN-Verkehr als Webverkehr und schützt vor aktiver Prüfung. Es ist schwer zu erkennen und schnell.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec ist ein modernes, stabiles Protokoll, etwas schneller als andere, das die Verbindung nach Signalverlust wiederherstellt. Aktuelle Android- und iOS-Versionen unterstützen es direkt.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Stelle eine WordPress-Website mit zwei Klicks im Tor-Netzwerk bereit.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Ersetze den aktuellen DNS-Server durch deinen eigenen. Das erhöht deine Privatsphäre.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Lege auf deinem Server einen Dateitresor an, um Dateien sicher zu speichern und zu übertragen.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram-MTProto-Proxyserver</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Telemt-MTProto-Proxyserver für Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Telegram-WEB-Proxy (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN ist eines der beliebtesten und zuverlässigsten VPN-Protokolle. Es nutzt SSL/TLS-Verschlüsselung, läuft auf vielen Geräten und Betriebssystemen und ist quelloffen. Es verbindet Geschwindigkeit und Sicherheit gut, sein Verkehr wird von DPI-Systemen aber leicht erkannt.

Eigenschaften:
* Auf allen Kestrel-Yard-Plattformen verfügbar
* Normaler Energieverbrauch auf Mobilgeräten
* Flexible Konfiguration
* Läuft über TCP und UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard ist ein modernes, schlankes VPN-Protokoll mit fester Verschlüsselung. Es hat weniger Latenz und mehr Geschwindigkeit als OpenVPN, wird von DPI-Systemen aber leicht erkannt.

Eigenschaften:
* Auf allen Kestrel-Yard-Plattformen verfügbar
* Geringer Energieverbrauch
* Minimale Konfiguration
* Von DPI-Systemen leicht erkennbar
* Läuft über UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG basiert auf WireGuard und fügt eine Verschleierung hinzu, durch die sein Verkehr wie normaler Verkehr aussieht.

Eigenschaften:
* Auf allen Kestrel-Yard-Plattformen verfügbar
* Geringer Akkuverbrauch
* Minimale Einstellungen
* Von DPI-Systemen nicht erkannt
* Läuft über UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY ist für Regionen mit starker Zensur gedacht. Es erkennt Zensursysteme beim TLS-Handshake und leitet verdächtigen Verkehr an eine echte Website wie www.example.org mit echten TLS-Zertifikaten weiter. Anders als VMess, VLESS und XTLS-Vision hat es eine eingebaute Freund-Feind-Erkennung.

Eigenschaften:
* Widerstandsfähig gegen aktive Prüfung und DPI
* Keine besondere Konfiguration nötig
* Wirksam in Regionen mit starker Zensur
* Minimaler Akkuverbrauch
* Läuft über TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 mit IPSec verbindet sich bei Netzwechseln schnell neu, wird von DPI-Systemen aber leicht erkannt.

Eigenschaften:
* In Kestrel Yard nur unter Windows verfügbar
* Geringer Akkuverbrauch
* Minimale Konfiguration
* Von DPI-Systemen erkennbar
* Läuft über die UDP-Ports 500 und 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS-Dienst</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Nach der Installation wird auf deinem Server ein Dateispeicher angelegt. Du erreichst ihn mit FileZilla oder anderen SFTP-Clients oder bindest ihn als Laufwerk auf deinem Computer ein.

Mehr dazu im Support-Bereich unter „SFTP-Dateispeicher anlegen“.</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>MTProto-Proxy für Telegram-Clients. Der FakeTLS-Modus hilft gegen DPI-Sperren.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>MTProto-Proxy auf Basis von Telemt mit den Modi „secure“ und „TLS fronting“ und optionaler Verkehrstarnung.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram-WEB-Proxy: Clients verbinden sich per HTTPS mit einem Hostnamen, und der Server leitet den Verkehr an den offiziellen MTProxy weiter. Nötig sind eine Domain, die Ports 80 und 443 und eine Telegram-App mit WEB-Unterstützung.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatisch</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>Das Protokoll CorvelWG wird installiert. Es bietet hohe Geschwindigkeit und läuft auch in schwierigsten Netzen stabil.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Kein Fehler</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Unbekannter Fehler</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Funktion nicht implementiert</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>Der Hintergrunddienst läuft nicht</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>Das gewählte Protokoll wird auf dieser Plattform nicht unterstützt</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Serverprüfung fehlgeschlagen</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>Der Serverport wird bereits verwendet. Prüfe, ob andere Software läuft</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Serverfehler: Docker-Container fehlt</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Serverfehler: Docker fehlgeschlagen</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Installation vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>Der Benutzer gehört nicht zur Gruppe sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Serverfehler: Fehler der Paketverwaltung</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>Das Paket sudo ist auf dem Server nicht vorinstalliert</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>Das Home-Verzeichnis des Serverbenutzers ist nicht erreichbar</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Aktion in sudoers nicht erlaubt</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Das Passwort des Benutzers wird benötigt</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker-Fehler: runc funktioniert nicht mit cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Serverfehler: cgroup-Einhängepunkt existiert nicht</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker-Fehler: Download-Limit erreicht</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Serverfehler: Linux-Kernel ist zu alt</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Serverfehler: XRay-Serverkonfiguration ungültig oder nicht lesbar</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Serverfehler: XRay-Server hat keine VLESS-Clients</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Serverfehler: XRay-Reality-Schlüssel konnten nicht vom Server gelesen werden</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Serverfehler: Die Standard-Container-Laufzeit für diesen Server wird nicht unterstützt.
 Installiere Docker Engine manuell auf dem Server und versuche es erneut.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Fehler der Container-Laufzeit: Der Dienst läuft nicht.
 Prüfe den Dienst auf dem Server oder warte etwa eine Minute und versuche es erneut.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH-Anfrage wurde abgelehnt</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH-Anfrage wurde unterbrochen</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Interner SSH-Fehler</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Ungültiger privater Schlüssel oder ungültige Passphrase</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>Das Format des privaten Schlüssels wird nicht unterstützt; verwende openssh-ED25519- oder PEM-Schlüssel</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Zeitüberschreitung bei der Verbindung zum Server</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP-Fehler: allgemeiner Fehler</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>OpenVPN-Konfiguration fehlt</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Fehler des OpenVPN-Verwaltungsservers</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Dieses OpenVPN-Profil wird nicht unterstützt</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>OpenVPN-Programm fehlt</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Fehler des KYVPN-Verbindungsdienstes</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Verbindung nicht möglich: eine andere VPN-Verbindung ist aktiv</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>OpenVPN-TAP-Netzwerkadapter kann nicht eingerichtet werden</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Fehler im VPN-Adresspool: keine freien Adressen</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL-Fehler</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>Die VPN-Route hat das Internet nicht erreicht. Versuche einen anderen Knoten.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>Die Proxy-Engine dieser Version kann eine Einstellung dieses Servers nicht umsetzen</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>Die Konfiguration enthält keine Container und Zugangsdaten für die Verbindung zum Server</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Konfigurationsdatei kann nicht geöffnet werden</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>Keine VPN-Protokolle installiert.
 Installiere zuerst einen VPN-Container</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Sicherungsdateien können hier nicht importiert werden. Verwende „Aus Sicherung wiederherstellen“.</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>Die Sicherungsdatei ist beschädigt oder hat ein ungültiges Format</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Dieses alte Abonnementformat wird nicht mehr unterstützt</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Dieses Protokoll wird nicht mehr unterstützt. Wähle ein anderes Protokoll oder entferne diesen Container in den Servereinstellungen.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN-Verbindungsfehler</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Fehler beim Abrufen der Konfiguration über die API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Diese Konfiguration ist bereits in der App</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>Der Server hat eine leere Konfiguration gesendet</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Zeitüberschreitung der Serverantwort auf die API-Anfrage</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Ein SSL-Fehler ist aufgetreten</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Öffentlicher AGW-Schlüssel fehlt</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Die Antwort konnte nicht entschlüsselt werden</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Liste der verfügbaren Dienste fehlt</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>Die erlaubte Zahl an Konfigurationen pro Abonnement ist überschritten</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Bitte aktualisiere die App, um diese Funktion zu nutzen</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Dein Kestrel-Yard-Abonnement ist abgelaufen.
Öffne „Tarife und Verlängerung“, um die verfügbaren Tarife zu sehen.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Der Kauf kann nicht verarbeitet werden</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Kein aktives Abonnement gefunden</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Keine gekauften Abonnements gefunden. Bitte schließe zuerst ein Abonnement ab</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>CAPTCHA-Prüfung erforderlich</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA war falsch. Bitte erneut versuchen</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA neu geladen. Bitte erneut versuchen</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Zu viele Anfragen. Bitte später erneut versuchen</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Keine Käufe zum Wiederherstellen. Wenn du ein aktives Abonnement hast, prüfe, ob du mit dem Konto angemeldet bist, mit dem du gekauft hast.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Deine Zahlung wartet auf Bestätigung. Schließe die Zahlung ab und stelle dann dein Abonnement wieder her.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Dateifehler: Die Datei konnte nicht geöffnet werden</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Dateifehler: Fehler beim Lesen der Datei</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Dateifehler: Auf die Datei kann nicht zugegriffen werden</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Dateifehler: Ein unbekannter Fehler ist aufgetreten</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Dateifehler: Ein schwerer Fehler ist aufgetreten</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Dateifehler: Der Vorgang wurde abgebrochen</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>Transaktion vom Benutzer abgebrochen</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Abrechnungsfehler</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Interner Fehler von Google Play, bitte später erneut versuchen</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>Abrechnung nicht verfügbar, bitte später erneut versuchen</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>Du hast dieses Abonnement bereits</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>Das angefragte Abonnement kann nicht gekauft werden</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Während des Vorgangs ist ein Netzwerkfehler aufgetreten; prüfe die Internetverbindung</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Interner Fehler</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP-Dienst</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (Version 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (Version 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (Version 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Dieses OpenVPN-Profil wird nicht unterstützt: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>es ist leer.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>es ist länger als %1 Zeichen.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>Zeile %1 („%2“) enthält ein Zeichen, das OpenVPN anders lesen würde.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>es enthält andere Zeichen als reinen ASCII-Text.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>Zeile %1 („%2“) ist länger, als OpenVPN als eine Zeile liest (%3 Zeichen).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>Zeile %1 („%2“) enthält ein Anführungszeichen, das nie geschlossen wird, oder einen Backslash, den OpenVPN nicht liest.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>Zeile %1: Die Anweisung „%2“ oder ihre Argumente sind nicht erlaubt.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>Zeile %1: Die Anweisung „%2“ kommt mehr als einmal vor.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>Zeile %1: Das Profil nennt mehr als %2 Server („remote“), die der Reihe nach versucht würden.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>Zeile %1: OpenVPN übergeht „%2“ am Anfang eines Profils mit „connection“-Blöcken; schreiben Sie jeden Server und seine Optionen in seinen Block.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>Der eingebettete Block „%1“ ist nicht erlaubt oder enthält nicht genau einen PEM-Block.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>Das erforderliche „%1“ fehlt.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>Die Serveradresse „%1“ ist nicht als vier Dezimalzahlen geschrieben</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>ein „connection“-Block wird nie geschlossen.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>der „connection“-Block, der in Zeile %1 endet, enthält kein „%2“.</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>Server</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>Alte API-v1-Konfigurationen werden nicht mehr unterstützt. Entferne diesen Server, um fortzufahren.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Lösche diese alte Konfiguration mit der Aktion „Entfernen“.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Alle Einstellungen wurden auf die Standardwerte zurückgesetzt</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Zeige</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Verbinden</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Trennen</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Website besuchen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beende</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Unbekannt</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Getrennt</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Wird vorbereitet</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Verbindung wird hergestellt…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Verbindung wird getrennt…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Verbindung wird wiederhergestellt…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Fehler</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>Der Port muss zwischen 1 und 65535 liegen</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: Gib eine gültige IP-Adresse oder einen gültigen Domainnamen ein</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Host: Gib eine gültige IP-Adresse oder einen gültigen Domainnamen ein</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>Der Pfad muss mit „/“ beginnen</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Ungültiges JSON-Format</translation>
    </message>
</context>
</TS>
