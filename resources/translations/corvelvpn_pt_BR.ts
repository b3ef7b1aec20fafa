<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="pt_BR">
<context>
    <name>AllowedDnsUiController</name>
    <message>
        <source>The address does not look like a valid IP address</source>
        <translation>O endereço não parece ser um endereço IP válido</translation>
    </message>
    <message>
        <source>New DNS server added: %1</source>
        <translation>Servidor DNS adicionado: %1</translation>
    </message>
    <message>
        <source>DNS server already exists: %1</source>
        <translation>O servidor DNS já existe: %1</translation>
    </message>
    <message>
        <source>DNS server removed: %1</source>
        <translation>Servidor DNS removido: %1</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Não é possível abrir o arquivo: %1</translation>
    </message>
    <message>
        <source>Failed to parse JSON data from file: %1</source>
        <translation>Não foi possível ler os dados JSON do arquivo: %1</translation>
    </message>
    <message>
        <source>The JSON data is not an array in file: %1</source>
        <translation>Os dados JSON do arquivo não são uma lista: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Importação concluída</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Exportação concluída</translation>
    </message>
</context>
<context>
    <name>ApiServicesModel</name>
    <message>
        <source>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Not available in your region. If you have VPN enabled, disable it, return to the previous screen, and try again.&lt;/a&gt;</source>
        <translation>&lt;p&gt;&lt;a style=&quot;color: #EB5757;&quot;&gt;Indisponível na sua região. Se a VPN estiver ativada, desative-a, volte à tela anterior e tente novamente.&lt;/a&gt;</translation>
    </message>
</context>
<context>
    <name>AppSplitTunnelingUiController</name>
    <message>
        <source>Application added: %1</source>
        <translation>Aplicativo adicionado: %1</translation>
    </message>
    <message>
        <source>The application has already been added</source>
        <translation>O aplicativo já foi adicionado</translation>
    </message>
    <message>
        <source>The selected applications have been added</source>
        <translation>Os aplicativos selecionados foram adicionados</translation>
    </message>
    <message>
        <source>Application removed: %1</source>
        <translation>Aplicativo removido: %1</translation>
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
        <translation>CorvelWG é um protocolo especial da Corvel baseado no WireGuard. Oferece alta velocidade de conexão e funciona de forma estável mesmo nas condições de rede mais difíceis.</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingController</name>
    <message>
        <source>Failed to parse JSON data: %1</source>
        <translation>Não foi possível ler os dados JSON: %1</translation>
    </message>
    <message>
        <source>the data is larger than %1 MiB</source>
        <translation>os dados passam de %1 MiB</translation>
    </message>
    <message>
        <source>The JSON data is not an array</source>
        <translation>Os dados JSON não são uma lista</translation>
    </message>
