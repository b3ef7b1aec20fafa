// A stand-in for the vendor's installer, signed and run by the update tests
// like the real one. Its folder of records and its scenario are named by
// KY_FAKE_INSTALLER_DIR; each run writes "<mode>.record" there: one "arg="
// line per argument, "cwd=" its working folder and "sha256=" the digest of
// its own running image.
//   --check <version>: follows the first line of "scenario":
//     answer     prints the rest of the scenario, exits 0
//     exit <n>   prints the rest of the scenario, exits n
//     flood      prints 32769 bytes, exits 0
//     hang       ignores the request to end and never ends by itself
//   --client-update <pid> <language>: only records.
//   --pair <socket> <reply>: the updater's side of the start-up handshake.
//     Listens on a SOCK_SEQPACKET socket at that path, writes "pair.listening",
//     takes one client, records the first message as "received=<hex>" in
//     "pair.record" and answers by <reply>: accept ("ACCEPTED\n"), bare
//     (no line feed), crlf, split (two messages), empty (a message of 0
//     bytes), long (128 bytes), silent (nothing) or close (closes at once,
//     reading nothing). Then waits for the client to close and exits.
#include <openssl/evp.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string imageSha256()
{
    std::ifstream image("/proc/self/exe", std::ios::binary);
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex(context, EVP_sha256(), nullptr);
    char buffer[65536];
    while (image.read(buffer, sizeof buffer) || image.gcount() > 0)
        EVP_DigestUpdate(context, buffer, size_t(image.gcount()));
    unsigned char digest[32];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    EVP_MD_CTX_free(context);
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

void record(const std::string &folder, const std::string &mode, int argc, char **argv)
{
    std::ostringstream lines;
    for (int i = 1; i < argc; ++i)
        lines << "arg=" << argv[i] << '\n';
    char cwd[4096] = {};
    lines << "cwd=" << (::getcwd(cwd, sizeof cwd) ? cwd : "") << '\n';
    lines << "sha256=" << imageSha256() << '\n';
    // Whole or not at all: the test polls for the file.
    const std::string target = folder + "/" + mode + ".record";
    {
        std::ofstream(target + ".part") << lines.str();
    }
    std::rename((target + ".part").c_str(), target.c_str());
}

void writeFile(const std::string &target, const std::string &text)
{
    {
        std::ofstream(target + ".part") << text;
    }
    std::rename((target + ".part").c_str(), target.c_str());
}

int pair(const std::string &folder, const std::string &path, const std::string &reply)
{
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (listener < 0 || path.size() >= sizeof(address.sun_path))
        return 3;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ::unlink(path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
        return 3;
    writeFile(folder + "/pair.listening", std::to_string(::getpid()) + "\n");
    const int client = ::accept(listener, nullptr, nullptr);
    if (client < 0)
        return 3;
    if (reply == "close") {
        ::close(client);
        writeFile(folder + "/pair.record", "closed\n");
        ::pause();
    }
    char message[256];
    const ssize_t length = ::recv(client, message, sizeof message, 0);
    std::string hex;
    char digits[3];
    for (ssize_t i = 0; i < length; ++i) {
        std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(message[i]));
        hex += digits;
    }
    writeFile(folder + "/pair.record", "received=" + hex + "\n");
    auto send = [client](const std::string &bytes) { ::send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL); };
    if (reply == "accept")
        send("ACCEPTED\n");
    else if (reply == "bare")
        send("ACCEPTED");
    else if (reply == "crlf")
        send("ACCEPTED\r\n");
    else if (reply == "split") {
        send("ACC");
        send("EPTED\n");
    } else if (reply == "empty")
        send("");
    else if (reply == "long")
        send(std::string(119, ' ') + "ACCEPTED\n");
    // The client's end closes the exchange.
    while (::recv(client, message, sizeof message, 0) > 0) {
    }
    ::unlink(path.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const char *folder = std::getenv("KY_FAKE_INSTALLER_DIR");
    if (!folder || argc < 2)
        return 2;
    const std::string mode = argv[1];
    if (mode == "--client-update") {
        record(folder, "client-update", argc, argv);
        return 0;
    }
    if (mode == "--pair" && argc == 4)
        return pair(folder, argv[2], argv[3]);
    if (mode != "--check")
        return 2;

    std::ifstream scenario(std::string(folder) + "/scenario");
    std::string first;
    std::getline(scenario, first);
    if (first == "hang")
        std::signal(SIGTERM, SIG_IGN);
    record(folder, "check", argc, argv);
    if (first == "hang") {
        for (;;)
            ::pause();
    }
    if (first == "flood") {
        for (int i = 0; i < 32769; ++i)
            std::fputc('x', stdout);
        return 0;
    }
    std::stringstream rest;
    rest << scenario.rdbuf();
    std::fputs(rest.str().c_str(), stdout);
    std::fflush(stdout);
    return first.rfind("exit ", 0) == 0 ? std::atoi(first.c_str() + 5) : 0;
}
