// A stand-in of the client program for the pipe check: connects to the Unix
// socket at argv[1] (with --speak after it, sends one byte at once), says
// so on its standard output, then holds the connection until its standard
// input closes. Dies with its parent.

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

int main(int argc, char *argv[])
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    const bool speaks = argc == 3 && std::strcmp(argv[2], "--speak") == 0;
    if ((argc != 2 && !speaks) || std::strlen(argv[1]) >= sizeof(sockaddr_un::sun_path))
        return 2;
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, argv[1]);
    if (socketFd < 0 || connect(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
        return 1;
    if (speaks && write(socketFd, "!", 1) != 1)
        return 1;
    const char *said = speaks ? "spoke\n" : "connected\n";
    if (write(STDOUT_FILENO, said, std::strlen(said)) != ssize_t(std::strlen(said)))
        return 1;
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) { }
    close(socketFd);
    return 0;
}