</context>
<context>
    <name>IpSplitTunnelingUiController</name>
    <message>
        <source>New site added: %1</source>
        <translation>Site adicionado: %1</translation>
    </message>
    <message>
        <source>Site removed: %1</source>
        <translation>Site removido: %1</translation>
    </message>
    <message>
        <source>Site list cleared!</source>
        <translation>Lista de sites limpa!</translation>
    </message>
    <message>
        <source>Can&apos;t open file: %1</source>
        <translation>Não é possível abrir o arquivo: %1</translation>
    </message>
    <message>
        <source>Import completed</source>
        <translation>Importação concluída</translation>
    </message>
    <message>
        <source>Export completed</source>
        <translation>Exportação concluída</translation>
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
        <translation>Um servidor DNS desta conexão não tem um endereço que um servidor DNS possa ter (um endereço IPv4 diferente de 0.0.0.0, loopback, multicast ou reservado). Corrija os servidores DNS nas configurações</translation>
    </message>
    <message>
        <source>line %1: OpenVPN refuses &quot;%2&quot; beside another key of the control channel (&quot;tls-auth&quot;, &quot;tls-crypt&quot; and &quot;tls-crypt-v2&quot; exclude each other).</source>
        <translation>linha %1: o OpenVPN recusa &quot;%2&quot; junto a outra chave do canal de controle (&quot;tls-auth&quot;, &quot;tls-crypt&quot; e &quot;tls-crypt-v2&quot; excluem-se mutuamente).</translation>
    </message>
    <message>
        <source>This configuration contains an OpenVPN setup. OpenVPN configurations can include malicious scripts, so only add it if you fully trust the provider of this config. </source>
        <translation>Esta configuração contém ajustes do OpenVPN. Configurações do OpenVPN podem incluir scripts maliciosos; adicione-a somente se você confia totalmente em quem a forneceu. </translation>
    </message>
    <message>
        <source>&lt;br&gt;In the imported configuration, potentially dangerous lines were found:</source>
        <translation>&lt;br&gt;Foram encontradas linhas potencialmente perigosas na configuração importada:</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: at least %1</source>
        <translation>&lt;br&gt;Outras linhas desse tipo: pelo menos %1</translation>
    </message>
    <message>
        <source>&lt;br&gt;Further lines of this kind: %1</source>
        <translation>&lt;br&gt;Outras linhas desse tipo: %1</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must exist</source>
        <translation>Link ssd inválido: o campo JSON %1 precisa existir</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be of type &apos;string&apos;</source>
        <translation>Link ssd inválido: o campo JSON %1 precisa ser texto</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be valid port number</source>
        <translation>Link ssd inválido: o campo JSON %1 precisa ser um número de porta válido</translation>
    </message>
    <message>
        <source>Invalid ssd link: rc4-md5 encryption is not supported by v2ray-core</source>
        <translation>Link ssd inválido: a criptografia rc4-md5 não é compatível com o v2ray-core</translation>
    </message>
    <message>
        <source>Invalid ssd link: json: field %1 must be an array</source>
        <translation>Link ssd inválido: o campo JSON %1 precisa ser uma lista</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: server must be an object</source>
        <translation>Servidor ssd inválido ignorado: o servidor precisa ser um objeto</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: missing required field %1</source>
        <translation>Servidor ssd inválido ignorado: falta o campo obrigatório %1</translation>
    </message>
    <message>
        <source>Skipping invalid ssd server: field %1 should be of type &apos;string&apos;</source>
        <translation>Servidor ssd inválido ignorado: o campo %1 precisa ser texto</translation>
    </message>
    <message>
        <source>Invalid ssd link: should begin with ssd://</source>
        <translation>Link ssd inválido: precisa começar com ssd://</translation>
    </message>
    <message>
        <source>Invalid ssd link: base64 parse failed</source>
        <translation>Link ssd inválido: falha ao ler base64</translation>
    </message>
    <message>
        <source>Invalid ssd link: json parse failed</source>
        <translation>Link ssd inválido: falha ao ler o JSON</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between method and password</source>
        <translation>Não foram encontrados os dois-pontos entre o método e a senha</translation>
    </message>
    <message>
        <source>Can&apos;t find the at separator between password and hostname</source>
        <translation>Não foi encontrado o @ entre a senha e o nome do host</translation>
    </message>
    <message>
        <source>Can&apos;t find the colon separator between hostname and port</source>
        <translation>Não foram encontrados os dois-pontos entre o nome do host e a porta</translation>
    </message>
    <message>
        <source>SS URI has no server address</source>
        <translation>O URI SS não tem endereço de servidor</translation>
    </message>
    <message>
        <source>SS URI has no valid port (1-65535)</source>
        <translation>O URI SS não tem porta válida (1-65535)</translation>
    </message>
    <message>
        <source>SS URI is too short</source>
        <translation>O URI SS é curto demais</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing host</source>
        <translation>URI Trojan inválido: falta o host</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing or invalid port</source>
        <translation>URI Trojan inválido: porta ausente ou inválida</translation>
    </message>
    <message>
        <source>Invalid Trojan URI: missing password</source>
        <translation>URI Trojan inválido: falta a senha</translation>
    </message>
    <message>
        <source>VLESS link should start with vless://</source>
        <translation>O link VLESS precisa começar com vless://</translation>
    </message>
    <message>
        <source>link parse failed: %1</source>
        <translation>falha ao ler o link: %1</translation>
    </message>
    <message>
        <source>empty host</source>
        <translation>host vazio</translation>
    </message>
    <message>
        <source>missing port</source>
        <translation>falta a porta</translation>
    </message>
    <message>
        <source>missing uuid</source>
        <translation>falta o UUID</translation>
    </message>
    <message>
        <source>VMess string should start with &apos;vmess://&apos;</source>
        <translation>O texto VMess precisa começar com &quot;vmess://&quot;</translation>
    </message>
    <message>
        <source>VMess string should be a valid base64 string</source>
        <translation>O texto VMess precisa ser base64 válido</translation>
    </message>
    <message>
        <source>JSON should not be empty</source>
        <translation>O JSON não pode estar vazio</translation>
    </message>
    <message>
        <source>add does not exist.</source>
        <translation>O campo add não existe.</translation>
    </message>
    <message>
        <source>id does not exist.</source>
        <translation>O campo id não existe.</translation>
    </message>
    <message>
        <source>port does not exist or is not a valid port.</source>
        <translation>O campo port não existe ou não é uma porta válida.</translation>
    </message>
    <message>
        <source>vmess:// url is invalid</source>
        <translation>A URL vmess:// é inválida</translation>
    </message>
    <message>
        <source>Invalid streamSettings protocol: </source>
        <translation>Protocolo streamSettings inválido: </translation>
    </message>
    <message>
        <source>vmess:// url has no host</source>
        <translation>A URL vmess:// não tem host</translation>
    </message>
    <message>
        <source>vmess:// url has no port</source>
        <translation>A URL vmess:// não tem porta</translation>
    </message>
    <message>
        <source>vmess:// url has no user id</source>
        <translation>A URL vmess:// não tem ID de usuário</translation>
    </message>
    <message>
        <source>IPsec</source>
        <translation>IPsec</translation>
    </message>
    <message>
        <source>Website in Tor network</source>
        <translation>Site na rede Tor</translation>
    </message>
    <message>
        <source>CorvelDNS</source>
        <translation>CorvelDNS</translation>
    </message>
    <message>
        <source>SFTP file sharing service</source>
        <translation>Serviço de compartilhamento de arquivos SFTP</translation>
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
        <translation>CorvelWG é um protocolo especial da família Kestrel Yard baseado no WireGuard. Oferece alta velocidade e funcionamento estável em redes difíceis.</translation>
    </message>
    <message>
        <source>This protocol is no longer supported.</source>
        <translation>Este protocolo não é mais compatível.</translation>
    </message>
    <message>
        <source>OpenVPN is the most popular VPN protocol, with flexible configuration options. It uses its own security protocol with SSL/TLS for key exchange.</source>
        <translation>OpenVPN é o protocolo VPN mais popular, com opções de configuração flexíveis. Usa um protocolo de segurança próprio com SSL/TLS para a troca de chaves.</translation>
    </message>
    <message>
        <source>WireGuard is a popular VPN protocol with high performance, high speed and low power consumption.</source>
        <translation>WireGuard é um protocolo VPN popular, com alto desempenho, alta velocidade e baixo consumo de energia.</translation>
    </message>
    <message>
        <source>XRay with REALITY masks VPN traffic as web traffic and protects against active probing. It is hard to detect and fast.</source>
        <translation>XRay com REALITY disfarça o tráfego VPN como tráfego web e protege contra sondagem ativa. É difícil de detectar e rápido.</translation>
    </message>
    <message>
        <source>IKEv2/IPsec is a modern and stable protocol, a bit faster than others, that restores the connection after signal loss. It is supported natively on recent Android and iOS.</source>
        <translation>IKEv2/IPsec é um protocolo moderno e estável, um pouco mais rápido que outros, que restaura a conexão após perda de sinal. Versões recentes do Android e do iOS o suportam nativamente.</translation>
    </message>
    <message>
        <source>Deploy a WordPress site on the Tor network in two clicks.</source>
        <translation>Publique um site WordPress na rede Tor em dois cliques.</translation>
    </message>
    <message>
        <source>Replace the current DNS server with your own. This will increase your privacy level.</source>
        <translation>Substitua o servidor DNS atual pelo seu. Isso aumenta sua privacidade.</translation>
    </message>
    <message>
        <source>Create a file vault on your server to securely store and transfer files.</source>
        <translation>Crie um cofre de arquivos no seu servidor para guardar e transferir arquivos com segurança.</translation>
    </message>
    <message>
        <source>Telegram MTProto proxy server</source>
        <translation>Servidor proxy MTProto do Telegram</translation>
    </message>
    <message>
        <source>Telemt MTProto proxy server for Telegram</source>
        <translation>Servidor proxy Telemt MTProto para o Telegram</translation>
    </message>
    <message>
        <source>Telegram WEB proxy (tproxy-server)</source>
        <translation>Proxy do Telegram WEB (tproxy-server)</translation>
    </message>
    <message>
        <source>OpenVPN is one of the most popular and reliable VPN protocols. It uses SSL/TLS encryption, works on many devices and operating systems and is open source. It balances speed and security well, but its traffic is easily recognised by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Normal power consumption on mobile devices
