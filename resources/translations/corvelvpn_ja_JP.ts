<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>有効な IP アドレスではないようです</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>DNS サーバーを追加しました：%1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS サーバーはすでにあります：%1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS サーバーを削除しました：%1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>ファイルを開けません：%1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>ファイルの JSON データを読み取れませんでした：%1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>ファイルの JSON データが配列ではありません：%1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>インポートが完了しました</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>エクスポートが完了しました</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;お住まいの地域では利用できません。VPN がオンの場合はオフにし、前の画面に戻ってもう一度お試しください。&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>アプリを追加しました：%1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>このアプリはすでに追加されています</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>選択したアプリを追加しました</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>アプリを削除しました：%1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1：%2。</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>接続中…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>準備中…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>接続済み</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>切断中…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>再接続中…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG は WireGuard をもとにした Corvel 独自のプロトコルです。接続速度が速く、最も厳しいネットワーク環境でも安定して動作します。</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>JSON データを読み取れませんでした：%1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>データが %1 MiB を超えています</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>JSON データが配列ではありません</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>サイトを追加しました：%1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>サイトを削除しました：%1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>サイトの一覧を消去しました</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>ファイルを開けません：%1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>インポートが完了しました</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>エクスポートが完了しました</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN に接続しました</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN を切断しました</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>この接続の DNS サーバーに、DNS サーバーとして使えないアドレスがあります（0.0.0.0、ループバック、マルチキャスト、予約済み以外の IPv4 アドレスが必要です）。設定で DNS サーバーを修正してください</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>%1 行目: OpenVPN は制御チャネルの別の鍵と並ぶ「%2」を拒否します（「tls-auth」「tls-crypt」「tls-crypt-v2」は互いに併用できません）。</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>この設定には OpenVPN の設定が含まれています。OpenVPN の設定には悪意のあるスクリプトが含まれることがあるため、提供元を完全に信頼できる場合にのみ追加してください。</translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;インポートした設定に危険な可能性のある行が見つかりました：</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;同じ種類の行がさらに %1 行以上あります</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;同じ種類の行がさらに %1 行あります</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>無効な ssd リンク：JSON に %1 フィールドが必要です</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>無効な ssd リンク：JSON の %1 フィールドは文字列である必要があります</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>無効な ssd リンク：JSON の %1 フィールドは有効なポート番号である必要があります</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>無効な ssd リンク：v2ray-core は rc4-md5 暗号化に対応していません</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>無効な ssd リンク：JSON の %1 フィールドは配列である必要があります</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>無効な ssd サーバーをスキップしました：サーバーはオブジェクトである必要があります</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>無効な ssd サーバーをスキップしました：必須フィールド %1 がありません</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>無効な ssd サーバーをスキップしました：%1 フィールドは文字列である必要があります</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>無効な ssd リンク：ssd:// で始まる必要があります</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>無効な ssd リンク：base64 を読み取れませんでした</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>無効な ssd リンク：JSON を読み取れませんでした</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>暗号方式とパスワードの間のコロンが見つかりません</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>パスワードとホスト名の間の @ が見つかりません</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>ホスト名とポートの間のコロンが見つかりません</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>SS URI にサーバーアドレスがありません</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>SS URI に有効なポート（1～65535）がありません</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>SS URI が短すぎます</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>無効な Trojan URI：ホストがありません</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>無効な Trojan URI：ポートがないか無効です</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>無効な Trojan URI：パスワードがありません</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>VLESS リンクは vless:// で始まる必要があります</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>リンクを読み取れませんでした：%1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>ホストが空です</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>ポートがありません</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID がありません</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>VMess の文字列は「vmess://」で始まる必要があります</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>VMess の文字列は有効な base64 である必要があります</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON を空にすることはできません</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>add フィールドがありません。</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>id フィールドがありません。</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>port フィールドがないか、有効なポートではありません。</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>vmess:// の URL が無効です</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>無効な streamSettings プロトコル：</translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>vmess:// の URL にホストがありません</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>vmess:// の URL にポートがありません</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>vmess:// の URL にユーザー ID がありません</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Tor ネットワーク上のウェブサイト</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>SFTP ファイル共有サービス</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5 プロキシサーバー</translation>
    </message>
    <message>
        <source>MTProxy (Telegram)</source>
        <translation>MTProxy（Telegram）</translation>
    </message>
    <message>
        <source>Telemt (Telegram)</source>
        <translation>Telemt（Telegram）</translation>
    </message>
    <message>
        <source>TProxy (Telegram WEB)</source>
        <translation>TProxy（Telegram WEB）</translation>
    </message>
    <message>
        <source>CorvelWG is a special protocol of the Kestrel Yard family based on WireGuard. It gives high speed and stable operation on difficult networks.</source>
        <translation>CorvelWG は WireGuard をもとにした Kestrel Yard ファミリーの独自プロトコルです。高速で、難しいネットワークでも安定して動作します。</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>このプロトコルはサポートされなくなりました。</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN は柔軟な設定ができる最も普及した VPN プロトコルです。鍵交換には SSL/TLS を使う独自のセキュリティプロトコルを使用します。</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard は高性能・高速・低消費電力の人気の VPN プロトコルです。</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>REALITY 対応の XRay は VPN 通信をウェブ通信に見せかけ、能動的な探査から保護します。検出されにくく高速です。</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec は最新の安定したプロトコルで、ほかより少し高速で、信号が途切れた後も接続を復元します。最近の Android と iOS は標準で対応しています。</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>2 回のクリックで Tor ネットワーク上に WordPress サイトを公開できます。</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>現在の DNS サーバーを自分のサーバーに置き換えて、プライバシーを高めます。</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>サーバー上にファイル保管庫を作成し、ファイルを安全に保存・転送できます。</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram MTProto プロキシサーバー</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Telegram 用 Telemt MTProto プロキシサーバー</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Telegram WEB プロキシ（tproxy-server）</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN は最も普及していて信頼性の高い VPN プロトコルの一つです。SSL/TLS 暗号化を使い、多くのデバイスや OS で動作し、オープンソースです。速度と安全性のバランスに優れていますが、通信は DPI システムに簡単に識別されます。

