// A recording stand-in for the system tool the service runs (ipconfig),
// copied into a test's system folder under the tool's name. In
// the folder named by KY_COMMAND_STANDIN_DIR it appends its arguments as one
// line to "<name>.log" and writes how it was started to "<name>.argv0". Then
// it follows the first line of "<name>.script" that names its call number
// (counted from 1 in the log) or "*":
//   <n|*> exit=<code> sleep=hold stdout=<bytes> stderr=<bytes>
// "hold" waits until "<name>.release" exists.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Script
{
    int exitCode = 0;
    bool hold = false;
    long stdoutBytes = 0;
    long stderrBytes = 0;
};

std::string baseName(const std::string &path)
{
    const std::string::size_type slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int countLines(const std::string &path)
{
    std::ifstream file(path);
    int lines = 0;
    for (std::string line; std::getline(file, line);)
        ++lines;
    return lines;
}

Script scriptFor(const std::string &path, int call)
{
    Script script;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);) {
        std::istringstream words(line);
        std::string selector;
        words >> selector;
        if (selector != "*" && selector != std::to_string(call))
            continue;
        for (std::string word; words >> word;) {
            const std::string::size_type equals = word.find('=');
            const std::string key = word.substr(0, equals);
            const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
            if (key == "exit")
                script.exitCode = std::atoi(value.c_str());
            else if (key == "sleep" && value == "hold")
                script.hold = true;
            else if (key == "stdout")
                script.stdoutBytes = std::atol(value.c_str());
            else if (key == "stderr")
                script.stderrBytes = std::atol(value.c_str());
        }
        break;
    }
    return script;
}

void writeBytes(std::FILE *stream, long count)
{
    for (long i = 0; i < count; ++i)
        std::fputc('x', stream);
    std::fflush(stream);
}

bool exists(const std::string &path)
{
    return std::ifstream(path).good();
}

} // namespace

int main(int argc, char **argv)
{
    const char *directory = std::getenv("KY_COMMAND_STANDIN_DIR");
    if (!directory)
        return 0;
    const std::string prefix = std::string(directory) + "/" + baseName(argv[0]);

    std::string line;
    for (int i = 1; i < argc; ++i)
        line += (i > 1 ? " " : "") + std::string(argv[i]);
    {
        std::ofstream log(prefix + ".log", std::ios::app);
        log << line << '\n';
    }
    std::ofstream(prefix + ".argv0") << argv[0];

    const Script script = scriptFor(prefix + ".script", countLines(prefix + ".log"));
    writeBytes(stdout, script.stdoutBytes);
    writeBytes(stderr, script.stderrBytes);
    if (script.hold) {
        while (!exists(prefix + ".release"))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return script.exitCode;
}