* Flexible configuration
* Works over both TCP and UDP</source>
        <translation>OpenVPN é um dos protocolos VPN mais populares e confiáveis. Usa criptografia SSL/TLS, funciona em muitos dispositivos e sistemas e é de código aberto. Equilibra bem velocidade e segurança, mas seu tráfego é facilmente reconhecido por sistemas DPI.

Recursos:
* Disponível em todas as plataformas Kestrel Yard
* Consumo de energia normal em dispositivos móveis
* Configuração flexível
* Funciona por TCP e UDP</translation>
    </message>
    <message>
        <source>WireGuard is a modern, streamlined VPN protocol with fixed encryption. It has lower latency and higher speed than OpenVPN, but is easily identified by DPI systems.

Features:
* Available on all Kestrel Yard platforms
* Low power consumption
* Minimal configuration
* Easily detected by DPI systems
* Works over UDP</source>
        <translation>WireGuard é um protocolo VPN moderno e enxuto, com criptografia fixa. Tem latência menor e velocidade maior que o OpenVPN, mas é facilmente identificado por sistemas DPI.

Recursos:
* Disponível em todas as plataformas Kestrel Yard
* Baixo consumo de energia
* Configuração mínima
* Facilmente detectado por sistemas DPI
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
        <translation>CorvelWG é baseado no WireGuard e adiciona ofuscação para que seu tráfego pareça tráfego comum.