特長：
* Kestrel Yard のすべてのプラットフォームで利用可能
* モバイルデバイスでの消費電力は標準的
* 柔軟な設定
* TCP と UDP の両方で動作</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard は暗号方式が固定された、現代的でシンプルな VPN プロトコルです。OpenVPN より遅延が少なく高速ですが、DPI システムに簡単に識別されます。

特長：
* Kestrel Yard のすべてのプラットフォームで利用可能
* 低消費電力
* 最小限の設定
* DPI システムに検出されやすい
* UDP で動作</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG は WireGuard をもとに難読化を加え、通信を通常の通信のように見せます。

特長：
* Kestrel Yard のすべてのプラットフォームで利用可能
* バッテリー消費が少ない
* 最小限の設定
* DPI システムに識別されない
* UDP で動作</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY は検閲の厳しい地域向けに設計されています。TLS ハンドシェイク中に検閲システムを識別し、疑わしい通信を www.example.org などの正規の TLS 証明書を持つ実在のサイトへ転送します。VMess、VLESS、XTLS-Vision と異なり、敵味方の識別機能を内蔵しています。

特長：
* 能動的な探査と DPI に強い
* 特別な設定は不要
* 検閲の厳しい地域で効果的
* バッテリー消費は最小限
* TCP で動作</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IPSec を使う IKEv2 はネットワークが変わってもすぐに再接続しますが、DPI システムに簡単に識別されます。

特長：
* Kestrel Yard では Windows のみで利用可能
* バッテリー消費が少ない
* 最小限の設定
* DPI システムに検出される
* UDP ポート 500 と 4500 で動作</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS サービス</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>インストールすると、サーバー上にファイルストレージが作成されます。FileZilla などの SFTP クライアントでアクセスするか、コンピューターにディスクとしてマウントできます。

