<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>L’adresse ne semble pas être une adresse IP valide</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>Serveur DNS ajouté : %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>Le serveur DNS existe déjà : %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>Serveur DNS supprimé : %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Impossible d’ouvrir le fichier : %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>Impossible de lire les données JSON du fichier : %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Les données JSON du fichier ne sont pas une liste : %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Importation terminée</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Exportation terminée</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Indisponible dans votre région. Si le VPN est activé, désactivez-le, revenez à l’écran précédent et réessayez.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Application ajoutée : %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>L’application est déjà ajoutée</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Les applications sélectionnées ont été ajoutées</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Application supprimée : %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1 : %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Préparation…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Déconnexion…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Reconnexion…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG est un protocole spécial de Corvel basé sur WireGuard. Il offre une connexion rapide et fonctionne de façon stable même dans les conditions réseau les plus difficiles.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>Impossible de lire les données JSON : %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>les données dépassent %1 Mio</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Les données JSON ne sont pas une liste</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Site ajouté : %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Site supprimé : %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Liste des sites vidée !</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Impossible d’ouvrir le fichier : %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Importation terminée</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Exportation terminée</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN connecté</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN déconnecté</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Un serveur DNS de cette connexion n’a pas une adresse possible pour un serveur DNS (une adresse IPv4 autre que 0.0.0.0, de bouclage, de multidiffusion ou réservée). Corrigez les serveurs DNS dans les paramètres</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>ligne %1 : OpenVPN refuse « %2 » à côté d’une autre clé du canal de contrôle (« tls-auth », « tls-crypt » et « tls-crypt-v2 » s’excluent mutuellement).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Cette configuration contient des réglages OpenVPN. Les configurations OpenVPN peuvent contenir des scripts malveillants : ajoutez-la seulement si vous faites entièrement confiance à son fournisseur. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;Des lignes potentiellement dangereuses ont été trouvées dans la configuration importée :</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Autres lignes de ce type : au moins %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Autres lignes de ce type : %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Lien ssd non valide : le champ JSON %1 doit exister</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Lien ssd non valide : le champ JSON %1 doit être une chaîne</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Lien ssd non valide : le champ JSON %1 doit être un numéro de port valide</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Lien ssd non valide : le chiffrement rc4-md5 n’est pas pris en charge par v2ray-core</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Lien ssd non valide : le champ JSON %1 doit être une liste</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Serveur ssd non valide ignoré : le serveur doit être un objet</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Serveur ssd non valide ignoré : le champ obligatoire %1 manque</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Serveur ssd non valide ignoré : le champ %1 doit être une chaîne</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Lien ssd non valide : il doit commencer par ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Lien ssd non valide : lecture base64 impossible</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Lien ssd non valide : lecture JSON impossible</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Deux-points introuvable entre la méthode et le mot de passe</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>Arobase introuvable entre le mot de passe et le nom d’hôte</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Deux-points introuvable entre le nom d’hôte et le port</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>L’URI SS n’a pas d’adresse de serveur</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>L’URI SS n’a pas de port valide (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>L’URI SS est trop courte</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>URI Trojan non valide : hôte manquant</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>URI Trojan non valide : port manquant ou non valide</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>URI Trojan non valide : mot de passe manquant</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>Le lien VLESS doit commencer par vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>échec de lecture du lien : %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>hôte vide</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>port manquant</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID manquant</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>La chaîne VMess doit commencer par « vmess:// »</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>La chaîne VMess doit être une chaîne base64 valide</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>Le JSON ne doit pas être vide</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>Le champ add manque.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>Le champ id manque.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>Le champ port manque ou n’est pas un port valide.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>L’URL vmess:// n’est pas valide</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Protocole streamSettings non valide : </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>L’URL vmess:// n’a pas d’hôte</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>L’URL vmess:// n’a pas de port</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>L’URL vmess:// n’a pas d’identifiant utilisateur</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Site web sur le réseau Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Partage de fichiers SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>Serveur proxy SOCKS5</translation>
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
        <translation>CorvelWG est un protocole spécial de la famille Kestrel Yard basé sur WireGuard. Il offre un débit élevé et fonctionne de façon stable sur les réseaux difficiles.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Ce protocole n’est plus pris en charge.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN est le protocole VPN le plus répandu, avec des réglages flexibles. Il utilise son propre protocole de sécurité avec SSL/TLS pour l’échange de clés.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard est un protocole VPN populaire, performant, rapide et économe en énergie.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay avec REALITY fait passer le trafic VPN pour du trafic web et protège contre les sondages actifs. Il est difficile à détecter et rapide.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec est un protocole moderne et stable, un peu plus rapide que les autres, qui rétablit la connexion après une perte de signal. Les versions récentes d’Android et d’iOS le prennent en charge nativement.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Déployez un site WordPress sur le réseau Tor en deux clics.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Remplacez le serveur DNS actuel par le vôtre pour mieux protéger votre vie privée.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Créez un coffre de fichiers sur votre serveur pour stocker et transférer des fichiers en sécurité.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Serveur proxy MTProto pour Telegram</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Serveur proxy Telemt MTProto pour Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Proxy Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN est l’un des protocoles VPN les plus répandus et les plus fiables. Il utilise le chiffrement SSL/TLS, fonctionne sur de nombreux appareils et systèmes et est open source. Il équilibre bien vitesse et sécurité, mais son trafic est facilement reconnu par les systèmes DPI.

Caractéristiques :
* Disponible sur toutes les plateformes Kestrel Yard
* Consommation d’énergie normale sur mobile
* Configuration flexible
* Fonctionne en TCP et en UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard est un protocole VPN moderne et épuré, au chiffrement fixe. Sa latence est plus faible et son débit plus élevé qu’OpenVPN, mais les systèmes DPI l’identifient facilement.

Caractéristiques :
* Disponible sur toutes les plateformes Kestrel Yard
* Faible consommation d’énergie
* Configuration minimale
* Facilement détecté par les systèmes DPI
* Fonctionne en UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG est basé sur WireGuard et ajoute un brouillage qui fait ressembler son trafic à du trafic ordinaire.

Caractéristiques :
* Disponible sur toutes les plateformes Kestrel Yard
* Faible consommation de batterie
* Réglages minimaux
* Non reconnu par les systèmes DPI
* Fonctionne en UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY est conçu pour les régions à forte censure. Il reconnaît les systèmes de censure lors de la négociation TLS et redirige le trafic suspect vers un site légitime, comme www.example.org, avec de vrais certificats TLS. Contrairement à VMess, VLESS et XTLS-Vision, il intègre une détection ami-ennemi.

Caractéristiques :
* Résiste aux sondages actifs et au DPI
* Aucune configuration particulière
* Efficace dans les régions à forte censure
* Consommation de batterie minimale
* Fonctionne en TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 avec IPSec se reconnecte rapidement quand le réseau change, mais il est facilement reconnu par les systèmes DPI.

Caractéristiques :
* Disponible dans Kestrel Yard uniquement sous Windows
* Faible consommation de batterie
* Configuration minimale
* Détectable par les systèmes DPI
* Fonctionne sur les ports UDP 500 et 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>Service DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Après l’installation, un espace de stockage de fichiers est créé sur votre serveur. Accédez-y avec FileZilla ou un autre client SFTP, ou montez-le comme disque sur votre ordinateur.

Plus d’informations dans la rubrique d’assistance « Créer un stockage de fichiers SFTP ».</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Proxy MTProto pour les clients Telegram. Le mode FakeTLS aide contre le blocage par DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Proxy MTProto basé sur Telemt, avec les modes secure et TLS fronting et un masquage de trafic facultatif.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Proxy Telegram WEB : les clients se connectent en HTTPS à un nom d’hôte et le serveur relaie le trafic vers le MTProxy officiel. Il faut un domaine, les ports 80 et 443 et une application Telegram compatible WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automatique</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>Le protocole CorvelWG va être installé. Il offre un débit élevé et fonctionne de façon stable même sur les réseaux les plus difficiles.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Aucune erreur</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erreur inconnue</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Fonction non implémentée</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>Le service d’arrière-plan ne fonctionne pas</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>Le protocole choisi n’est pas pris en charge sur cette plateforme</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Échec de la vérification du serveur</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>Le port du serveur est déjà utilisé. Vérifiez les autres logiciels</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Erreur du serveur : conteneur Docker manquant</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Erreur du serveur : échec de Docker</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Installation annulée par l’utilisateur</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>L’utilisateur n’appartient pas au groupe sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Erreur du serveur : erreur du gestionnaire de paquets</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>Le paquet sudo n’est pas préinstallé sur le serveur</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>Le dossier personnel de l’utilisateur du serveur est inaccessible</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Action non autorisée dans sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Le mot de passe de l’utilisateur est requis</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Erreur Docker : runc ne fonctionne pas avec cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Erreur du serveur : le point de montage cgroup n’existe pas</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Erreur Docker : la limite de téléchargements est atteinte</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Erreur du serveur : le noyau Linux est trop ancien</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Erreur du serveur : configuration du serveur XRay non valide ou illisible</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Erreur du serveur : le serveur XRay n’a aucun client VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Erreur du serveur : impossible de lire les clés XRay Reality sur le serveur</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Erreur du serveur : l’environnement de conteneurs par défaut de ce serveur n’est pas pris en charge.
 Installez Docker Engine manuellement sur le serveur et réessayez.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Erreur de l’environnement de conteneurs : le service ne fonctionne pas.
 Vérifiez le service sur le serveur ou patientez environ une minute et réessayez.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>Requête SSH refusée</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>Requête SSH interrompue</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Erreur interne SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Clé privée ou phrase secrète non valide</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>Le format de la clé privée n’est pas pris en charge ; utilisez des clés openssh ED25519 ou PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Délai dépassé lors de la connexion au serveur</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>Erreur SCP : échec général</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>Configuration OpenVPN manquante</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Erreur du serveur de gestion OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Ce profil OpenVPN n’est pas pris en charge</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>Exécutable OpenVPN manquant</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Erreur du service de connexion KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Connexion impossible : une autre connexion VPN est active</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>Impossible de configurer la carte réseau TAP d’OpenVPN</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Erreur du pool VPN : aucune adresse disponible</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>Échec d’OpenSSL</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>L’itinéraire VPN n’a pas pu atteindre Internet. Essayez un autre nœud.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>Le moteur proxy de cette version ne prend pas en charge un réglage de ce serveur</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>La configuration ne contient aucun conteneur ni identifiant pour se connecter au serveur</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Impossible d’ouvrir le fichier de configuration</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>Aucun protocole VPN installé.
 Installez d’abord un conteneur VPN</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Les sauvegardes ne peuvent pas être importées ici. Utilisez « Restaurer depuis une sauvegarde ».</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>Le fichier de sauvegarde est endommagé ou son format n’est pas valide</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Cet ancien format d’abonnement n’est plus pris en charge</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Ce protocole n’est plus pris en charge. Choisissez-en un autre ou supprimez ce conteneur dans les réglages du serveur.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>Erreur de connexion VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Erreur lors de la récupération de la configuration depuis l’API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Cette configuration est déjà ajoutée à l’application</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>Le serveur a renvoyé une configuration vide</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Délai de réponse du serveur dépassé pour la requête API</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Une erreur SSL s’est produite</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Clé publique AGW manquante</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Impossible de déchiffrer la réponse</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Liste des services disponibles manquante</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>La limite de configurations par abonnement est dépassée</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Mettez l’application à jour pour utiliser cette fonction</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Votre abonnement Kestrel Yard a expiré.
Ouvrez Offres et renouvellement pour voir les offres disponibles.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Impossible de traiter l’achat</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Aucun abonnement actif trouvé</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Aucun abonnement acheté. Veuillez d’abord souscrire un abonnement</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>Une vérification CAPTCHA est nécessaire</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA incorrect. Veuillez réessayer</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA actualisé. Veuillez réessayer</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Trop de requêtes. Réessayez plus tard</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Aucun achat à restaurer. Si vous avez un abonnement actif, vérifiez que vous êtes identifié avec le compte utilisé pour l’achat.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Votre paiement attend une confirmation. Terminez le paiement, puis restaurez votre abonnement.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Erreur de fichier : impossible d’ouvrir le fichier</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Erreur de fichier : erreur de lecture du fichier</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Erreur de fichier : fichier inaccessible</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Erreur de fichier : erreur non précisée</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Erreur de fichier : erreur fatale</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Erreur de fichier : opération abandonnée</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>Transaction annulée par l’utilisateur</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Erreur de facturation</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Erreur interne de Google Play, réessayez plus tard</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>La facturation est indisponible, réessayez plus tard</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>Vous possédez déjà cet abonnement</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>L’abonnement demandé n’est pas disponible à l’achat</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Une erreur réseau s’est produite pendant l’opération ; vérifiez la connexion Internet</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Erreur interne</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>Service SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (version 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (version 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (version 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Ce profil OpenVPN n’est pas pris en charge : </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>il est vide.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>il dépasse %1 caractères.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>la ligne %1 (« %2 ») contient un caractère qu’OpenVPN lirait autrement.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>il contient d’autres caractères que du texte ASCII simple.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>la ligne %1 (« %2 ») dépasse la longueur qu’OpenVPN lit sur une ligne (%3 caractères).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>la ligne %1 (« %2 ») contient un guillemet jamais fermé ou une barre oblique inverse qu’OpenVPN ne lit pas.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>ligne %1 : la directive « %2 » ou ses arguments ne sont pas autorisés.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>ligne %1 : la directive « %2 » apparaît plusieurs fois.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>ligne %1 : le profil indique plus de %2 serveurs (« remote ») à essayer à tour de rôle.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>ligne %1 : OpenVPN ignore « %2 » en tête d’un profil comportant des blocs « connection » ; écrivez chaque serveur et ses options dans son bloc.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>le bloc intégré « %1 » n’est pas autorisé ou ne contient pas un seul bloc PEM.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>le « %1 » obligatoire manque.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>L’adresse du serveur « %1 » n’est pas écrite en quatre nombres décimaux</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>un bloc « connection » n’est jamais fermé.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>le bloc « connection » qui se termine à la ligne %1 n’a pas de « %2 ».</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>Serveur</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>Les anciennes configurations API v1 ne sont plus prises en charge. Supprimez ce serveur pour continuer.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Utilisez l’action de suppression pour effacer cette ancienne configuration.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Tous les réglages ont été rétablis aux valeurs par défaut</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Afficher</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Se connecter</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Se déconnecter</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Visiter le site</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quitter</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Inconnu</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Déconnecté</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Préparation</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Connexion…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Connecté</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Déconnexion…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Reconnexion…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Erreur</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>Le port doit être compris entre 1 et 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI : saisissez une adresse IP ou un nom de domaine valide</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Hôte : saisissez une adresse IP ou un nom de domaine valide</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>Le chemin doit commencer par « / »</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Format JSON non valide</translation>
    </message>
</context>
</TS>