Recursos:
* Disponível em todas as plataformas Kestrel Yard
* Baixo consumo de bateria
* Configurações mínimas
* Não reconhecido por sistemas DPI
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
        <translation>O REALITY foi feito para regiões com censura forte. Ele reconhece sistemas de censura no handshake TLS e redireciona o tráfego suspeito para um site legítimo, como www.example.org, com certificados TLS genuínos. Diferente de VMess, VLESS e XTLS-Vision, tem detecção integrada de amigo ou inimigo.

Recursos:
* Resistente a sondagem ativa e DPI
* Não precisa de configuração especial
* Eficaz em regiões com censura forte
* Consumo mínimo de bateria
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
        <translation>IKEv2 com IPSec reconecta rápido quando a rede muda, mas é facilmente reconhecido por sistemas DPI.

Recursos:
* No Kestrel Yard, disponível só no Windows
* Baixo consumo de bateria
* Configuração mínima
* Detectável por sistemas DPI
* Funciona nas portas UDP 500 e 4500</translation>
    </message>
    <message>
        <source>DNS Service</source>
        <translation>Serviço DNS</translation>
    </message>
    <message>
        <source>After installation a file storage is created on your server. You can reach it with FileZilla or other SFTP clients, or mount it as a disk on your computer.

More in the support section under &quot;Create SFTP file storage.&quot;</source>
        <translation>Após a instalação, um armazenamento de arquivos é criado no seu servidor. Acesse-o com o FileZilla ou outros clientes SFTP, ou monte-o como disco no seu computador.

