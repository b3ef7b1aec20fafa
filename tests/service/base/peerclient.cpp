// A stand-in of the client program for the pipe check: connects to the Unix
// socket at argv[1], then holds the connection until its standard input
// closes. Dies with its parent.

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

int main(int argc, char *argv[])
{
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (argc != 2 || std::strlen(argv[1]) >= sizeof(sockaddr_un::sun_path))
        return 2;
    const int socketFd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, argv[1]);
    if (socketFd < 0 || connect(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
        return 1;
    char byte;
    while (read(STDIN_FILENO, &byte, 1) > 0) { }
    close(socketFd);
    return 0;
}
