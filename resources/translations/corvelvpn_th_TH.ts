<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="th_TH">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>ที่อยู่นี้ดูไม่เหมือนที่อยู่ IP ที่ถูกต้อง</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>เพิ่มเซิร์ฟเวอร์ DNS แล้ว: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>มีเซิร์ฟเวอร์ DNS นี้อยู่แล้ว: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>ลบเซิร์ฟเวอร์ DNS แล้ว: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>เปิดไฟล์ไม่ได้: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>อ่านข้อมูล JSON จากไฟล์ไม่ได้: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>ข้อมูล JSON ในไฟล์ไม่ใช่อาร์เรย์: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>นำเข้าเสร็จแล้ว</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>ส่งออกเสร็จแล้ว</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;ใช้ไม่ได้ในภูมิภาคของคุณ หากเปิด VPN อยู่ ให้ปิดก่อน กลับไปที่หน้าจอก่อนหน้า แล้วลองอีกครั้ง&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>เพิ่มแอปแล้ว: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>เพิ่มแอปนี้ไว้แล้ว</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>เพิ่มแอปที่เลือกแล้ว</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>ลบแอปแล้ว: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>เชื่อมต่อ</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>กำลังเชื่อมต่อ…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>กำลังเตรียม…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>เชื่อมต่อแล้ว</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>กำลังตัดการเชื่อมต่อ…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>กำลังเชื่อมต่อใหม่…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG เป็นโปรโตคอลพิเศษของ Corvel ที่พัฒนาจาก WireGuard ให้ความเร็วการเชื่อมต่อสูงและทำงานได้เสถียรแม้ในสภาพเครือข่ายที่ยากที่สุด</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>อ่านข้อมูล JSON ไม่ได้: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>ข้อมูลมีขนาดเกิน %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>ข้อมูล JSON ไม่ใช่อาร์เรย์</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>เพิ่มเว็บไซต์แล้ว: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>ลบเว็บไซต์แล้ว: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>ล้างรายการเว็บไซต์แล้ว!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>เปิดไฟล์ไม่ได้: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>นำเข้าเสร็จแล้ว</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>ส่งออกเสร็จแล้ว</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN เชื่อมต่อแล้ว</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN ตัดการเชื่อมต่อแล้ว</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>เซิร์ฟเวอร์ DNS ของการเชื่อมต่อนี้มีที่อยู่ที่เซิร์ฟเวอร์ DNS ใช้ไม่ได้ (ต้องเป็นที่อยู่ IPv4 ที่ไม่ใช่ 0.0.0.0, ลูปแบ็ก, มัลติคาสต์ หรือที่สงวนไว้) โปรดแก้ไขเซิร์ฟเวอร์ DNS ในการตั้งค่า</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>บรรทัด %1: OpenVPN ปฏิเสธ &quot;%2&quot; ที่อยู่คู่กับคีย์อื่นของช่องควบคุม (&quot;tls-auth&quot;, &quot;tls-crypt&quot; และ &quot;tls-crypt-v2&quot; ใช้ร่วมกันไม่ได้)</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>การกำหนดค่านี้มีการตั้งค่า OpenVPN การกำหนดค่า OpenVPN อาจมีสคริปต์ที่เป็นอันตราย จึงควรเพิ่มเฉพาะเมื่อคุณเชื่อถือผู้ให้การกำหนดค่านี้อย่างเต็มที่ </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;พบบรรทัดที่อาจเป็นอันตรายในการกำหนดค่าที่นำเข้า:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;บรรทัดประเภทเดียวกันอีกอย่างน้อย %1 บรรทัด</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;บรรทัดประเภทเดียวกันอีก %1 บรรทัด</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: JSON ต้องมีฟิลด์ %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: ฟิลด์ JSON %1 ต้องเป็นสตริง</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: ฟิลด์ JSON %1 ต้องเป็นหมายเลขพอร์ตที่ถูกต้อง</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: v2ray-core ไม่รองรับการเข้ารหัส rc4-md5</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: ฟิลด์ JSON %1 ต้องเป็นอาร์เรย์</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>ข้ามเซิร์ฟเวอร์ ssd ที่ไม่ถูกต้อง: เซิร์ฟเวอร์ต้องเป็นออบเจ็กต์</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>ข้ามเซิร์ฟเวอร์ ssd ที่ไม่ถูกต้อง: ไม่มีฟิลด์ %1 ที่จำเป็น</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>ข้ามเซิร์ฟเวอร์ ssd ที่ไม่ถูกต้อง: ฟิลด์ %1 ต้องเป็นสตริง</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: ต้องขึ้นต้นด้วย ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: อ่าน base64 ไม่ได้</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>ลิงก์ ssd ไม่ถูกต้อง: อ่าน JSON ไม่ได้</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>ไม่พบเครื่องหมายโคลอนระหว่างวิธีเข้ารหัสกับรหัสผ่าน</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>ไม่พบเครื่องหมาย @ ระหว่างรหัสผ่านกับชื่อโฮสต์</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>ไม่พบเครื่องหมายโคลอนระหว่างชื่อโฮสต์กับพอร์ต</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>URI ของ SS ไม่มีที่อยู่เซิร์ฟเวอร์</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>URI ของ SS ไม่มีพอร์ตที่ถูกต้อง (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>URI ของ SS สั้นเกินไป</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>URI ของ Trojan ไม่ถูกต้อง: ไม่มีโฮสต์</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>URI ของ Trojan ไม่ถูกต้อง: ไม่มีพอร์ตหรือพอร์ตไม่ถูกต้อง</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>URI ของ Trojan ไม่ถูกต้อง: ไม่มีรหัสผ่าน</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>ลิงก์ VLESS ต้องขึ้นต้นด้วย vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>อ่านลิงก์ไม่ได้: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>โฮสต์ว่างเปล่า</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>ไม่มีพอร์ต</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>ไม่มี UUID</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>ข้อความ VMess ต้องขึ้นต้นด้วย &apos;vmess://&apos;</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>ข้อความ VMess ต้องเป็น base64 ที่ถูกต้อง</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON ต้องไม่ว่างเปล่า</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>ไม่มีฟิลด์ add</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>ไม่มีฟิลด์ id</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>ไม่มีฟิลด์ port หรือไม่ใช่พอร์ตที่ถูกต้อง</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>URL vmess:// ไม่ถูกต้อง</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>โปรโตคอล streamSettings ไม่ถูกต้อง: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>URL vmess:// ไม่มีโฮสต์</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>URL vmess:// ไม่มีพอร์ต</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>URL vmess:// ไม่มี ID ผู้ใช้</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>เว็บไซต์ในเครือข่าย Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>บริการแชร์ไฟล์ผ่าน SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>เซิร์ฟเวอร์พร็อกซี SOCKS5</translation>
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
        <translation>CorvelWG เป็นโปรโตคอลพิเศษในตระกูล Kestrel Yard ที่พัฒนาจาก WireGuard ให้ความเร็วสูงและทำงานเสถียรบนเครือข่ายที่ยาก</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>ไม่รองรับโปรโตคอลนี้แล้ว</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN เป็นโปรโตคอล VPN ที่นิยมที่สุด ตั้งค่าได้ยืดหยุ่น ใช้โปรโตคอลความปลอดภัยของตนเองร่วมกับ SSL/TLS ในการแลกเปลี่ยนคีย์</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard เป็นโปรโตคอล VPN ยอดนิยมที่มีประสิทธิภาพสูง เร็ว และใช้พลังงานต่ำ</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay ที่ใช้ REALITY ปลอมทราฟฟิก VPN ให้ดูเหมือนทราฟฟิกเว็บและป้องกันการตรวจสอบเชิงรุก ตรวจจับได้ยากและเร็ว</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec เป็นโปรโตคอลที่ทันสมัยและเสถียร เร็วกว่าโปรโตคอลอื่นเล็กน้อย และกู้คืนการเชื่อมต่อหลังสัญญาณหลุด Android และ iOS รุ่นใหม่รองรับในตัว</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>ติดตั้งเว็บไซต์ WordPress บนเครือข่าย Tor ได้ในสองคลิก</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>แทนที่เซิร์ฟเวอร์ DNS ปัจจุบันด้วยเซิร์ฟเวอร์ของคุณเองเพื่อเพิ่มความเป็นส่วนตัว</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>สร้างที่เก็บไฟล์บนเซิร์ฟเวอร์ของคุณเพื่อจัดเก็บและส่งไฟล์อย่างปลอดภัย</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>เซิร์ฟเวอร์พร็อกซี MTProto ของ Telegram</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>เซิร์ฟเวอร์พร็อกซี Telemt MTProto สำหรับ Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>พร็อกซี Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN เป็นหนึ่งในโปรโตคอล VPN ที่นิยมและเชื่อถือได้มากที่สุด ใช้การเข้ารหัส SSL/TLS ทำงานได้บนอุปกรณ์และระบบปฏิบัติการจำนวนมาก และเป็นโอเพนซอร์ส สมดุลระหว่างความเร็วและความปลอดภัยได้ดี แต่ระบบ DPI จดจำทราฟฟิกได้ง่าย

คุณสมบัติ:
* ใช้ได้ในทุกแพลตฟอร์มของ Kestrel Yard
* ใช้พลังงานตามปกติบนอุปกรณ์มือถือ
* กำหนดค่าได้ยืดหยุ่น
* ทำงานได้ทั้ง TCP และ UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard เป็นโปรโตคอล VPN ที่ทันสมัยและเรียบง่ายพร้อมการเข้ารหัสแบบคงที่ มีความหน่วงต่ำกว่าและเร็วกว่า OpenVPN แต่ระบบ DPI ระบุได้ง่าย

คุณสมบัติ:
* ใช้ได้ในทุกแพลตฟอร์มของ Kestrel Yard
* ใช้พลังงานต่ำ
* กำหนดค่าน้อยที่สุด
* ระบบ DPI ตรวจพบได้ง่าย
* ทำงานผ่าน UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG พัฒนาจาก WireGuard และเพิ่มการอำพรางให้ทราฟฟิกดูเหมือนทราฟฟิกทั่วไป

คุณสมบัติ:
* ใช้ได้ในทุกแพลตฟอร์มของ Kestrel Yard
* ใช้แบตเตอรี่น้อย
* ตั้งค่าน้อยที่สุด
* ระบบ DPI จดจำไม่ได้
* ทำงานผ่าน UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY ออกแบบมาสำหรับภูมิภาคที่มีการเซ็นเซอร์เข้มงวด จะจดจำระบบเซ็นเซอร์ระหว่างการจับมือ TLS และส่งทราฟฟิกที่น่าสงสัยไปยังเว็บไซต์จริงอย่าง www.example.org ที่มีใบรับรอง TLS แท้ ต่างจาก VMess, VLESS และ XTLS-Vision ตรงที่มีการแยกมิตรหรือศัตรูในตัว

คุณสมบัติ:
* ทนต่อการตรวจสอบเชิงรุกและ DPI
* ไม่ต้องกำหนดค่าพิเศษ
* ได้ผลในภูมิภาคที่มีการเซ็นเซอร์เข้มงวด
* ใช้แบตเตอรี่น้อยที่สุด
* ทำงานผ่าน TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 กับ IPSec เชื่อมต่อใหม่ได้เร็วเมื่อเครือข่ายเปลี่ยน แต่ระบบ DPI จดจำได้ง่าย

คุณสมบัติ:
* ใน Kestrel Yard ใช้ได้เฉพาะบน Windows
* ใช้แบตเตอรี่น้อย
* กำหนดค่าน้อยที่สุด
* ระบบ DPI ตรวจพบได้
* ทำงานผ่านพอร์ต UDP 500 และ 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>บริการ DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>หลังติดตั้ง จะมีการสร้างที่เก็บไฟล์บนเซิร์ฟเวอร์ของคุณ คุณเข้าถึงได้ด้วย FileZilla หรือไคลเอนต์ SFTP อื่น หรือเมานต์เป็นไดรฟ์บนคอมพิวเตอร์

ดูเพิ่มเติมได้ในส่วนความช่วยเหลือ หัวข้อ &quot;สร้างที่เก็บไฟล์ SFTP&quot;</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>พร็อกซี MTProto สำหรับแอป Telegram โหมด FakeTLS ช่วยรับมือการบล็อกด้วย DPI</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>พร็อกซี MTProto ที่ขับเคลื่อนด้วย Telemt พร้อมโหมด secure และ TLS fronting และการอำพรางทราฟฟิกแบบเลือกได้</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>พร็อกซี Telegram WEB: ไคลเอนต์เชื่อมต่อผ่าน HTTPS ไปยังชื่อโฮสต์ และเซิร์ฟเวอร์ส่งต่อทราฟฟิกไปยัง MTProxy ทางการ ต้องมีโดเมน พอร์ต 80 และ 443 และแอป Telegram ที่รองรับ WEB</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>อัตโนมัติ</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>จะติดตั้งโปรโตคอล CorvelWG ซึ่งให้ความเร็วสูงและทำงานเสถียรแม้บนเครือข่ายที่ยากที่สุด</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>ไม่มีข้อผิดพลาด</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>ข้อผิดพลาดที่ไม่ทราบสาเหตุ</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>ยังไม่มีฟังก์ชันนี้</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>บริการเบื้องหลังไม่ได้ทำงาน</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>แพลตฟอร์มนี้ไม่รองรับโปรโตคอลที่เลือก</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>ตรวจสอบเซิร์ฟเวอร์ไม่สำเร็จ</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>พอร์ตของเซิร์ฟเวอร์ถูกใช้อยู่แล้ว ตรวจสอบซอฟต์แวร์อื่น</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: ไม่มีคอนเทนเนอร์ Docker</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: Docker ล้มเหลว</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>ผู้ใช้ยกเลิกการติดตั้ง</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>ผู้ใช้ไม่ได้อยู่ในกลุ่ม sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: ตัวจัดการแพ็กเกจผิดพลาด</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>เซิร์ฟเวอร์ไม่ได้ติดตั้งแพ็กเกจ sudo ไว้ก่อน</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>เข้าถึงโฮมไดเรกทอรีของผู้ใช้เซิร์ฟเวอร์ไม่ได้</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>sudoers ไม่อนุญาตการดำเนินการนี้</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>ต้องใช้รหัสผ่านของผู้ใช้</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>ข้อผิดพลาด Docker: runc ใช้กับ cgroups v2 ไม่ได้</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: ไม่มีจุดเมานต์ cgroup</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>ข้อผิดพลาด Docker: ถึงขีดจำกัดการดาวน์โหลดแล้ว</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: เคอร์เนล Linux เก่าเกินไป</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: การกำหนดค่าเซิร์ฟเวอร์ XRay ไม่ถูกต้องหรืออ่านไม่ได้</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: เซิร์ฟเวอร์ XRay ไม่มีไคลเอนต์ VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: อ่านคีย์ XRay Reality จากเซิร์ฟเวอร์ไม่ได้</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์: ไม่รองรับรันไทม์คอนเทนเนอร์เริ่มต้นของเซิร์ฟเวอร์นี้
 ติดตั้ง Docker Engine บนเซิร์ฟเวอร์ด้วยตนเองแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>ข้อผิดพลาดของรันไทม์คอนเทนเนอร์: บริการไม่ได้ทำงาน
 ตรวจสอบบริการบนเซิร์ฟเวอร์ หรือรอประมาณหนึ่งนาทีแล้วลองอีกครั้ง</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>คำขอ SSH ถูกปฏิเสธ</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>คำขอ SSH ถูกขัดจังหวะ</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>ข้อผิดพลาดภายในของ SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>คีย์ส่วนตัวหรือวลีรหัสผ่านไม่ถูกต้อง</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>ไม่รองรับรูปแบบคีย์ส่วนตัวที่เลือก โปรดใช้คีย์ openssh ED25519 หรือ PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>การเชื่อมต่อเซิร์ฟเวอร์หมดเวลา</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>ข้อผิดพลาด SCP: ล้มเหลวทั่วไป</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>ไม่มีการกำหนดค่า OpenVPN</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>ข้อผิดพลาดของเซิร์ฟเวอร์จัดการ OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>ไม่รองรับโปรไฟล์ OpenVPN นี้</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>ไม่มีไฟล์โปรแกรม OpenVPN</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>ข้อผิดพลาดของบริการเชื่อมต่อ KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>เชื่อมต่อไม่ได้: มีการเชื่อมต่อ VPN อื่นทำงานอยู่</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>ตั้งค่าอะแดปเตอร์เครือข่าย OpenVPN TAP ไม่ได้</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>ข้อผิดพลาดของพูล VPN: ไม่มีที่อยู่ว่าง</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL ล้มเหลว</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>เส้นทาง VPN เข้าถึงอินเทอร์เน็ตไม่ได้ ลองใช้โหนดอื่น</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>เอนจินพร็อกซีของบิลด์นี้ไม่รองรับการตั้งค่าบางอย่างของเซิร์ฟเวอร์นี้</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>การกำหนดค่าไม่มีคอนเทนเนอร์และข้อมูลรับรองสำหรับเชื่อมต่อเซิร์ฟเวอร์</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>เปิดไฟล์การกำหนดค่าไม่ได้</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>ยังไม่ได้ติดตั้งโปรโตคอล VPN
 โปรดติดตั้งคอนเทนเนอร์ VPN ก่อน</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>นำเข้าไฟล์สำรองที่นี่ไม่ได้ โปรดใช้ &quot;กู้คืนจากข้อมูลสำรอง&quot; แทน</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>ไฟล์สำรองเสียหายหรือรูปแบบไม่ถูกต้อง</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>ไม่รองรับรูปแบบการสมัครสมาชิกแบบเก่านี้แล้ว</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>ไม่รองรับโปรโตคอลนี้แล้ว โปรดเลือกโปรโตคอลอื่นหรือลบคอนเทนเนอร์นี้ในการตั้งค่าเซิร์ฟเวอร์</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>ข้อผิดพลาดการเชื่อมต่อ VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>เกิดข้อผิดพลาดขณะดึงการกำหนดค่าจาก API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>เพิ่มการกำหนดค่านี้ในแอปแล้ว</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>เซิร์ฟเวอร์ส่งการกำหนดค่าว่างกลับมา</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>การตอบกลับของเซิร์ฟเวอร์ต่อคำขอ API หมดเวลา</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>เกิดข้อผิดพลาด SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>ไม่มีคีย์สาธารณะของ AGW</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>ถอดรหัสการตอบกลับไม่ได้</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>ไม่มีรายการบริการที่ใช้ได้</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>เกินจำนวนการกำหนดค่าที่อนุญาตต่อการสมัครสมาชิก</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>โปรดอัปเดตแอปเพื่อใช้ฟีเจอร์นี้</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>การสมัครสมาชิก Kestrel Yard ของคุณหมดอายุแล้ว
เปิดแพ็กเกจและการต่ออายุเพื่อดูแพ็กเกจที่มี</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>ดำเนินการซื้อไม่ได้</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>ไม่พบการสมัครสมาชิกที่ใช้งานอยู่</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>ไม่พบการสมัครสมาชิกที่ซื้อไว้ โปรดซื้อการสมัครสมาชิกก่อน</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>ต้องยืนยัน CAPTCHA</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA ไม่ถูกต้อง โปรดลองอีกครั้ง</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>รีเฟรช CAPTCHA แล้ว โปรดลองอีกครั้ง</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>คำขอมากเกินไป โปรดลองอีกครั้งภายหลัง</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>ไม่มีการซื้อที่จะกู้คืน หากคุณมีการสมัครสมาชิกที่ใช้งานอยู่ โปรดตรวจสอบว่าลงชื่อเข้าใช้ด้วยบัญชีเดียวกับที่ใช้ซื้อ</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>การชำระเงินของคุณรอการยืนยัน ชำระเงินให้เสร็จแล้วกู้คืนการสมัครสมาชิก</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>ข้อผิดพลาดของไฟล์: เปิดไฟล์ไม่ได้</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>ข้อผิดพลาดของไฟล์: เกิดข้อผิดพลาดขณะอ่านไฟล์</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>ข้อผิดพลาดของไฟล์: เข้าถึงไฟล์ไม่ได้</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>ข้อผิดพลาดของไฟล์: เกิดข้อผิดพลาดที่ไม่ระบุ</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>ข้อผิดพลาดของไฟล์: เกิดข้อผิดพลาดร้ายแรง</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>ข้อผิดพลาดของไฟล์: การดำเนินการถูกยกเลิก</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>ผู้ใช้ยกเลิกธุรกรรม</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>ข้อผิดพลาดในการเรียกเก็บเงิน</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>ข้อผิดพลาดภายในของ Google Play โปรดลองอีกครั้งภายหลัง</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>การเรียกเก็บเงินใช้ไม่ได้ โปรดลองอีกครั้งภายหลัง</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>คุณมีการสมัครสมาชิกนี้อยู่แล้ว</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>การสมัครสมาชิกที่ขอไม่พร้อมให้ซื้อ</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>เกิดข้อผิดพลาดเครือข่ายระหว่างดำเนินการ โปรดตรวจสอบการเชื่อมต่ออินเทอร์เน็ต</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>ข้อผิดพลาดภายใน</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>บริการ SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (เวอร์ชัน 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (เวอร์ชัน 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (เวอร์ชัน 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>ไม่รองรับโปรไฟล์ OpenVPN นี้: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>ไฟล์ว่างเปล่า</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>ไฟล์ยาวเกิน %1 ตัวอักษร</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>บรรทัด %1 (&quot;%2&quot;) มีอักขระที่ OpenVPN จะอ่านต่างออกไป</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>มีอักขระที่ไม่ใช่ข้อความ ASCII ธรรมดา</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>บรรทัด %1 (&quot;%2&quot;) ยาวเกินกว่าที่ OpenVPN อ่านเป็นหนึ่งบรรทัด (%3 ตัวอักษร)</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>บรรทัด %1 (&quot;%2&quot;) มีเครื่องหมายคำพูดที่ไม่ถูกปิด หรือแบ็กสแลชที่ OpenVPN ไม่อ่าน</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>บรรทัด %1: ไม่อนุญาตคำสั่ง &quot;%2&quot; หรืออาร์กิวเมนต์ของคำสั่ง</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>บรรทัด %1: คำสั่ง &quot;%2&quot; ปรากฏมากกว่าหนึ่งครั้ง</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>บรรทัด %1: โปรไฟล์ระบุเซิร์ฟเวอร์ (&quot;remote&quot;) ให้ลองตามลำดับมากกว่า %2 เครื่อง</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>บรรทัด %1: OpenVPN จะไม่สนใจ &quot;%2&quot; ที่ส่วนบนของโปรไฟล์ที่มีบล็อก &quot;connection&quot; โปรดเขียนแต่ละเซิร์ฟเวอร์และตัวเลือกของมันไว้ในบล็อกของตนเอง</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>ไม่อนุญาตบล็อกในบรรทัด &quot;%1&quot; หรือบล็อกนั้นไม่ได้มี PEM หนึ่งบล็อก</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>ไม่มี &quot;%1&quot; ที่จำเป็น</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>ที่อยู่เซิร์ฟเวอร์ &quot;%1&quot; ไม่ได้เขียนเป็นเลขฐานสิบสี่ชุด</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>บล็อก &quot;connection&quot; ไม่เคยถูกปิด</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>บล็อก &quot;connection&quot; ที่จบในบรรทัด %1 ไม่มี &quot;%2&quot;</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>เซิร์ฟเวอร์</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>ไม่รองรับการกำหนดค่า API v1 แบบเก่าแล้ว ลบเซิร์ฟเวอร์นี้เพื่อดำเนินการต่อ</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>ใช้การลบเพื่อลบการกำหนดค่าแบบเก่านี้</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>รีเซ็ตการตั้งค่าทั้งหมดเป็นค่าเริ่มต้นแล้ว</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>แสดง</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>เชื่อมต่อ</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>ตัดการเชื่อมต่อ</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>ไปที่เว็บไซต์</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>ออกจาก</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>ไม่ทราบ</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>ตัดการเชื่อมต่อแล้ว</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>กำลังเตรียม</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>กำลังเชื่อมต่อ…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>เชื่อมต่อแล้ว</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>กำลังตัดการเชื่อมต่อ…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>กำลังเชื่อมต่อใหม่…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>ข้อผิดพลาด</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>พอร์ตต้องอยู่ระหว่าง 1 ถึง 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: ป้อนที่อยู่ IP หรือชื่อโดเมนที่ถูกต้อง</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>โฮสต์: ป้อนที่อยู่ IP หรือชื่อโดเมนที่ถูกต้อง</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>พาธต้องขึ้นต้นด้วย &quot;/&quot;</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>รูปแบบ JSON ไม่ถูกต้อง</translation>
    </message>
</context>
</TS>