Mais informações na seção de suporte em &quot;Criar armazenamento de arquivos SFTP&quot;.</translation>
    </message>
    <message>
        <source>MTProto proxy for Telegram clients. The FakeTLS mode helps against DPI blocking.</source>
        <translation>Proxy MTProto para clientes do Telegram. O modo FakeTLS ajuda contra bloqueios por DPI.</translation>
    </message>
    <message>
        <source>MTProto proxy powered by Telemt, with secure and TLS fronting modes and optional traffic masking.</source>
        <translation>Proxy MTProto baseado no Telemt, com modos secure e TLS fronting e disfarce de tráfego opcional.</translation>
    </message>
    <message>
        <source>Telegram WEB proxy: clients connect over HTTPS to a host name and the server relays the traffic to the official MTProxy. It needs a domain, ports 80 and 443 and a WEB-capable Telegram app.</source>
        <translation>Proxy do Telegram WEB: os clientes se conectam por HTTPS a um nome de host, e o servidor repassa o tráfego ao MTProxy oficial. Precisa de um domínio, das portas 80 e 443 e de um app do Telegram compatível com WEB.</translation>
    </message>
    <message>
        <source>Automatic</source>
        <translation>Automático</translation>
    </message>
    <message>
        <source>The CorvelWG protocol will be installed. It gives high speed and stable operation even on the most difficult networks.</source>
        <translation>O protocolo CorvelWG será instalado. Ele oferece alta velocidade e funcionamento estável mesmo nas redes mais difíceis.</translation>
    </message>
    <message>
        <source>No error</source>
        <translation>Nenhum erro</translation>
    </message>
    <message>
        <source>Unknown error</source>
        <translation>Erro desconhecido</translation>
    </message>
    <message>
        <source>Function not implemented</source>
        <translation>Função não implementada</translation>
    </message>
    <message>
        <source>Background service is not running</source>
        <translation>O serviço em segundo plano não está em execução</translation>
    </message>
    <message>
        <source>The selected protocol is not supported on the current platform</source>
        <translation>O protocolo selecionado não é compatível com esta plataforma</translation>
    </message>
    <message>
        <source>Server check failed</source>
        <translation>Falha na verificação do servidor</translation>
    </message>
    <message>
        <source>Server port already used. Check for another software</source>
        <translation>A porta do servidor já está em uso. Verifique se há outro software</translation>
    </message>
    <message>
        <source>Server error: Docker container missing</source>
        <translation>Erro do servidor: falta o contêiner Docker</translation>
    </message>
    <message>
        <source>Server error: Docker failed</source>
        <translation>Erro do servidor: falha no Docker</translation>
    </message>
    <message>
        <source>Installation canceled by user</source>
        <translation>Instalação cancelada pelo usuário</translation>
    </message>
    <message>
        <source>The user is not a member of the sudo group</source>
        <translation>O usuário não faz parte do grupo sudo</translation>
    </message>
    <message>
        <source>Server error: Package manager error</source>
        <translation>Erro do servidor: erro do gerenciador de pacotes</translation>
    </message>
    <message>
        <source>The sudo package is not pre-installed on the server</source>
        <translation>O pacote sudo não está pré-instalado no servidor</translation>
    </message>
    <message>
        <source>The server user&apos;s home directory is not accessible</source>
        <translation>A pasta pessoal do usuário do servidor não está acessível</translation>
    </message>
    <message>
        <source>Action not allowed in sudoers</source>
        <translation>Ação não permitida no sudoers</translation>
    </message>
    <message>
        <source>The user&apos;s password is required</source>
        <translation>É necessária a senha do usuário</translation>
    </message>
    <message>
        <source>Docker error: runc doesn&apos;t work on cgroups v2</source>
        <translation>Erro do Docker: o runc não funciona com cgroups v2</translation>
    </message>
    <message>
        <source>Server error: cgroup mountpoint does not exist</source>
        <translation>Erro do servidor: o ponto de montagem do cgroup não existe</translation>
    </message>
    <message>
        <source>Docker error: The pull rate limit has been reached</source>
        <translation>Erro do Docker: o limite de downloads foi atingido</translation>
    </message>
    <message>
        <source>Server error: Linux kernel is too old</source>
        <translation>Erro do servidor: o kernel Linux é antigo demais</translation>
    </message>
    <message>
        <source>Server error: invalid or unreadable XRay server configuration</source>
        <translation>Erro do servidor: configuração do servidor XRay inválida ou ilegível</translation>
    </message>
    <message>
        <source>Server error: XRay server has no VLESS clients</source>
        <translation>Erro do servidor: o servidor XRay não tem clientes VLESS</translation>
    </message>
    <message>
        <source>Server error: failed to read XRay Reality keys from the server</source>
        <translation>Erro do servidor: não foi possível ler as chaves XRay Reality do servidor</translation>
    </message>
    <message>
        <source>Server error: The default container runtime available for installation on this server is not supported.
 Install Docker Engine on the server manually and try again.</source>
        <translation>Erro do servidor: o ambiente de contêineres padrão deste servidor não é compatível.
 Instale o Docker Engine manualmente no servidor e tente novamente.</translation>
    </message>
    <message>
        <source>Container runtime error: The container runtime service is not running.
 Check the container runtime service on the server, or wait about a minute and try again.</source>
        <translation>Erro do ambiente de contêineres: o serviço não está em execução.
 Verifique o serviço no servidor ou aguarde cerca de um minuto e tente novamente.</translation>
    </message>
    <message>
        <source>SSH request was denied</source>
        <translation>A solicitação SSH foi negada</translation>
    </message>
    <message>
        <source>SSH request was interrupted</source>
        <translation>A solicitação SSH foi interrompida</translation>
    </message>
    <message>
        <source>SSH internal error</source>
        <translation>Erro interno do SSH</translation>
    </message>
    <message>
        <source>Invalid private key or invalid passphrase entered</source>
        <translation>Chave privada ou frase secreta inválida</translation>
    </message>
    <message>
        <source>The selected private key format is not supported, use openssh ED25519 key types or PEM key types</source>
        <translation>O formato da chave privada não é compatível; use chaves openssh ED25519 ou PEM</translation>
    </message>
    <message>
        <source>Timeout connecting to server</source>
        <translation>Tempo esgotado ao conectar ao servidor</translation>
    </message>
    <message>
        <source>SCP error: Generic failure</source>
        <translation>Erro de SCP: falha geral</translation>
    </message>
    <message>
        <source>OpenVPN config missing</source>
        <translation>Falta a configuração do OpenVPN</translation>
    </message>
    <message>
        <source>OpenVPN management server error</source>
        <translation>Erro do servidor de gerenciamento do OpenVPN</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported</source>
        <translation>Este perfil do OpenVPN não é compatível</translation>
    </message>
    <message>
        <source>OpenVPN executable missing</source>
        <translation>Falta o executável do OpenVPN</translation>
    </message>
    <message>
        <source>KYVPN connection service error</source>
        <translation>Erro do serviço de conexão do KYVPN</translation>
    </message>
    <message>
        <source>Can&apos;t connect: another VPN connection is active</source>
        <translation>Não é possível conectar: outra conexão VPN está ativa</translation>
    </message>
    <message>
        <source>Can&apos;t setup OpenVPN TAP network adapter</source>
        <translation>Não é possível configurar o adaptador de rede TAP do OpenVPN</translation>
    </message>
    <message>
        <source>VPN pool error: no available addresses</source>
        <translation>Erro no pool de VPN: não há endereços disponíveis</translation>
    </message>
    <message>
        <source>OpenSSL failed</source>
        <translation>Falha do OpenSSL</translation>
    </message>
    <message>
        <source>The VPN route could not reach the Internet. Try another node.</source>
        <translation>A rota VPN não alcançou a internet. Tente outro nó.</translation>
    </message>
    <message>
        <source>This build&apos;s proxy engine cannot carry a setting of this server</source>
        <translation>O mecanismo de proxy desta versão não suporta um ajuste deste servidor</translation>
    </message>
    <message>
        <source>The config does not contain any containers and credentials for connecting to the server</source>
        <translation>A configuração não contém contêineres nem credenciais para conectar ao servidor</translation>
    </message>
    <message>
        <source>Unable to open config file</source>
        <translation>Não é possível abrir o arquivo de configuração</translation>
    </message>
    <message>
        <source>VPN Protocols is not installed.
 Please install VPN container at first</source>
        <translation>Nenhum protocolo VPN instalado.
 Instale primeiro um contêiner VPN</translation>
    </message>
    <message>
        <source>Backup files cannot be imported here. Use &apos;Restore from backup&apos; instead.</source>
        <translation>Arquivos de backup não podem ser importados aqui. Use &quot;Restaurar do backup&quot;.</translation>
    </message>
    <message>
        <source>Backup file is corrupted or has invalid format</source>
        <translation>O arquivo de backup está corrompido ou tem formato inválido</translation>
    </message>
    <message>
        <source>This legacy subscription format is no longer supported</source>
        <translation>Este formato antigo de assinatura não é mais compatível</translation>
    </message>
    <message>
        <source>This protocol is no longer supported. Please select another protocol or remove this container from the server settings.</source>
        <translation>Este protocolo não é mais compatível. Escolha outro protocolo ou remova este contêiner nas configurações do servidor.</translation>
    </message>
    <message>
        <source>VPN connection error</source>
        <translation>Erro de conexão VPN</translation>
    </message>
    <message>
        <source>Error when retrieving configuration from API</source>
        <translation>Erro ao obter a configuração da API</translation>
    </message>
    <message>
        <source>This config has already been added to the application</source>
        <translation>Esta configuração já foi adicionada ao aplicativo</translation>
    </message>
    <message>
        <source>In the response from the server, an empty config was received</source>
        <translation>O servidor retornou uma configuração vazia</translation>
    </message>
    <message>
        <source>Server response timeout on api request</source>
        <translation>Tempo de resposta do servidor esgotado na solicitação à API</translation>
    </message>
    <message>
        <source>SSL error occurred</source>
        <translation>Ocorreu um erro de SSL</translation>
    </message>
    <message>
        <source>Missing AGW public key</source>
        <translation>Falta a chave pública do AGW</translation>
    </message>
    <message>
        <source>Failed to decrypt response payload</source>
        <translation>Não foi possível descriptografar a resposta</translation>
    </message>
    <message>
        <source>Missing list of available services</source>
        <translation>Falta a lista de serviços disponíveis</translation>
    </message>
    <message>
        <source>The limit of allowed configurations per subscription has been exceeded</source>
        <translation>O limite de configurações por assinatura foi excedido</translation>
    </message>
    <message>
        <source>Please update the application to use this feature</source>
        <translation>Atualize o aplicativo para usar este recurso</translation>
    </message>
    <message>
        <source>Your Kestrel Yard subscription has expired.