詳しくはサポートの「SFTP ファイルストレージの作成」をご覧ください。</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Telegram クライアント用の MTProto プロキシ。FakeTLS モードは DPI によるブロックに有効です。</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Telemt による MTProto プロキシ。secure モードと TLS fronting モード、任意の通信偽装に対応します。</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram WEB プロキシ：クライアントは HTTPS でホスト名に接続し、サーバーが公式の MTProxy に通信を中継します。ドメイン、ポート 80 と 443、WEB 対応の Telegram アプリが必要です。</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>自動</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>CorvelWG プロトコルをインストールします。高速で、最も難しいネットワークでも安定して動作します。</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>エラーはありません</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>不明なエラー</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>この機能は実装されていません</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>バックグラウンドサービスが実行されていません</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>選択したプロトコルはこのプラットフォームでは利用できません</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>サーバーの確認に失敗しました</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>サーバーのポートはすでに使用中です。ほかのソフトウェアを確認してください</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>サーバーエラー：Docker コンテナーがありません</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>サーバーエラー：Docker が失敗しました</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>ユーザーがインストールをキャンセルしました</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>ユーザーが sudo グループに属していません</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>サーバーエラー：パッケージマネージャーのエラー</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>サーバーに sudo パッケージがインストールされていません</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>サーバーのユーザーのホームディレクトリにアクセスできません</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>sudoers で許可されていない操作です</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>ユーザーのパスワードが必要です</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker エラー：runc は cgroups v2 で動作しません</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>サーバーエラー：cgroup のマウントポイントがありません</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker エラー：ダウンロード回数の上限に達しました</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>サーバーエラー：Linux カーネルが古すぎます</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>サーバーエラー：XRay サーバーの設定が無効か読み取れません</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>サーバーエラー：XRay サーバーに VLESS クライアントがありません</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>サーバーエラー：サーバーから XRay Reality の鍵を読み取れませんでした</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>サーバーエラー：このサーバーで利用できる既定のコンテナーランタイムはサポートされていません。
 サーバーに Docker Engine を手動でインストールして、もう一度お試しください。</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>コンテナーランタイムのエラー：サービスが実行されていません。
 サーバーのサービスを確認するか、1 分ほど待ってからもう一度お試しください。</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH 要求が拒否されました</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH 要求が中断されました</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>SSH の内部エラー</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>秘密鍵またはパスフレーズが無効です</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>この秘密鍵の形式には対応していません。openssh ED25519 または PEM 形式の鍵を使ってください</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>サーバーへの接続がタイムアウトしました</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP エラー：一般的なエラー</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>OpenVPN の設定がありません</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>OpenVPN 管理サーバーのエラー</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>この OpenVPN プロファイルには対応していません</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>OpenVPN の実行ファイルがありません</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>KYVPN 接続サービスのエラー</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>接続できません：別の VPN 接続が有効です</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>OpenVPN TAP ネットワークアダプターを設定できません</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>VPN アドレスプールのエラー：利用できるアドレスがありません</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL のエラー</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>VPN ルートからインターネットに接続できませんでした。別のノードをお試しください。</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>このビルドのプロキシエンジンはこのサーバーの設定の一部を扱えません</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>設定にサーバーへの接続に使うコンテナーと認証情報が含まれていません</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>設定ファイルを開けません</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>VPN プロトコルがインストールされていません。
 先に VPN コンテナーをインストールしてください</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>ここではバックアップファイルをインポートできません。「バックアップから復元」を使ってください。</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>バックアップファイルが壊れているか、形式が無効です</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>この古いサブスクリプション形式はサポートされなくなりました</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>このプロトコルはサポートされなくなりました。別のプロトコルを選ぶか、サーバー設定からこのコンテナーを削除してください。</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN 接続エラー</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>API から設定を取得する際にエラーが発生しました</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>この設定はすでにアプリに追加されています</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>サーバーから空の設定が返されました</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>API 要求に対するサーバーの応答がタイムアウトしました</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>SSL エラーが発生しました</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>AGW の公開鍵がありません</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>応答を復号できませんでした</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>利用可能なサービスの一覧がありません</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>サブスクリプションごとの設定数の上限を超えました</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>この機能を使うにはアプリを更新してください</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Kestrel Yard のサブスクリプションの期限が切れました。
