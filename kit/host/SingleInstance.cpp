#include "kit/host/SingleInstance.h"

#include <errno.h>
#include <fcntl.h>
#include <glib-unix.h>
#include <glib.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

namespace kit::host {

namespace {

// A process that holds the lock has not always opened its socket yet (it does so right after): the
// later one asks again for this long before it calls the holder unresponsive.
constexpr auto kConnectPatience = std::chrono::seconds(5);
constexpr auto kConnectRetry = std::chrono::milliseconds(50);
// How long a hand-over may wait for the running app to take a message its socket buffer cannot hold.
constexpr int kSendTimeoutSeconds = 10;

std::string describe(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// The socket's address. A home folder deep enough to overflow an address names the socket through
// the open folder instead (the kernel follows /proc/self/fd's link to the folder itself).
std::optional<sockaddr_un> addressOf(const std::string& socketPath, int dirFd) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socketPath;
    if (path.size() >= sizeof(address.sun_path))
        path = "/proc/self/fd/" + std::to_string(dirFd) + "/" + SingleInstance::kSocketFileName;
    if (path.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += size_t(n);
    }
    return true;
}

// Hands `message` to the process that holds the lock; empty on success, else why not.
std::string handOver(const std::string& socketPath, int dirFd, const std::string& message) {
    const auto address = addressOf(socketPath, dirFd);
    if (!address) return "the home folder's path is too long for its hand-over socket";
    const auto deadline = std::chrono::steady_clock::now() + kConnectPatience;
    int lastError = 0;
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return describe("cannot make a socket", errno);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) == 0) {
            timeval timeout{kSendTimeoutSeconds, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
            const bool sent = writeAll(fd, message);
            const int sendError = errno;
            ::close(fd);
            return sent ? std::string() : describe("Corvana is already running here but did not take the request", sendError);
        }
        lastError = errno;
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) break;
        std::this_thread::sleep_for(kConnectRetry);
    }
    return describe("Corvana is already running on this home folder but does not answer", lastError);
}

}  // namespace

struct SingleInstance::Connection {
    int fd = -1;
    unsigned source = 0;
    std::string bytes;
};

SingleInstance::Claim SingleInstance::claim(const std::string& homeFolder, const std::string& message) {
    Claim claim;
    const int dirFd = ::open(homeFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        claim.error = describe("cannot open " + homeFolder, errno);
        return claim;
    }
    const std::string socketPath = homeFolder + "/" + kSocketFileName;
    const int lockFd = ::openat(dirFd, kLockFileName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockFd < 0) {
        claim.error = describe("cannot open " + homeFolder + "/" + kLockFileName, errno);
        ::close(dirFd);
        return claim;
    }
    int locked;
    while ((locked = ::flock(lockFd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (locked != 0) {
        const int lockError = errno;
        ::close(lockFd);
        if (lockError == EWOULDBLOCK) {
            claim.error = handOver(socketPath, dirFd, message);
        } else {
            claim.error = describe("cannot lock " + homeFolder + "/" + kLockFileName, lockError);
        }
        ::close(dirFd);
        return claim;
    }

    // The lock is ours: a socket left by an app that ended without removing it goes.
    ::unlinkat(dirFd, kSocketFileName, 0);
    const auto address = addressOf(socketPath, dirFd);
    const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    std::string error;
    if (!address) {
        error = "the home folder's path is too long for its hand-over socket";
    } else if (listenFd < 0) {
        error = describe("cannot make a socket", errno);
    } else if (::bind(listenFd, reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0) {
        error = describe("cannot make " + socketPath, errno);
    } else if (::fchmodat(dirFd, kSocketFileName, 0600, 0) != 0 || ::listen(listenFd, 16) != 0) {
        error = describe("cannot listen on " + socketPath, errno);
    }
    if (!error.empty()) {
        if (listenFd >= 0) ::close(listenFd);
        ::close(lockFd);
        ::close(dirFd);
        claim.error = error;
        return claim;
    }
    claim.instance.reset(new SingleInstance(lockFd, dirFd, listenFd, socketPath));
    return claim;
}

SingleInstance::SingleInstance(int lockFd, int dirFd, int listenFd, std::string socketPath)
    : m_lockFd(lockFd), m_dirFd(dirFd), m_listenFd(listenFd), m_socketPath(std::move(socketPath)) {}

SingleInstance::~SingleInstance() {
    for (auto& connection : m_connections) {
        if (connection->source) g_source_remove(connection->source);
        ::close(connection->fd);
    }
    if (m_listenSource) g_source_remove(m_listenSource);
    // Removed while the lock is still held, so it is never a newer app's socket that goes.
    ::unlinkat(m_dirFd, kSocketFileName, 0);
    ::close(m_listenFd);
    ::close(m_dirFd);
    ::close(m_lockFd);
}

void SingleInstance::listen(Receiver receiver) {
    m_receiver = std::move(receiver);
    if (m_listenSource) return;
    m_listenSource = g_unix_fd_add(
        m_listenFd, G_IO_IN,
        [](gint, GIOCondition, gpointer data) -> gboolean {
            static_cast<SingleInstance*>(data)->acceptPending();
            return G_SOURCE_CONTINUE;
        },
        this);
}

void SingleInstance::acceptPending() {
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // The folder is private already; a peer of another user is refused all the same.
        ucred peer{};
        socklen_t size = sizeof(peer);
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
            ::close(fd);
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        struct Context {
            SingleInstance* self;
            Connection* connection;
        };
        // The context goes with the source, when readFrom removes it or the instance ends.
        connection->source = g_unix_fd_add_full(
            G_PRIORITY_DEFAULT, fd, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](gint, GIOCondition, gpointer data) -> gboolean {
                auto* context = static_cast<Context*>(data);
                context->self->readFrom(*context->connection);
                return G_SOURCE_CONTINUE;
            },
            new Context{this, connection.get()}, [](gpointer data) { delete static_cast<Context*>(data); });
        m_connections.push_back(std::move(connection));
    }
}

void SingleInstance::readFrom(Connection& connection) {
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::read(connection.fd, buffer, sizeof(buffer));
        if (n > 0) {
            const size_t room = kMaxMessageBytes - std::min(kMaxMessageBytes, connection.bytes.size());
            connection.bytes.append(buffer, std::min(size_t(n), room));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        break;  // the end of the message, or a broken connection
    }
    std::string message = std::move(connection.bytes);
    drop(connection);
    if (m_receiver) m_receiver(message);
}

void SingleInstance::drop(Connection& connection) {
    auto it = std::find_if(m_connections.begin(), m_connections.end(),
                           [&](const auto& c) { return c.get() == &connection; });
    if (it == m_connections.end()) return;
    // Removing the source that is being dispatched is allowed; its context is freed with it.
    g_source_remove((*it)->source);
    ::close((*it)->fd);
    m_connections.erase(it);
}

}  // namespace kit::host