Open Plans and renewal to view available plans.</source>
        <translation>Sua assinatura Kestrel Yard expirou.
Abra Planos e renovação para ver os planos disponíveis.</translation>
    </message>
    <message>
        <source>Unable to process purchase</source>
        <translation>Não foi possível processar a compra</translation>
    </message>
    <message>
        <source>No active subscription found</source>
        <translation>Nenhuma assinatura ativa encontrada</translation>
    </message>
    <message>
        <source>No purchased subscriptions found. Please purchase a subscription first</source>
        <translation>Nenhuma assinatura comprada encontrada. Compre uma assinatura primeiro</translation>
    </message>
    <message>
        <source>CAPTCHA verification is required</source>
        <translation>É necessária a verificação CAPTCHA</translation>
    </message>
    <message>
        <source>CAPTCHA was incorrect. Please try again</source>
        <translation>CAPTCHA incorreto. Tente novamente</translation>
    </message>
    <message>
        <source>CAPTCHA refreshed. Please try again</source>
        <translation>CAPTCHA atualizado. Tente novamente</translation>
    </message>
    <message>
        <source>Too many requests. Please try again later</source>
        <translation>Muitas solicitações. Tente novamente mais tarde</translation>
    </message>
    <message>
        <source>No purchases to restore. If you have an active subscription, make sure you&apos;re signed in with the same account used for the purchase.</source>
        <translation>Não há compras para restaurar. Se você tem uma assinatura ativa, verifique se entrou com a mesma conta usada na compra.</translation>
    </message>
    <message>
        <source>Your payment is pending confirmation. Please complete the payment and then restore your subscription.</source>
        <translation>Seu pagamento aguarda confirmação. Conclua o pagamento e depois restaure sua assinatura.</translation>
    </message>
    <message>
        <source>QFile error: The file could not be opened</source>
        <translation>Erro de arquivo: não foi possível abrir o arquivo</translation>
    </message>
    <message>
        <source>QFile error: An error occurred when reading from the file</source>
        <translation>Erro de arquivo: erro ao ler o arquivo</translation>
    </message>
    <message>
        <source>QFile error: The file could not be accessed</source>
        <translation>Erro de arquivo: não foi possível acessar o arquivo</translation>
    </message>
    <message>
        <source>QFile error: An unspecified error occurred</source>
        <translation>Erro de arquivo: ocorreu um erro não especificado</translation>
    </message>
    <message>
        <source>QFile error: A fatal error occurred</source>
        <translation>Erro de arquivo: ocorreu um erro fatal</translation>
    </message>
    <message>
        <source>QFile error: The operation was aborted</source>
        <translation>Erro de arquivo: a operação foi cancelada</translation>
    </message>
    <message>
        <source>Transaction was canceled by the user</source>
        <translation>Transação cancelada pelo usuário</translation>
    </message>
    <message>
        <source>Billing error</source>
        <translation>Erro de cobrança</translation>
    </message>
    <message>
        <source>Internal Google Play error, please try again later</source>
        <translation>Erro interno do Google Play, tente novamente mais tarde</translation>
    </message>
    <message>
        <source>Billing is unavailable, please try again later</source>
        <translation>A cobrança está indisponível, tente novamente mais tarde</translation>
    </message>
    <message>
        <source>You already own this subscription</source>
        <translation>Você já tem esta assinatura</translation>
    </message>
    <message>
        <source>The requested subscription is not available for purchase</source>
        <translation>A assinatura solicitada não está disponível para compra</translation>
    </message>
    <message>
        <source>A network error occurred during the operation, please check the Internet connection</source>
        <translation>Ocorreu um erro de rede durante a operação; verifique a conexão com a internet</translation>
    </message>
    <message>
        <source>Internal error</source>
        <translation>Erro interno</translation>
    </message>
    <message>
        <source>ErrorCode: %1. </source>
        <translation>ErrorCode: %1. </translation>
    </message>
    <message>
        <source>SFTP service</source>
        <translation>Serviço SFTP</translation>
    </message>
    <message>
        <source> (version 3.1)</source>
        <translation> (versão 3.1)</translation>
    </message>
    <message>
        <source> (version 2)</source>
        <translation> (versão 2)</translation>
    </message>
    <message>
        <source> (version 1.5)</source>
        <translation> (versão 1.5)</translation>
    </message>
    <message>
        <source>This OpenVPN profile is not supported: </source>
        <translation>Este perfil do OpenVPN não é compatível: </translation>
    </message>
    <message>
        <source>it is empty.</source>
        <translation>ele está vazio.</translation>
    </message>
    <message>
        <source>it is larger than %1 characters.</source>
        <translation>ele tem mais de %1 caracteres.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a character OpenVPN would read differently.</source>
        <translation>a linha %1 (&quot;%2&quot;) tem um caractere que o OpenVPN leria de outra forma.</translation>
    </message>
    <message>
        <source>it holds characters other than plain ASCII text.</source>
        <translation>ele contém caracteres que não são texto ASCII simples.</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) is longer than OpenVPN reads as one line (%3 characters).</source>
        <translation>a linha %1 (&quot;%2&quot;) é mais longa do que o OpenVPN lê como uma linha (%3 caracteres).</translation>
    </message>
    <message>
        <source>line %1 (&quot;%2&quot;) holds a quote that is never closed or a backslash OpenVPN does not read.</source>
        <translation>a linha %1 (&quot;%2&quot;) contém uma aspa que nunca é fechada ou uma barra invertida que o OpenVPN não lê.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; or its arguments are not allowed.</source>
        <translation>linha %1: a diretiva &quot;%2&quot; ou seus argumentos não são permitidos.</translation>
    </message>
    <message>
        <source>line %1: the directive &quot;%2&quot; is given more than once.</source>
        <translation>linha %1: a diretiva &quot;%2&quot; aparece mais de uma vez.</translation>
    </message>
    <message>
        <source>line %1: the profile lists more than %2 servers (&quot;remote&quot;) to try in turn.</source>
        <translation>linha %1: o perfil indica mais de %2 servidores (&quot;remote&quot;) para tentar em sequência.</translation>
    </message>
    <message>
        <source>line %1: OpenVPN ignores &quot;%2&quot; at the top of a profile with &quot;connection&quot; blocks; write each server and its options inside its block.</source>
        <translation>linha %1: o OpenVPN ignora &quot;%2&quot; no início de um perfil com blocos &quot;connection&quot;; escreva cada servidor e suas opções dentro do seu bloco.</translation>
    </message>
    <message>
        <source>the inline block &quot;%1&quot; is not allowed or does not hold one PEM block.</source>
        <translation>o bloco embutido &quot;%1&quot; não é permitido ou não contém um bloco PEM.</translation>
    </message>
    <message>
        <source>the required &quot;%1&quot; is missing.</source>
        <translation>falta o &quot;%1&quot; obrigatório.</translation>
    </message>
    <message>
        <source>The server address &quot;%1&quot; is not written as four decimal numbers</source>
        <translation>O endereço do servidor &quot;%1&quot; não está escrito como quatro números decimais</translation>
    </message>
    <message>
        <source>a &quot;connection&quot; block is never closed.</source>
        <translation>um bloco &quot;connection&quot; nunca é fechado.</translation>
    </message>
    <message>
        <source>the &quot;connection&quot; block ending on line %1 has no &quot;%2&quot;.</source>
        <translation>o bloco &quot;connection&quot; que termina na linha %1 não tem &quot;%2&quot;.</translation>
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
        <translation>Configurações da antiga API v1 não são mais compatíveis. Remova este servidor para continuar.</translation>
    </message>
    <message>
        <source>Use the remove action to delete this legacy config.</source>
        <translation>Use a ação de remover para excluir esta configuração antiga.</translation>
    </message>
