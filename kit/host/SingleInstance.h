#pragma once
// One running app per home folder. The first process to start on a folder holds an exclusive lock on
// a file in it for as long as it runs and listens on a socket beside it; a later process on the same
// folder finds the lock taken and, instead of starting, hands its message (the URL it was opened
// with, or nothing) to the running one over the socket and exits. The lock goes with the process, so
// a crashed app leaves nothing that stops the next start. Works without a session bus.
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kit::host {

class SingleInstance {
public:
    // Run on the main thread with each message a later process handed over.
    using Receiver = std::function<void(const std::string& message)>;

    // The longest message taken; a longer one is cut (no URL the app opens comes near it).
    static constexpr size_t kMaxMessageBytes = 256 * 1024;

    struct Claim {
        // Set when this process is the home folder's only app; it holds the lock while it lives.
        std::unique_ptr<SingleInstance> instance;
        // Set when neither could be done: what stops the launch.
        std::string error;
    };
    // Takes the home folder for this process, or, when another process holds it, hands `message` to
    // that one (then `instance` and `error` are both empty: this process's work is done).
    static Claim claim(const std::string& homeFolder, const std::string& message);

    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Starts taking hand-overs through the default GLib main context. Messages that came before
    // this wait in the socket until then.
    void listen(Receiver receiver);

    static constexpr const char* kLockFileName = "corvana.lock";
    static constexpr const char* kSocketFileName = "corvana.socket";

private:
    struct Connection;
    SingleInstance(int lockFd, int dirFd, int listenFd, std::string socketPath);
    void acceptPending();
    void readFrom(Connection& connection);
    void drop(Connection& connection);

    int m_lockFd = -1;
    int m_dirFd = -1;
    int m_listenFd = -1;
    std::string m_socketPath;
    unsigned m_listenSource = 0;
    Receiver m_receiver;
    std::vector<std::unique_ptr<Connection>> m_connections;
};

}  // namespace kit::host
