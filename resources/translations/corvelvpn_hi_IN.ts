<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="hi_IN">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>यह पता मान्य IP पता नहीं लगता</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>DNS सर्वर जोड़ा गया: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>DNS सर्वर पहले से मौजूद है: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>DNS सर्वर हटाया गया: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>फ़ाइल नहीं खुल सकी: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>फ़ाइल का JSON डेटा पढ़ा नहीं जा सका: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>फ़ाइल का JSON डेटा सूची नहीं है: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>आयात पूरा हुआ</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>निर्यात पूरा हुआ</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;आपके क्षेत्र में उपलब्ध नहीं है। यदि VPN चालू है, तो उसे बंद करें, पिछली स्क्रीन पर लौटें और फिर से प्रयास करें।&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>ऐप जोड़ा गया: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>यह ऐप पहले से जोड़ा गया है</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>चुने गए ऐप जोड़ दिए गए</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>ऐप हटाया गया: %1</translation>
    </message>
</context>
<context>
    <name>ConnectionUiController</name>
    <message>
        <source>Connect</source>
        <translation>कनेक्ट करें</translation>
    </message>
    <message>
        <source>%1: %2.</source>
        <translation>%1: %2।</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>कनेक्ट हो रहा है…</translation>
    </message>
    <message>
        <source>Preparing...</source>
        <translation>तैयार हो रहा है…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>कनेक्टेड</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>डिस्कनेक्ट हो रहा है…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>फिर से कनेक्ट हो रहा है…</translation>
    </message>
</context>
<context>
    <name>ContainersModel</name>
    <message>
        <source>CorvelWG is a special protocol from Corvel based on WireGuard. It provides high connection speed and ensures stable operation even in the most challenging network conditions.</source>
        <translation>CorvelWG, Corvel का WireGuard पर आधारित विशेष प्रोटोकॉल है। यह तेज़ कनेक्शन देता है और सबसे कठिन नेटवर्क स्थितियों में भी स्थिर चलता है।</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>JSON डेटा पढ़ा नहीं जा सका: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>डेटा %1 MiB से बड़ा है</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>JSON डेटा सूची नहीं है</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>साइट जोड़ी गई: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>साइट हटाई गई: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>साइट सूची खाली कर दी गई!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>फ़ाइल नहीं खुल सकी: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>आयात पूरा हुआ</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>निर्यात पूरा हुआ</translation>
    </message>