</context>
<context>
    <name>SettingsUiController</name>
    <message>
        <source>All settings have been reset to default values</source>
        <translation>Todas as configurações foram redefinidas para os valores padrão</translation>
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
        <translation>Visitar o site</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Sair do</translation>
    </message>
</context>
<context>
    <name>VpnProtocol</name>
    <message>
        <source>Unknown</source>
        <translation>Desconhecido</translation>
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
        <translation>Erro</translation>
    </message>
</context>
<context>
    <name>XrayConfigModel</name>
    <message>
        <source>Port must be in the range of 1 to 65535</source>
        <translation>A porta deve estar entre 1 e 65535</translation>
    </message>
    <message>
        <source>SNI: enter a valid IP address or domain name</source>
        <translation>SNI: digite um endereço IP ou nome de domínio válido</translation>
    </message>
    <message>
        <source>Host: enter a valid IP address or domain name</source>
        <translation>Host: digite um endereço IP ou nome de domínio válido</translation>
    </message>
    <message>
        <source>Path must start with &quot;/&quot;</source>
        <translation>O caminho deve começar com &quot;/&quot;</translation>
    </message>
</context>
<context>
    <name>XrayConfigSnapshotsModel</name>
    <message>
        <source>Invalid JSON format</source>
        <translation>Formato JSON inválido</translation>
    </message>
</context>
</TS>
