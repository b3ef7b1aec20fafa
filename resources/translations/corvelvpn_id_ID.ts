<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="id_ID">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>Alamat ini tampaknya bukan alamat IP yang valid</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>Server DNS ditambahkan: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>Server DNS sudah ada: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>Server DNS dihapus: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Tidak dapat membuka file: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>Data JSON dari file tidak dapat dibaca: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Data JSON di file bukan larik: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Impor selesai</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Ekspor selesai</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Tidak tersedia di wilayah Anda. Jika VPN aktif, matikan, kembali ke layar sebelumnya, lalu coba lagi.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Aplikasi ditambahkan: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>Aplikasi sudah ditambahkan</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Aplikasi yang dipilih telah ditambahkan</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Aplikasi dihapus: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Hubungkan</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Menghubungkan…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Menyiapkan…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Terhubung</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Memutuskan…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Menghubungkan ulang…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG adalah protokol khusus dari Corvel berbasis WireGuard. Protokol ini memberi kecepatan tinggi dan berjalan stabil bahkan dalam kondisi jaringan tersulit.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>Data JSON tidak dapat dibaca: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>data lebih besar dari %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Data JSON bukan larik</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Situs ditambahkan: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Situs dihapus: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Daftar situs dikosongkan!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Tidak dapat membuka file: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Impor selesai</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Ekspor selesai</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN terhubung</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN terputus</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Salah satu server DNS koneksi ini bukan alamat yang dapat dimiliki server DNS (alamat IPv4 selain 0.0.0.0, loopback, multicast, atau yang dicadangkan). Perbaiki server DNS di pengaturan</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>baris %1: OpenVPN menolak &quot;%2&quot; di samping kunci lain dari kanal kontrol (&quot;tls-auth&quot;, &quot;tls-crypt&quot;, dan &quot;tls-crypt-v2&quot; saling meniadakan).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Konfigurasi ini berisi pengaturan OpenVPN. Konfigurasi OpenVPN dapat berisi skrip berbahaya, jadi tambahkan hanya jika Anda sepenuhnya memercayai penyedianya. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;Ditemukan baris yang berpotensi berbahaya di konfigurasi yang diimpor:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Baris lain sejenis: setidaknya %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Baris lain sejenis: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Tautan ssd tidak valid: kolom JSON %1 harus ada</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Tautan ssd tidak valid: kolom JSON %1 harus berupa teks</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Tautan ssd tidak valid: kolom JSON %1 harus berupa nomor port yang valid</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Tautan ssd tidak valid: enkripsi rc4-md5 tidak didukung oleh v2ray-core</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Tautan ssd tidak valid: kolom JSON %1 harus berupa larik</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Server ssd tidak valid dilewati: server harus berupa objek</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Server ssd tidak valid dilewati: kolom wajib %1 tidak ada</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Server ssd tidak valid dilewati: kolom %1 harus berupa teks</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Tautan ssd tidak valid: harus diawali ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Tautan ssd tidak valid: gagal membaca base64</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Tautan ssd tidak valid: gagal membaca JSON</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Titik dua antara metode dan kata sandi tidak ditemukan</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>Tanda @ antara kata sandi dan nama host tidak ditemukan</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Titik dua antara nama host dan port tidak ditemukan</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>URI SS tidak memiliki alamat server</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>URI SS tidak memiliki port yang valid (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>URI SS terlalu pendek</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>URI Trojan tidak valid: host tidak ada</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>URI Trojan tidak valid: port tidak ada atau tidak valid</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>URI Trojan tidak valid: kata sandi tidak ada</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>Tautan VLESS harus diawali vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>gagal membaca tautan: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>host kosong</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>port tidak ada</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID tidak ada</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>Teks VMess harus diawali &apos;vmess://&apos;</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>Teks VMess harus berupa base64 yang valid</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON tidak boleh kosong</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>Kolom add tidak ada.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>Kolom id tidak ada.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>Kolom port tidak ada atau bukan port yang valid.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>URL vmess:// tidak valid</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Protokol streamSettings tidak valid: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>URL vmess:// tidak memiliki host</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>URL vmess:// tidak memiliki port</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>URL vmess:// tidak memiliki ID pengguna</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Situs web di jaringan Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Layanan berbagi file SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>Server proksi SOCKS5</translation>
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
        <translation>CorvelWG adalah protokol khusus keluarga Kestrel Yard berbasis WireGuard. Protokol ini cepat dan berjalan stabil di jaringan yang sulit.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Protokol ini tidak lagi didukung.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN adalah protokol VPN paling populer dengan pengaturan yang fleksibel. Protokol ini memakai protokol keamanannya sendiri dengan SSL/TLS untuk pertukaran kunci.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard adalah protokol VPN populer dengan kinerja tinggi, kecepatan tinggi, dan konsumsi daya rendah.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay dengan REALITY menyamarkan lalu lintas VPN sebagai lalu lintas web dan melindungi dari pemeriksaan aktif. Sulit dideteksi dan cepat.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec adalah protokol modern dan stabil, sedikit lebih cepat dari yang lain, yang memulihkan koneksi setelah sinyal hilang. Android dan iOS terbaru mendukungnya secara bawaan.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Pasang situs WordPress di jaringan Tor dengan dua klik.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Ganti server DNS saat ini dengan milik Anda sendiri untuk meningkatkan privasi.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Buat brankas file di server Anda untuk menyimpan dan mengirim file dengan aman.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Server proksi MTProto Telegram</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Server proksi Telemt MTProto untuk Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Proksi Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN adalah salah satu protokol VPN paling populer dan andal. Protokol ini memakai enkripsi SSL/TLS, berjalan di banyak perangkat dan sistem operasi, serta bersumber terbuka. Keseimbangan kecepatan dan keamanannya baik, tetapi lalu lintasnya mudah dikenali sistem DPI.

Fitur:
* Tersedia di semua platform Kestrel Yard
* Konsumsi daya normal di perangkat seluler
* Konfigurasi fleksibel
* Berjalan melalui TCP dan UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard adalah protokol VPN modern dan ringkas dengan enkripsi tetap. Latensinya lebih rendah dan kecepatannya lebih tinggi dari OpenVPN, tetapi mudah dikenali sistem DPI.

Fitur:
* Tersedia di semua platform Kestrel Yard
* Konsumsi daya rendah
* Konfigurasi minimal
* Mudah dideteksi sistem DPI
* Berjalan melalui UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG berbasis WireGuard dan menambahkan penyamaran sehingga lalu lintasnya tampak seperti lalu lintas biasa.

Fitur:
* Tersedia di semua platform Kestrel Yard
* Hemat baterai
* Pengaturan minimal
* Tidak dikenali sistem DPI
* Berjalan melalui UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY dirancang untuk wilayah dengan sensor ketat. Protokol ini mengenali sistem sensor saat jabat tangan TLS dan mengalihkan lalu lintas mencurigakan ke situs sah seperti www.example.org dengan sertifikat TLS asli. Berbeda dengan VMess, VLESS, dan XTLS-Vision, protokol ini punya deteksi kawan atau lawan bawaan.

Fitur:
* Tahan terhadap pemeriksaan aktif dan DPI
* Tidak perlu konfigurasi khusus
* Efektif di wilayah dengan sensor ketat
* Konsumsi baterai minimal
* Berjalan melalui TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 dengan IPSec cepat terhubung kembali saat jaringan berubah, tetapi mudah dikenali sistem DPI.

Fitur:
* Di Kestrel Yard hanya tersedia di Windows
* Hemat baterai
* Konfigurasi minimal
* Dapat dideteksi sistem DPI
* Berjalan melalui port UDP 500 dan 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>Layanan DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Setelah instalasi, penyimpanan file dibuat di server Anda. Anda dapat mengaksesnya dengan FileZilla atau klien SFTP lain, atau memasangnya sebagai disk di komputer.

Selengkapnya di bagian dukungan &quot;Membuat penyimpanan file SFTP&quot;.</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Proksi MTProto untuk aplikasi Telegram. Mode FakeTLS membantu melawan pemblokiran DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Proksi MTProto berbasis Telemt dengan mode secure dan TLS fronting serta penyamaran lalu lintas opsional.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Proksi Telegram WEB: klien terhubung melalui HTTPS ke sebuah nama host dan server meneruskan lalu lintas ke MTProxy resmi. Memerlukan domain, port 80 dan 443, serta aplikasi Telegram yang mendukung WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Otomatis</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>Protokol CorvelWG akan dipasang. Protokol ini cepat dan berjalan stabil bahkan di jaringan tersulit.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Tidak ada kesalahan</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Kesalahan tidak dikenal</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Fungsi belum diterapkan</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>Layanan latar belakang tidak berjalan</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>Protokol yang dipilih tidak didukung di platform ini</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Pemeriksaan server gagal</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>Port server sudah dipakai. Periksa perangkat lunak lain</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Kesalahan server: kontainer Docker tidak ada</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Kesalahan server: Docker gagal</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Instalasi dibatalkan oleh pengguna</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>Pengguna bukan anggota grup sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Kesalahan server: kesalahan pengelola paket</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>Paket sudo belum terpasang di server</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>Direktori rumah pengguna server tidak dapat diakses</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Tindakan tidak diizinkan di sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Kata sandi pengguna diperlukan</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Kesalahan Docker: runc tidak berjalan di cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Kesalahan server: titik kait cgroup tidak ada</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Kesalahan Docker: batas unduhan tercapai</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Kesalahan server: kernel Linux terlalu lama</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Kesalahan server: konfigurasi server XRay tidak valid atau tidak terbaca</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Kesalahan server: server XRay tidak memiliki klien VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Kesalahan server: kunci XRay Reality tidak dapat dibaca dari server</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Kesalahan server: runtime kontainer bawaan untuk server ini tidak didukung.
 Pasang Docker Engine secara manual di server lalu coba lagi.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Kesalahan runtime kontainer: layanan tidak berjalan.
 Periksa layanan di server atau tunggu sekitar satu menit lalu coba lagi.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>Permintaan SSH ditolak</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>Permintaan SSH terputus</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Kesalahan internal SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Kunci privat atau frasa sandi tidak valid</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>Format kunci privat tidak didukung; gunakan kunci openssh ED25519 atau PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Waktu habis saat menghubungkan ke server</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>Kesalahan SCP: kegagalan umum</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>Konfigurasi OpenVPN tidak ada</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Kesalahan server manajemen OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Profil OpenVPN ini tidak didukung</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>File program OpenVPN tidak ada</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Kesalahan layanan koneksi KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Tidak dapat terhubung: koneksi VPN lain sedang aktif</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>Tidak dapat menyiapkan adaptor jaringan OpenVPN TAP</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Kesalahan kumpulan alamat VPN: tidak ada alamat tersedia</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL gagal</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>Rute VPN tidak dapat menjangkau internet. Coba node lain.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>Mesin proksi versi ini tidak mendukung salah satu pengaturan server ini</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>Konfigurasi tidak berisi kontainer dan kredensial untuk terhubung ke server</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Tidak dapat membuka file konfigurasi</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>Protokol VPN belum dipasang.
 Pasang kontainer VPN terlebih dahulu</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>File cadangan tidak dapat diimpor di sini. Gunakan &quot;Pulihkan dari cadangan&quot;.</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>File cadangan rusak atau formatnya tidak valid</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Format langganan lama ini tidak lagi didukung</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Protokol ini tidak lagi didukung. Pilih protokol lain atau hapus kontainer ini di pengaturan server.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>Kesalahan koneksi VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Kesalahan saat mengambil konfigurasi dari API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Konfigurasi ini sudah ditambahkan ke aplikasi</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>Server mengirim konfigurasi kosong</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Waktu respons server habis pada permintaan API</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Terjadi kesalahan SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Kunci publik AGW tidak ada</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Respons tidak dapat didekripsi</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Daftar layanan yang tersedia tidak ada</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>Batas konfigurasi per langganan terlampaui</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Perbarui aplikasi untuk memakai fitur ini</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Langganan Kestrel Yard Anda telah berakhir.
Buka Paket dan perpanjangan untuk melihat paket yang tersedia.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Pembelian tidak dapat diproses</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Tidak ada langganan aktif</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Tidak ada langganan yang dibeli. Beli langganan terlebih dahulu</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>Verifikasi CAPTCHA diperlukan</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA salah. Silakan coba lagi</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA dimuat ulang. Silakan coba lagi</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Terlalu banyak permintaan. Silakan coba lagi nanti</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Tidak ada pembelian untuk dipulihkan. Jika Anda punya langganan aktif, pastikan Anda masuk dengan akun yang dipakai untuk membeli.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Pembayaran Anda menunggu konfirmasi. Selesaikan pembayaran lalu pulihkan langganan Anda.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Kesalahan file: file tidak dapat dibuka</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Kesalahan file: terjadi kesalahan saat membaca file</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Kesalahan file: file tidak dapat diakses</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Kesalahan file: terjadi kesalahan tak dikenal</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Kesalahan file: terjadi kesalahan fatal</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Kesalahan file: operasi dibatalkan</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>Transaksi dibatalkan oleh pengguna</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Kesalahan penagihan</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Kesalahan internal Google Play, coba lagi nanti</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>Penagihan tidak tersedia, coba lagi nanti</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>Anda sudah memiliki langganan ini</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>Langganan yang diminta tidak tersedia untuk dibeli</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Terjadi kesalahan jaringan selama operasi, periksa koneksi internet</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Kesalahan internal</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>Layanan SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (versi 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (versi 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (versi 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Profil OpenVPN ini tidak didukung: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>file kosong.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>file lebih dari %1 karakter.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>baris %1 (&quot;%2&quot;) berisi karakter yang akan dibaca OpenVPN secara berbeda.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>file berisi karakter selain teks ASCII biasa.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>baris %1 (&quot;%2&quot;) lebih panjang dari yang dibaca OpenVPN sebagai satu baris (%3 karakter).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>baris %1 (&quot;%2&quot;) berisi tanda kutip yang tidak pernah ditutup atau garis miring terbalik yang tidak dibaca OpenVPN.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>baris %1: direktif &quot;%2&quot; atau argumennya tidak diizinkan.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>baris %1: direktif &quot;%2&quot; muncul lebih dari sekali.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>baris %1: profil menyebut lebih dari %2 server (&quot;remote&quot;) untuk dicoba bergiliran.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>baris %1: OpenVPN mengabaikan &quot;%2&quot; di bagian atas profil yang memiliki blok &quot;connection&quot;; tulis setiap server dan opsinya di dalam bloknya.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>blok sisipan &quot;%1&quot; tidak diizinkan atau tidak berisi satu blok PEM.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>&quot;%1&quot; yang wajib tidak ada.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>Alamat server &quot;%1&quot; tidak ditulis sebagai empat bilangan desimal</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>blok &quot;connection&quot; tidak pernah ditutup.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>blok &quot;connection&quot; yang berakhir di baris %1 tidak memiliki &quot;%2&quot;.</translation>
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
        <translation>Konfigurasi API v1 lama tidak lagi didukung. Hapus server ini untuk melanjutkan.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Gunakan tindakan hapus untuk menghapus konfigurasi lama ini.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Semua pengaturan telah dikembalikan ke nilai bawaan</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Tampilkan</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Hubungkan</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Putuskan</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Kunjungi situs web</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Keluar dari</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Tidak diketahui</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Terputus</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Menyiapkan</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Menghubungkan…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Terhubung</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Memutuskan…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Menghubungkan ulang…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Kesalahan</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>Port harus di antara 1 dan 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: masukkan alamat IP atau nama domain yang valid</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Host: masukkan alamat IP atau nama domain yang valid</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>Jalur harus diawali &quot;/&quot;</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Format JSON tidak valid</translation>
    </message>
</context>
</TS>