「プランと更新」を開いて利用可能なプランを確認してください。</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>購入を処理できません</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>有効なサブスクリプションが見つかりません</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>購入済みのサブスクリプションが見つかりません。先にサブスクリプションを購入してください</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>CAPTCHA による確認が必要です</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA が正しくありません。もう一度お試しください</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA を更新しました。もう一度お試しください</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>リクエストが多すぎます。しばらくしてからもう一度お試しください</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>復元できる購入はありません。有効なサブスクリプションがある場合は、購入時と同じアカウントでサインインしているか確認してください。</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>お支払いは確認待ちです。支払いを完了してからサブスクリプションを復元してください。</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>ファイルエラー：ファイルを開けませんでした</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>ファイルエラー：ファイルの読み取り中にエラーが発生しました</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>ファイルエラー：ファイルにアクセスできませんでした</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>ファイルエラー：不明なエラーが発生しました</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>ファイルエラー：致命的なエラーが発生しました</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>ファイルエラー：操作が中止されました</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>ユーザーが取引をキャンセルしました</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>請求エラー</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Google Play の内部エラーです。しばらくしてからもう一度お試しください</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>請求を利用できません。しばらくしてからもう一度お試しください</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>このサブスクリプションはすでに所有しています</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>要求されたサブスクリプションは購入できません</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>操作中にネットワークエラーが発生しました。インターネット接続を確認してください</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>内部エラー</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP サービス</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation>（バージョン 3.1）</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation>（バージョン 2）</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation>（バージョン 1.5）</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>この OpenVPN プロファイルには対応していません：</translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>空です。</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>%1 文字を超えています。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>%1 行目（「%2」）に OpenVPN が別の意味に読む文字があります。</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>プレーンな ASCII テキスト以外の文字が含まれています。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>%1 行目（「%2」）が OpenVPN が 1 行として読める長さ（%3 文字）を超えています。</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>%1 行目（「%2」）に、閉じられていない引用符か、OpenVPN が読まないバックスラッシュがあります。</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>%1 行目：ディレクティブ「%2」またはその引数は使用できません。</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>%1 行目：ディレクティブ「%2」が複数回指定されています。</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>%1 行目：順に試すサーバー（「remote」）が %2 台を超えて指定されています。</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>%1 行目: 「connection」ブロックを含むプロファイルの先頭にある「%2」を OpenVPN は無視します。各サーバーとそのオプションはそれぞれのブロック内に書いてください。</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>インラインブロック「%1」は使用できないか、PEM ブロックが 1 つではありません。</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>必須の「%1」がありません。</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>サーバーのアドレス「%1」が 4 つの 10 進数で書かれていません</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>「connection」ブロックが閉じられていません。</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>%1 行目で終わる「connection」ブロックに「%2」がありません。</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>サーバー</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>古い API v1 の設定はサポートされなくなりました。続けるにはこのサーバーを削除してください。</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>削除操作を使って、この古い設定を削除してください。</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>すべての設定を既定値に戻しました</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>表示：</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>切断</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>ウェブサイトを開く</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>終了：</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>不明</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>切断済み</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>準備中</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>接続中…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>接続済み</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>切断中…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>再接続中…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>エラー</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>ポートは 1～65535 の範囲で指定してください</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI：有効な IP アドレスまたはドメイン名を入力してください</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>ホスト：有効な IP アドレスまたはドメイン名を入力してください</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>パスは「/」で始める必要があります</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>JSON の形式が無効です</translation>
    </message>
</context>
</TS>
