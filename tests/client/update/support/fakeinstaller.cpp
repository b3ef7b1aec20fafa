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
#include <openssl/evp.h>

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