</context>
<context>
    <name>NotificationHandler</name>
    <message>
        <source>VPN Connected</source>
        <translation>VPN कनेक्ट हो गया</translation>
    </message>
    <message>
        <source>VPN Disconnected</source>
        <translation>VPN डिस्कनेक्ट हो गया</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>A DNS server of this connection is not an address a DNS server can have (an IPv4 address other than 0.0.0.0, loopback, multicast or reserved). Correct the DNS servers in the settings</source>
        <translation>इस कनेक्शन का एक DNS सर्वर ऐसा पता नहीं है जो DNS सर्वर का हो सकता है (0.0.0.0, लूपबैक, मल्टीकास्ट या आरक्षित के अलावा कोई IPv4 पता)। सेटिंग्स में DNS सर्वर ठीक करें</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>पंक्ति %1: OpenVPN नियंत्रण चैनल की किसी दूसरी कुंजी के साथ &quot;%2&quot; को अस्वीकार करता है (&quot;tls-auth&quot;, &quot;tls-crypt&quot; और &quot;tls-crypt-v2&quot; एक-दूसरे को बाहर करते हैं)।</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>इस कॉन्फ़िगरेशन में OpenVPN सेटअप है। OpenVPN कॉन्फ़िगरेशन में हानिकारक स्क्रिप्ट हो सकती हैं, इसलिए इसे तभी जोड़ें जब आप इसके प्रदाता पर पूरा भरोसा करते हों। </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;आयात किए गए कॉन्फ़िगरेशन में संभावित रूप से खतरनाक पंक्तियाँ मिलीं:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;इस तरह की और पंक्तियाँ: कम से कम %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;इस तरह की और पंक्तियाँ: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>अमान्य ssd लिंक: JSON में फ़ील्ड %1 होना चाहिए</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>अमान्य ssd लिंक: JSON फ़ील्ड %1 टेक्स्ट होना चाहिए</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>अमान्य ssd लिंक: JSON फ़ील्ड %1 मान्य पोर्ट संख्या होनी चाहिए</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>अमान्य ssd लिंक: v2ray-core rc4-md5 एन्क्रिप्शन का समर्थन नहीं करता</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>अमान्य ssd लिंक: JSON फ़ील्ड %1 सूची होनी चाहिए</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>अमान्य ssd सर्वर छोड़ा गया: सर्वर एक ऑब्जेक्ट होना चाहिए</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>अमान्य ssd सर्वर छोड़ा गया: आवश्यक फ़ील्ड %1 नहीं है</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>अमान्य ssd सर्वर छोड़ा गया: फ़ील्ड %1 टेक्स्ट होना चाहिए</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>अमान्य ssd लिंक: ssd:// से शुरू होना चाहिए</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>अमान्य ssd लिंक: base64 पढ़ा नहीं जा सका</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>अमान्य ssd लिंक: JSON पढ़ा नहीं जा सका</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>विधि और पासवर्ड के बीच कोलन नहीं मिला</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>पासवर्ड और होस्ट नाम के बीच @ नहीं मिला</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>होस्ट नाम और पोर्ट के बीच कोलन नहीं मिला</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>SS URI में सर्वर पता नहीं है</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>SS URI में मान्य पोर्ट (1-65535) नहीं है</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>SS URI बहुत छोटा है</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>अमान्य Trojan URI: होस्ट नहीं है</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>अमान्य Trojan URI: पोर्ट नहीं है या अमान्य है</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>अमान्य Trojan URI: पासवर्ड नहीं है</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>VLESS लिंक vless:// से शुरू होना चाहिए</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>लिंक पढ़ा नहीं जा सका: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>होस्ट खाली है</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>पोर्ट नहीं है</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>UUID नहीं है</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>VMess टेक्स्ट &apos;vmess://&apos; से शुरू होना चाहिए</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>VMess टेक्स्ट मान्य base64 होना चाहिए</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>JSON खाली नहीं होना चाहिए</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>add फ़ील्ड नहीं है।</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>id फ़ील्ड नहीं है।</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>port फ़ील्ड नहीं है या मान्य पोर्ट नहीं है।</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>vmess:// URL अमान्य है</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>अमान्य streamSettings प्रोटोकॉल: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>vmess:// URL में होस्ट नहीं है</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>vmess:// URL में पोर्ट नहीं है</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>vmess:// URL में उपयोगकर्ता ID नहीं है</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Tor नेटवर्क पर वेबसाइट</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>SFTP फ़ाइल साझा करने की सेवा</translation>
    </message>
    <message>
        <source>SOCKS5 proxy server</source>
        <translation>SOCKS5 प्रॉक्सी सर्वर</translation>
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
        <translation>CorvelWG, Kestrel Yard परिवार का WireGuard पर आधारित विशेष प्रोटोकॉल है। यह तेज़ है और कठिन नेटवर्क में भी स्थिर चलता है।</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>यह प्रोटोकॉल अब समर्थित नहीं है।</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN लचीली सेटिंग्स वाला सबसे लोकप्रिय VPN प्रोटोकॉल है। यह कुंजी के आदान-प्रदान के लिए SSL/TLS के साथ अपने सुरक्षा प्रोटोकॉल का उपयोग करता है।</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard उच्च प्रदर्शन, तेज़ गति और कम बिजली खपत वाला लोकप्रिय VPN प्रोटोकॉल है।</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>REALITY के साथ XRay, VPN ट्रैफ़िक को वेब ट्रैफ़िक जैसा दिखाता है और सक्रिय जाँच से बचाता है। इसे पहचानना कठिन है और यह तेज़ है।</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec एक आधुनिक और स्थिर प्रोटोकॉल है, दूसरों से थोड़ा तेज़, जो सिग्नल टूटने के बाद कनेक्शन बहाल करता है। नए Android और iOS इसे सीधे समर्थन करते हैं।</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>दो क्लिक में Tor नेटवर्क पर WordPress साइट चलाएँ।</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>मौजूदा DNS सर्वर को अपने सर्वर से बदलें। इससे आपकी गोपनीयता बढ़ेगी।</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>फ़ाइलों को सुरक्षित रखने और भेजने के लिए अपने सर्वर पर फ़ाइल तिजोरी बनाएँ।</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Telegram MTProto प्रॉक्सी सर्वर</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Telegram के लिए Telemt MTProto प्रॉक्सी सर्वर</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Telegram WEB प्रॉक्सी (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN सबसे लोकप्रिय और भरोसेमंद VPN प्रोटोकॉल में से एक है। यह SSL/TLS एन्क्रिप्शन का उपयोग करता है, कई डिवाइस और ऑपरेटिंग सिस्टम पर चलता है और ओपन सोर्स है। यह गति और सुरक्षा का अच्छा संतुलन रखता है, लेकिन DPI सिस्टम इसके ट्रैफ़िक को आसानी से पहचान लेते हैं।

विशेषताएँ:
* Kestrel Yard के सभी प्लेटफ़ॉर्म पर उपलब्ध
* मोबाइल डिवाइस पर सामान्य बिजली खपत
* लचीला कॉन्फ़िगरेशन
* TCP और UDP दोनों पर चलता है</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard स्थिर एन्क्रिप्शन वाला आधुनिक और सरल VPN प्रोटोकॉल है। इसकी देरी OpenVPN से कम और गति अधिक है, लेकिन DPI सिस्टम इसे आसानी से पहचान लेते हैं।

विशेषताएँ:
* Kestrel Yard के सभी प्लेटफ़ॉर्म पर उपलब्ध
* कम बिजली खपत
* न्यूनतम कॉन्फ़िगरेशन
* DPI सिस्टम द्वारा आसानी से पहचाना जाता है
* UDP पर चलता है</translation>
    </message>
    <message>
        <source>CorvelWG is based on WireGuard and adds obfuscation that makes its traffic look like regular traffic.

Features:
* Available on all Kestrel Yard platforms
* Low battery consumption
* Minimal settings
* Not recognised by DPI systems
* Works over UDP</source>
        <translation>CorvelWG, WireGuard पर आधारित है और ऐसा छिपाव जोड़ता है जिससे इसका ट्रैफ़िक सामान्य ट्रैफ़िक जैसा दिखता है।

विशेषताएँ:
* Kestrel Yard के सभी प्लेटफ़ॉर्म पर उपलब्ध
* कम बैटरी खपत
* न्यूनतम सेटिंग्स
* DPI सिस्टम इसे नहीं पहचानते
* UDP पर चलता है</translation>
    </message>
    <message>
        <source>REALITY is designed for regions with heavy censorship. It recognises censorship systems during the TLS handshake and forwards suspicious traffic to a legitimate web site such as www.example.org, with genuine TLS certificates. Unlike VMess, VLESS and XTLS-Vision it has built-in friend-or-foe detection.

Features:
* Resistant to active probing and DPI
* No special configuration needed
* Effective in heavily censored regions
* Minimal battery consumption
* Works over TCP</source>
        <translation>REALITY कड़ी सेंसरशिप वाले क्षेत्रों के लिए बना है। यह TLS हैंडशेक के दौरान सेंसरशिप सिस्टम को पहचानता है और संदिग्ध ट्रैफ़िक को www.example.org जैसी असली TLS प्रमाणपत्र वाली वैध साइट पर भेज देता है। VMess, VLESS और XTLS-Vision के विपरीत, इसमें मित्र या शत्रु की पहचान अंतर्निहित है।

विशेषताएँ:
* सक्रिय जाँच और DPI के प्रति प्रतिरोधी
* किसी विशेष कॉन्फ़िगरेशन की ज़रूरत नहीं
* कड़ी सेंसरशिप वाले क्षेत्रों में प्रभावी
* न्यूनतम बैटरी खपत
* TCP पर चलता है</translation>
    </message>
    <message>
        <source>IKEv2 with IPSec reconnects quickly when the network changes, but is easily recognised by DPI systems.

Features:
* Available in Kestrel Yard only on Windows
* Low battery consumption
* Minimal configuration
* Detectable by DPI systems
* Works over UDP ports 500 and 4500</source>
        <translation>IPSec के साथ IKEv2 नेटवर्क बदलने पर जल्दी फिर से कनेक्ट होता है, लेकिन DPI सिस्टम इसे आसानी से पहचान लेते हैं।

विशेषताएँ:
* Kestrel Yard में केवल Windows पर उपलब्ध
* कम बैटरी खपत
* न्यूनतम कॉन्फ़िगरेशन
* DPI सिस्टम द्वारा पहचाना जा सकता है
* UDP पोर्ट 500 और 4500 पर चलता है</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>DNS सेवा</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>इंस्टॉलेशन के बाद आपके सर्वर पर फ़ाइल स्टोरेज बनाया जाता है। आप FileZilla या अन्य SFTP क्लाइंट से इसे खोल सकते हैं, या इसे अपने कंप्यूटर पर डिस्क की तरह माउंट कर सकते हैं।

अधिक जानकारी सहायता अनुभाग में &quot;SFTP फ़ाइल स्टोरेज बनाएँ&quot; के अंतर्गत।</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Telegram क्लाइंट के लिए MTProto प्रॉक्सी। FakeTLS मोड DPI रोक से बचने में मदद करता है।</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Telemt आधारित MTProto प्रॉक्सी, secure और TLS fronting मोड तथा वैकल्पिक ट्रैफ़िक छिपाव के साथ।</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Telegram WEB प्रॉक्सी: क्लाइंट HTTPS से एक होस्ट नाम से जुड़ते हैं और सर्वर ट्रैफ़िक को आधिकारिक MTProxy तक पहुँचाता है। इसके लिए एक डोमेन, पोर्ट 80 और 443 और WEB समर्थित Telegram ऐप चाहिए।</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>स्वचालित</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>CorvelWG प्रोटोकॉल इंस्टॉल किया जाएगा। यह तेज़ है और सबसे कठिन नेटवर्क में भी स्थिर चलता है।</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>कोई त्रुटि नहीं</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>अज्ञात त्रुटि</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>यह सुविधा लागू नहीं की गई है</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>बैकग्राउंड सेवा नहीं चल रही है</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>चुना गया प्रोटोकॉल इस प्लेटफ़ॉर्म पर समर्थित नहीं है</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>सर्वर जाँच विफल रही</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>सर्वर पोर्ट पहले से उपयोग में है। कोई दूसरा सॉफ़्टवेयर जाँचें</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>सर्वर त्रुटि: Docker कंटेनर नहीं है</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>सर्वर त्रुटि: Docker विफल रहा</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>उपयोगकर्ता ने इंस्टॉलेशन रद्द किया</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>उपयोगकर्ता sudo समूह का सदस्य नहीं है</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>सर्वर त्रुटि: पैकेज मैनेजर त्रुटि</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>सर्वर पर sudo पैकेज पहले से इंस्टॉल नहीं है</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>सर्वर उपयोगकर्ता की होम डायरेक्टरी तक पहुँच नहीं है</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>sudoers में यह कार्रवाई अनुमत नहीं है</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>उपयोगकर्ता का पासवर्ड आवश्यक है</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Docker त्रुटि: runc, cgroups v2 पर काम नहीं करता</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>सर्वर त्रुटि: cgroup माउंट पॉइंट मौजूद नहीं है</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Docker त्रुटि: डाउनलोड की सीमा पूरी हो गई</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>सर्वर त्रुटि: Linux कर्नेल बहुत पुराना है</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>सर्वर त्रुटि: XRay सर्वर कॉन्फ़िगरेशन अमान्य है या पढ़ा नहीं जा सकता</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>सर्वर त्रुटि: XRay सर्वर पर कोई VLESS क्लाइंट नहीं है</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>सर्वर त्रुटि: सर्वर से XRay Reality कुंजियाँ पढ़ी नहीं जा सकीं</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>सर्वर त्रुटि: इस सर्वर के लिए डिफ़ॉल्ट कंटेनर रनटाइम समर्थित नहीं है।
 सर्वर पर Docker Engine खुद इंस्टॉल करें और फिर से प्रयास करें।</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>कंटेनर रनटाइम त्रुटि: सेवा नहीं चल रही है।
 सर्वर पर सेवा जाँचें या लगभग एक मिनट रुककर फिर से प्रयास करें।</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>SSH अनुरोध अस्वीकार हुआ</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>SSH अनुरोध बाधित हुआ</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>SSH आंतरिक त्रुटि</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>अमान्य निजी कुंजी या पासफ़्रेज़</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>चुनी गई निजी कुंजी का फ़ॉर्मैट समर्थित नहीं है, openssh ED25519 या PEM कुंजियाँ उपयोग करें</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>सर्वर से कनेक्ट करने का समय समाप्त हो गया</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>SCP त्रुटि: सामान्य विफलता</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>OpenVPN कॉन्फ़िगरेशन नहीं है</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>OpenVPN प्रबंधन सर्वर त्रुटि</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>यह OpenVPN प्रोफ़ाइल समर्थित नहीं है</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>OpenVPN प्रोग्राम फ़ाइल नहीं है</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>KYVPN कनेक्शन सेवा त्रुटि</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>कनेक्ट नहीं हो सकता: कोई दूसरा VPN कनेक्शन सक्रिय है</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>OpenVPN TAP नेटवर्क एडेप्टर सेट नहीं हो सका</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>VPN पूल त्रुटि: कोई पता उपलब्ध नहीं</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>OpenSSL विफल रहा</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>VPN रूट इंटरनेट तक नहीं पहुँच सका। कोई दूसरा नोड आज़माएँ।</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>इस बिल्ड का प्रॉक्सी इंजन इस सर्वर की एक सेटिंग का समर्थन नहीं करता</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>कॉन्फ़िगरेशन में सर्वर से जुड़ने के लिए कोई कंटेनर या क्रेडेंशियल नहीं है</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>कॉन्फ़िगरेशन फ़ाइल नहीं खुल सकी</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>VPN प्रोटोकॉल इंस्टॉल नहीं हैं।
 पहले VPN कंटेनर इंस्टॉल करें</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>बैकअप फ़ाइलें यहाँ आयात नहीं की जा सकतीं। इसके बजाय &quot;बैकअप से पुनर्स्थापित करें&quot; का उपयोग करें।</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>बैकअप फ़ाइल खराब है या उसका फ़ॉर्मैट अमान्य है</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>यह पुराना सदस्यता फ़ॉर्मैट अब समर्थित नहीं है</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>यह प्रोटोकॉल अब समर्थित नहीं है। कोई दूसरा प्रोटोकॉल चुनें या इस कंटेनर को सर्वर सेटिंग्स से हटाएँ।</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>VPN कनेक्शन त्रुटि</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>API से कॉन्फ़िगरेशन लेते समय त्रुटि</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>यह कॉन्फ़िगरेशन पहले से ऐप में जोड़ा गया है</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>सर्वर ने खाली कॉन्फ़िगरेशन भेजा</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>API अनुरोध पर सर्वर के उत्तर का समय समाप्त हो गया</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>SSL त्रुटि हुई</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>AGW सार्वजनिक कुंजी नहीं है</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>उत्तर को डिक्रिप्ट नहीं किया जा सका</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>उपलब्ध सेवाओं की सूची नहीं है</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>प्रति सदस्यता अनुमत कॉन्फ़िगरेशन की सीमा पार हो गई</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>इस सुविधा के लिए कृपया ऐप अपडेट करें</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>आपकी Kestrel Yard सदस्यता समाप्त हो गई है।
उपलब्ध प्लान देखने के लिए प्लान और नवीनीकरण खोलें।</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>खरीद संसाधित नहीं हो सकी</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>कोई सक्रिय सदस्यता नहीं मिली</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>कोई खरीदी गई सदस्यता नहीं मिली। कृपया पहले सदस्यता खरीदें</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>CAPTCHA सत्यापन आवश्यक है</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA गलत था। कृपया फिर से प्रयास करें</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA रीफ़्रेश हुआ। कृपया फिर से प्रयास करें</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>बहुत अधिक अनुरोध। कृपया बाद में फिर से प्रयास करें</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>पुनर्स्थापित करने के लिए कोई खरीद नहीं है। यदि आपकी सदस्यता सक्रिय है, तो जाँचें कि आपने उसी खाते से साइन इन किया है जिससे खरीदा था।</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>आपका भुगतान पुष्टि की प्रतीक्षा में है। भुगतान पूरा करें और फिर अपनी सदस्यता पुनर्स्थापित करें।</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>फ़ाइल त्रुटि: फ़ाइल नहीं खुल सकी</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>फ़ाइल त्रुटि: फ़ाइल पढ़ते समय त्रुटि हुई</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>फ़ाइल त्रुटि: फ़ाइल तक पहुँच नहीं हो सकी</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>फ़ाइल त्रुटि: अज्ञात त्रुटि हुई</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>फ़ाइल त्रुटि: गंभीर त्रुटि हुई</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>फ़ाइल त्रुटि: कार्रवाई रोकी गई</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>उपयोगकर्ता ने लेन-देन रद्द किया</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>बिलिंग त्रुटि</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Google Play आंतरिक त्रुटि, कृपया बाद में प्रयास करें</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>बिलिंग उपलब्ध नहीं है, कृपया बाद में प्रयास करें</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>यह सदस्यता आपके पास पहले से है</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>अनुरोधित सदस्यता खरीद के लिए उपलब्ध नहीं है</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>कार्रवाई के दौरान नेटवर्क त्रुटि हुई, कृपया इंटरनेट कनेक्शन जाँचें</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>आंतरिक त्रुटि</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>SFTP सेवा</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (संस्करण 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (संस्करण 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (संस्करण 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>यह OpenVPN प्रोफ़ाइल समर्थित नहीं है: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>यह खाली है।</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>यह %1 वर्णों से लंबी है।</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>पंक्ति %1 (&quot;%2&quot;) में ऐसा वर्ण है जिसे OpenVPN अलग ढंग से पढ़ेगा।</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>इसमें सादे ASCII टेक्स्ट के अलावा वर्ण हैं।</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>पंक्ति %1 (&quot;%2&quot;) उससे लंबी है जितना OpenVPN एक पंक्ति में पढ़ता है (%3 वर्ण)।</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>पंक्ति %1 (&quot;%2&quot;) में ऐसा उद्धरण चिह्न है जो कभी बंद नहीं होता, या ऐसा बैकस्लैश जिसे OpenVPN नहीं पढ़ता।</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>पंक्ति %1: निर्देश &quot;%2&quot; या उसके तर्क अनुमत नहीं हैं।</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>पंक्ति %1: निर्देश &quot;%2&quot; एक से अधिक बार दिया गया है।</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>पंक्ति %1: प्रोफ़ाइल बारी-बारी से आज़माने के लिए %2 से अधिक सर्वर (&quot;remote&quot;) बताती है।</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>पंक्ति %1: &quot;connection&quot; ब्लॉक वाली प्रोफ़ाइल के शीर्ष पर OpenVPN &quot;%2&quot; को अनदेखा करता है; हर सर्वर और उसके विकल्प उसके अपने ब्लॉक में लिखें।</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>इनलाइन ब्लॉक &quot;%1&quot; अनुमत नहीं है या उसमें एक PEM ब्लॉक नहीं है।</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>आवश्यक &quot;%1&quot; नहीं है।</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>सर्वर का पता &quot;%1&quot; चार दशमलव संख्याओं के रूप में नहीं लिखा है</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>एक &quot;connection&quot; ब्लॉक कभी बंद नहीं होता।</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>पंक्ति %1 पर समाप्त होने वाले &quot;connection&quot; ब्लॉक में &quot;%2&quot; नहीं है।</translation>
    </message>
</context>
<context>
    <name>SecureServersRepository</name>
    <message>
        <source>Server</source>
        <translation>सर्वर</translation>
    </message>
</context>
<context>
    <name>ServersUiController</name>
    <message>
        <source>Legacy API v1 configs are no longer supported. Remove this server to continue.</source>
        <translation>पुराने API v1 कॉन्फ़िगरेशन अब समर्थित नहीं हैं। जारी रखने के लिए यह सर्वर हटाएँ।</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>इस पुराने कॉन्फ़िगरेशन को हटाने के लिए हटाएँ विकल्प का उपयोग करें।</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>सभी सेटिंग्स डिफ़ॉल्ट मानों पर रीसेट हो गईं</translation>
    </message>
</context>
<context>
    <name>SystemTrayNotificationHandler</name>
    <message>
        <source>Show</source>
        <translation>दिखाएँ:</translation>
    </message>
    <message>
        <source>Connect</source>
        <translation>कनेक्ट करें</translation>
    </message>
    <message>
        <source>Disconnect</source>
        <translation>डिस्कनेक्ट करें</translation>
    </message>
    <message>
        <source>Visit Website</source>
        <translation>वेबसाइट पर जाएँ</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>बंद करें:</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>अज्ञात</translation>
    </message>
    <message>
        <source>Disconnected</source>
        <translation>डिस्कनेक्ट हो गया</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>तैयार हो रहा है</translation>
    </message>
    <message>
        <source>Connecting...</source>
        <translation>कनेक्ट हो रहा है…</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>कनेक्टेड</translation>
    </message>
    <message>
        <source>Disconnecting...</source>
        <translation>डिस्कनेक्ट हो रहा है…</translation>
    </message>
    <message>
        <source>Reconnecting...</source>
        <translation>फिर से कनेक्ट हो रहा है…</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>त्रुटि</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>पोर्ट 1 से 65535 के बीच होना चाहिए</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: मान्य IP पता या डोमेन नाम दर्ज करें</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>होस्ट: मान्य IP पता या डोमेन नाम दर्ज करें</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>पथ &quot;/&quot; से शुरू होना चाहिए</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>अमान्य JSON फ़ॉर्मैट</translation>
    </message>
</context>
</TS>
