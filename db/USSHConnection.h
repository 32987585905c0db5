// An SSH tunnel: a local port on 127.0.0.1 whose connections are forwarded through an
// SSH server to the database port. Password authentication; server keys are checked
// against an OpenSSH known_hosts file in the per-user folder.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class TSSHConnection {
public:
    TSSHConnection();
    ~TSSHConnection(); // closes the tunnel first
    TSSHConnection(const TSSHConnection&) = delete;
    TSSHConnection& operator=(const TSSHConnection&) = delete;

    std::string Host;     // the SSH server, also the destination host seen from it
    int Port = 22;
    std::string UserName;
    std::string AuthKind = "Password";
    std::string Password;
    int LocalPort = 4217; // keeps the last port used: a later tunnel starts its search there
    int DestPort = 0;
    int TimeoutMs = 15000;

    // Connects and authenticates on this thread, finds a free local port (at most 20
    // busy ports in a row), then serves the forwarded port on a background thread.
    // Raises with the SSH library's reason on failure.
    void OpenTunnel();
    // Stops the forwarding thread and closes the SSH session.
    void CloseTunnel();
    bool IsTunnelOpen() const;

    // The known_hosts file (in the per-user "Sheetlane2" folder unless set).
    std::string KnownHostsFile;

    // Asked when the server's key is not known yet; true accepts and stores it. The
    // window run sets it; without it (command-line runs) an unknown key fails the
    // connection, since nobody could answer.
    using TConfirmHostKey = std::function<bool(const std::string& question)>;
    static void SetConfirmHostKeyHook(TConfirmHostKey hook);

    // "aa:bb:..." MD5 of a public key blob, as `ssh-keygen -l -E md5` prints it.
    static std::string Md5Fingerprint(const std::string& keyBlob);
    // The key size in bits of an OpenSSH public key blob (0 when unknown).
    static int KeyBits(const std::string& keyBlob);

private:
    struct TState;
    void FindFreeLocalPort(int& listenFd);
    std::unique_ptr<TState> FState;
};
