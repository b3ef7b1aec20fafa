<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>Địa chỉ này có vẻ không phải là địa chỉ IP hợp lệ</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>Đã thêm máy chủ DNS: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>Máy chủ DNS đã tồn tại: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>Đã xóa máy chủ DNS: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Không thể mở tệp: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>Không thể đọc dữ liệu JSON từ tệp: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Dữ liệu JSON trong tệp không phải là mảng: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Đã nhập xong</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Đã xuất xong</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Không khả dụng ở khu vực của bạn. Nếu đang bật VPN, hãy tắt đi, quay lại màn hình trước và thử lại.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Đã thêm ứng dụng: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>Ứng dụng đã được thêm</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Đã thêm các ứng dụng đã chọn</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Đã xóa ứng dụng: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>Kết nối</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2.</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Đang kết nối…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>Đang chuẩn bị…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Đã kết nối</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Đang ngắt kết nối…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Đang kết nối lại…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG là giao thức riêng của Corvel dựa trên WireGuard. Giao thức cho tốc độ kết nối cao và hoạt động ổn định ngay cả trong điều kiện mạng khó khăn nhất.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>Không thể đọc dữ liệu JSON: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>dữ liệu lớn hơn %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Dữ liệu JSON không phải là mảng</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Đã thêm trang web: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Đã xóa trang web: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Đã xóa danh sách trang web!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Không thể mở tệp: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Đã nhập xong</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Đã xuất xong</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN đã kết nối</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN đã ngắt kết nối</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>Một máy chủ DNS của kết nối này không có địa chỉ mà máy chủ DNS có thể có (một địa chỉ IPv4 không phải 0.0.0.0, loopback, multicast hay địa chỉ dành riêng). Hãy sửa các máy chủ DNS trong phần cài đặt</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>dòng %1: OpenVPN từ chối &quot;%2&quot; bên cạnh một khóa khác của kênh điều khiển (&quot;tls-auth&quot;, &quot;tls-crypt&quot; và &quot;tls-crypt-v2&quot; loại trừ lẫn nhau).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Cấu hình này có thiết lập OpenVPN. Cấu hình OpenVPN có thể chứa tập lệnh độc hại, vì vậy chỉ thêm khi bạn hoàn toàn tin tưởng nhà cung cấp. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;Đã tìm thấy các dòng có thể nguy hiểm trong cấu hình đã nhập:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Còn các dòng tương tự: ít nhất %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Còn các dòng tương tự: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Liên kết ssd không hợp lệ: JSON phải có trường %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Liên kết ssd không hợp lệ: trường JSON %1 phải là chuỗi</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Liên kết ssd không hợp lệ: trường JSON %1 phải là số cổng hợp lệ</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Liên kết ssd không hợp lệ: v2ray-core không hỗ trợ mã hóa rc4-md5</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Liên kết ssd không hợp lệ: trường JSON %1 phải là mảng</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Bỏ qua máy chủ ssd không hợp lệ: máy chủ phải là đối tượng</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Bỏ qua máy chủ ssd không hợp lệ: thiếu trường bắt buộc %1</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Bỏ qua máy chủ ssd không hợp lệ: trường %1 phải là chuỗi</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Liên kết ssd không hợp lệ: phải bắt đầu bằng ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Liên kết ssd không hợp lệ: không đọc được base64</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Liên kết ssd không hợp lệ: không đọc được JSON</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Không tìm thấy dấu hai chấm giữa phương thức và mật khẩu</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>Không tìm thấy ký tự @ giữa mật khẩu và tên máy chủ</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Không tìm thấy dấu hai chấm giữa tên máy chủ và cổng</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>URI SS không có địa chỉ máy chủ</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>URI SS không có cổng hợp lệ (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>URI SS quá ngắn</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>URI Trojan không hợp lệ: thiếu máy chủ</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>URI Trojan không hợp lệ: thiếu cổng hoặc cổng không hợp lệ</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>URI Trojan không hợp lệ: thiếu mật khẩu</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>Liên kết VLESS phải bắt đầu bằng vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>không đọc được liên kết: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>máy chủ trống</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>thiếu cổng</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>thiếu UUID</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>Chuỗi VMess phải bắt đầu bằng &apos;vmess://&apos;</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>Chuỗi VMess phải là chuỗi base64 hợp lệ</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON không được để trống</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>Không có trường add.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>Không có trường id.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>Không có trường port hoặc cổng không hợp lệ.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>URL vmess:// không hợp lệ</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Giao thức streamSettings không hợp lệ: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>URL vmess:// không có máy chủ</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>URL vmess:// không có cổng</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>URL vmess:// không có ID người dùng</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Trang web trong mạng Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Dịch vụ chia sẻ tệp SFTP</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>Máy chủ proxy SOCKS5</translation>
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
        <translation>CorvelWG là giao thức riêng của dòng Kestrel Yard dựa trên WireGuard. Giao thức cho tốc độ cao và hoạt động ổn định trên mạng khó.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Giao thức này không còn được hỗ trợ.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN là giao thức VPN phổ biến nhất với các tùy chọn cấu hình linh hoạt. Giao thức dùng giao thức bảo mật riêng với SSL/TLS để trao đổi khóa.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard là giao thức VPN phổ biến với hiệu năng cao, tốc độ nhanh và tiêu thụ ít năng lượng.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay với REALITY ngụy trang lưu lượng VPN thành lưu lượng web và chống thăm dò chủ động. Khó bị phát hiện và nhanh.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec là giao thức hiện đại và ổn định, nhanh hơn một chút so với các giao thức khác, khôi phục kết nối sau khi mất tín hiệu. Android và iOS gần đây hỗ trợ sẵn.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Triển khai trang WordPress trên mạng Tor chỉ với hai cú nhấp.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Thay máy chủ DNS hiện tại bằng máy chủ của riêng bạn để tăng mức riêng tư.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Tạo kho tệp trên máy chủ của bạn để lưu trữ và truyền tệp an toàn.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Máy chủ proxy MTProto của Telegram</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Máy chủ proxy Telemt MTProto cho Telegram</translation>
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
        <translation>OpenVPN là một trong những giao thức VPN phổ biến và đáng tin cậy nhất. Giao thức dùng mã hóa SSL/TLS, chạy trên nhiều thiết bị và hệ điều hành và là mã nguồn mở. Giao thức cân bằng tốt giữa tốc độ và bảo mật, nhưng lưu lượng dễ bị hệ thống DPI nhận ra.

Đặc điểm:
* Có trên mọi nền tảng Kestrel Yard
* Mức tiêu thụ năng lượng bình thường trên thiết bị di động
* Cấu hình linh hoạt
* Hoạt động qua TCP và UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard là giao thức VPN hiện đại, gọn nhẹ với mã hóa cố định. Độ trễ thấp hơn và tốc độ cao hơn OpenVPN, nhưng dễ bị hệ thống DPI nhận diện.

Đặc điểm:
* Có trên mọi nền tảng Kestrel Yard
* Tiêu thụ ít năng lượng
* Cấu hình tối thiểu
* Dễ bị hệ thống DPI phát hiện
* Hoạt động qua UDP</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG dựa trên WireGuard và thêm lớp làm nhiễu để lưu lượng trông như lưu lượng thông thường.

Đặc điểm:
* Có trên mọi nền tảng Kestrel Yard
* Tốn ít pin
* Cài đặt tối thiểu
* Không bị hệ thống DPI nhận ra
* Hoạt động qua UDP</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY được thiết kế cho các khu vực kiểm duyệt gắt gao. Giao thức nhận ra hệ thống kiểm duyệt trong lúc bắt tay TLS và chuyển lưu lượng đáng ngờ tới một trang web hợp lệ như www.example.org với chứng chỉ TLS thật. Khác với VMess, VLESS và XTLS-Vision, giao thức có sẵn cơ chế phân biệt bạn và thù.

Đặc điểm:
* Chống thăm dò chủ động và DPI
* Không cần cấu hình đặc biệt
* Hiệu quả ở khu vực kiểm duyệt gắt gao
* Tốn pin tối thiểu
* Hoạt động qua TCP</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IKEv2 với IPSec kết nối lại nhanh khi mạng thay đổi, nhưng dễ bị hệ thống DPI nhận ra.

Đặc điểm:
* Trong Kestrel Yard chỉ có trên Windows
* Tốn ít pin
* Cấu hình tối thiểu
* Có thể bị hệ thống DPI phát hiện
* Hoạt động qua cổng UDP 500 và 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>Dịch vụ DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Sau khi cài đặt, một kho lưu trữ tệp được tạo trên máy chủ của bạn. Bạn có thể truy cập bằng FileZilla hoặc ứng dụng SFTP khác, hoặc gắn nó như một ổ đĩa trên máy tính.

Xem thêm trong mục hỗ trợ &quot;Tạo kho lưu trữ tệp SFTP&quot;.</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Proxy MTProto cho ứng dụng Telegram. Chế độ FakeTLS giúp chống chặn bằng DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Proxy MTProto chạy bằng Telemt, có chế độ secure và TLS fronting cùng tùy chọn ngụy trang lưu lượng.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Proxy Telegram WEB: ứng dụng kết nối qua HTTPS tới một tên máy chủ và máy chủ chuyển tiếp lưu lượng tới MTProxy chính thức. Cần một tên miền, cổng 80 và 443 và ứng dụng Telegram hỗ trợ WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Tự động</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>Giao thức CorvelWG sẽ được cài đặt. Giao thức cho tốc độ cao và hoạt động ổn định ngay cả trên mạng khó nhất.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Không có lỗi</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Lỗi không xác định</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Chức năng chưa được triển khai</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>Dịch vụ nền không chạy</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>Giao thức đã chọn không được hỗ trợ trên nền tảng này</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Kiểm tra máy chủ thất bại</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>Cổng máy chủ đã được dùng. Hãy kiểm tra phần mềm khác</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Lỗi máy chủ: thiếu container Docker</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Lỗi máy chủ: Docker thất bại</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Người dùng đã hủy cài đặt</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>Người dùng không thuộc nhóm sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Lỗi máy chủ: lỗi trình quản lý gói</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>Máy chủ chưa cài sẵn gói sudo</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>Không thể truy cập thư mục chính của người dùng máy chủ</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Thao tác không được phép trong sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>Cần mật khẩu của người dùng</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Lỗi Docker: runc không chạy trên cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Lỗi máy chủ: điểm gắn cgroup không tồn tại</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Lỗi Docker: đã đạt giới hạn tải xuống</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Lỗi máy chủ: nhân Linux quá cũ</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Lỗi máy chủ: cấu hình máy chủ XRay không hợp lệ hoặc không đọc được</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Lỗi máy chủ: máy chủ XRay không có ứng dụng khách VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Lỗi máy chủ: không đọc được khóa XRay Reality từ máy chủ</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Lỗi máy chủ: môi trường chạy container mặc định trên máy chủ này không được hỗ trợ.
 Hãy cài Docker Engine thủ công trên máy chủ rồi thử lại.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Lỗi môi trường chạy container: dịch vụ không chạy.
 Hãy kiểm tra dịch vụ trên máy chủ hoặc đợi khoảng một phút rồi thử lại.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>Yêu cầu SSH bị từ chối</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>Yêu cầu SSH bị gián đoạn</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Lỗi nội bộ SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Khóa riêng hoặc cụm mật khẩu không hợp lệ</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>Định dạng khóa riêng đã chọn không được hỗ trợ; hãy dùng khóa openssh ED25519 hoặc PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Hết thời gian chờ khi kết nối tới máy chủ</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>Lỗi SCP: lỗi chung</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>Thiếu cấu hình OpenVPN</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Lỗi máy chủ quản lý OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Hồ sơ OpenVPN này không được hỗ trợ</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>Thiếu tệp chạy OpenVPN</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Lỗi dịch vụ kết nối KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Không thể kết nối: đang có kết nối VPN khác</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>Không thể thiết lập bộ điều hợp mạng OpenVPN TAP</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Lỗi nhóm địa chỉ VPN: không còn địa chỉ trống</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL thất bại</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>Tuyến VPN không thể truy cập Internet. Hãy thử nút khác.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>Công cụ proxy của bản này không hỗ trợ một cài đặt của máy chủ này</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>Cấu hình không có container và thông tin xác thực để kết nối máy chủ</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Không thể mở tệp cấu hình</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>Chưa cài giao thức VPN.
 Hãy cài container VPN trước</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Không thể nhập tệp sao lưu ở đây. Hãy dùng &quot;Khôi phục từ bản sao lưu&quot;.</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>Tệp sao lưu bị hỏng hoặc sai định dạng</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Định dạng gói đăng ký cũ này không còn được hỗ trợ</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Giao thức này không còn được hỗ trợ. Hãy chọn giao thức khác hoặc xóa container này trong cài đặt máy chủ.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>Lỗi kết nối VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Lỗi khi lấy cấu hình từ API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Cấu hình này đã được thêm vào ứng dụng</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>Máy chủ trả về cấu hình trống</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Hết thời gian chờ phản hồi của máy chủ cho yêu cầu API</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Đã xảy ra lỗi SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Thiếu khóa công khai AGW</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Không thể giải mã phản hồi</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Thiếu danh sách dịch vụ khả dụng</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>Đã vượt giới hạn số cấu hình cho mỗi gói đăng ký</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Vui lòng cập nhật ứng dụng để dùng tính năng này</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Gói đăng ký Kestrel Yard của bạn đã hết hạn.
Mở Gói và gia hạn để xem các gói hiện có.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Không thể xử lý giao dịch mua</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Không tìm thấy gói đăng ký đang hoạt động</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Không tìm thấy gói đăng ký đã mua. Vui lòng mua gói đăng ký trước</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>Cần xác minh CAPTCHA</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA không đúng. Vui lòng thử lại</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>Đã làm mới CAPTCHA. Vui lòng thử lại</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Quá nhiều yêu cầu. Vui lòng thử lại sau</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Không có giao dịch mua nào để khôi phục. Nếu bạn có gói đăng ký đang hoạt động, hãy chắc chắn bạn đăng nhập bằng tài khoản đã dùng để mua.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Thanh toán của bạn đang chờ xác nhận. Hãy hoàn tất thanh toán rồi khôi phục gói đăng ký.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Lỗi tệp: không thể mở tệp</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Lỗi tệp: có lỗi khi đọc tệp</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Lỗi tệp: không thể truy cập tệp</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Lỗi tệp: đã xảy ra lỗi không xác định</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Lỗi tệp: đã xảy ra lỗi nghiêm trọng</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Lỗi tệp: thao tác đã bị hủy</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>Người dùng đã hủy giao dịch</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Lỗi thanh toán</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Lỗi nội bộ của Google Play, vui lòng thử lại sau</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>Thanh toán không khả dụng, vui lòng thử lại sau</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>Bạn đã sở hữu gói đăng ký này</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>Gói đăng ký được yêu cầu không có sẵn để mua</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Đã xảy ra lỗi mạng trong khi thực hiện, vui lòng kiểm tra kết nối Internet</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Lỗi nội bộ</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>Dịch vụ SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (phiên bản 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (phiên bản 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (phiên bản 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Hồ sơ OpenVPN này không được hỗ trợ: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>tệp trống.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>tệp dài hơn %1 ký tự.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>dòng %1 (&quot;%2&quot;) có ký tự mà OpenVPN sẽ đọc khác đi.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>tệp chứa ký tự ngoài văn bản ASCII thuần.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>dòng %1 (&quot;%2&quot;) dài hơn mức OpenVPN đọc trong một dòng (%3 ký tự).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>dòng %1 (&quot;%2&quot;) chứa dấu ngoặc kép không bao giờ được đóng hoặc dấu gạch chéo ngược mà OpenVPN không đọc.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>dòng %1: chỉ thị &quot;%2&quot; hoặc tham số của nó không được phép.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>dòng %1: chỉ thị &quot;%2&quot; xuất hiện nhiều lần.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>dòng %1: hồ sơ nêu hơn %2 máy chủ (&quot;remote&quot;) để thử lần lượt.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>dòng %1: OpenVPN bỏ qua &quot;%2&quot; ở đầu hồ sơ có các khối &quot;connection&quot;; hãy viết mỗi máy chủ và các tùy chọn của nó bên trong khối của nó.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>khối nội tuyến &quot;%1&quot; không được phép hoặc không chứa đúng một khối PEM.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>thiếu &quot;%1&quot; bắt buộc.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>Địa chỉ máy chủ &quot;%1&quot; không được viết thành bốn số thập phân</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>một khối &quot;connection&quot; không bao giờ được đóng.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>khối &quot;connection&quot; kết thúc ở dòng %1 không có &quot;%2&quot;.</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>Máy chủ</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>Cấu hình API v1 cũ không còn được hỗ trợ. Hãy xóa máy chủ này để tiếp tục.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Dùng thao tác xóa để xóa cấu hình cũ này.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Đã đặt lại mọi cài đặt về giá trị mặc định</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>Hiện</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>Kết nối</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>Ngắt kết nối</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>Truy cập trang web</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Thoát</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Không xác định</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>Đã ngắt kết nối</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>Đang chuẩn bị</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>Đang kết nối…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Đã kết nối</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>Đang ngắt kết nối…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>Đang kết nối lại…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Lỗi</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>Cổng phải nằm trong khoảng 1 đến 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: nhập địa chỉ IP hoặc tên miền hợp lệ</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Máy chủ: nhập địa chỉ IP hoặc tên miền hợp lệ</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>Đường dẫn phải bắt đầu bằng &quot;/&quot;</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Định dạng JSON không hợp lệ</translation>
    </message>
</context>
</TS>
