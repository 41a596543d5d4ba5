/*
 * Runs danted as a child process for as long as the object lives. The constructor makes a
 * temporary folder, picks a port, writes the configuration, forks and waits until the port accepts
 * connections; if a step fails, ready_ stays false. The destructor ends the child before it
 * deletes the folder.
 */
#include "tests/transport/DanteServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kiv {
namespace {

sockaddr_in loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A port nobody listens on right now: bound once by us and released again.
std::uint16_t freeTcpPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 lets the kernel choose a free port, and getsockname then tells which one. If either
    // call fails the result stays 0.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(fd);
    return port;
}

// The connection is closed at once, as only its success matters. The server sees a client that
// leaves without a word.
bool acceptsConnections(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

}  // namespace

bool DanteServer::installed() {
    return ::access(kBinary, X_OK) == 0;
}

DanteServer::DanteServer(std::string_view socksMethod) {
    char folder[] = "/tmp/kiv-dante-XXXXXX";
    // Returning here leaves folder_ empty and pid_ at -1, so the destructor has nothing to undo.
    if (!::mkdtemp(folder)) return;
    folder_ = folder;
    // The order matters: the configuration names the port, and the server reads the configuration
    // when it starts.
    port_ = freeTcpPort();
    writeConfig(socksMethod);
    start();
    ready_ = waitUntilListening();
}

DanteServer::~DanteServer() {
    // The guard matters because kill with -1 would signal every process it may reach. Waiting for
    // the child makes sure it no longer writes to the folder when that is removed.
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    if (!folder_.empty()) {
        // The overload with an error code reports failure without throwing, as a destructor must
        // not throw.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

// Reads the server's own log, not danted.out, which takes its standard output and error. Without a
// log file the result is empty.
std::string DanteServer::log() const {
    std::ifstream in(folder_ + "/danted.log");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void DanteServer::writeConfig(std::string_view socksMethod) const {
    // The stream closes on return, so the file is complete before start forks.
    std::ofstream config(folder_ + "/danted.conf");
    config << "logoutput: " << folder_ << "/danted.log\n"
           << "internal: 127.0.0.1 port = " << port_ << "\n"
           << "external: 127.0.0.1\n"
           << "clientmethod: none\n"
           << "socksmethod: " << socksMethod << "\n"
           << "user.privileged: root\n"
           << "user.unprivileged: nobody\n"
           << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
           << "socks pass { from: 127.0.0.0/8 to: 0.0.0.0/0 command: udpassociate udpreply }\n";
}

void DanteServer::start() {
    // Both paths are built before the fork, because allocating memory in the child could hang on a
    // lock.
    const std::string config = folder_ + "/danted.conf";
    const std::string output = folder_ + "/danted.out";
    pid_ = ::fork();
    // The parent leaves here, also after a failed fork. That leaves -1 in pid_, which
    // waitUntilListening reports as not ready.
    if (pid_ != 0) return;
    // Only async-signal-safe calls between fork and exec: other threads may hold locks.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The copies made by dup2 do not inherit close-on-exec, so the output stays open in the server
    // while fd itself is closed.
    if (fd >= 0 && ::dup2(fd, STDOUT_FILENO) >= 0 && ::dup2(fd, STDERR_FILENO) >= 0) {
        ::execl(kBinary, kBinary, "-f", config.c_str(), "-N", "1", static_cast<char*>(nullptr));
    }
    ::_exit(127);
}

// Start-up takes a moment; poll for the listening port until the server is up or has died.
bool DanteServer::waitUntilListening() {
    // 500 rounds with pauses of 20 ms give the server about ten seconds.
    for (int attempt = 0; attempt < 500; ++attempt) {
        if (pid_ < 0 || ::waitpid(pid_, nullptr, WNOHANG) == pid_) {
            // The child has been reaped and its number may be used again, so the destructor must
            // not signal it.
            pid_ = -1;
            return false;
        }
        if (acceptsConnections(port_)) return true;
        ::poll(nullptr, 0, 20);
    }
    // pid_ is kept after a timeout, so the destructor still stops the child.
    return false;
}

}  // namespace kiv
