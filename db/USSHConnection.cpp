/*
 * Forwards connections made to a local loopback port through one SSH session, with a background
 * thread pumping bytes between client sockets and SSH channels. OpenTunnel does the blocking part
 * on the caller's thread (connect, handshake, host key check, login, port search), then makes the
 * session non-blocking and starts Serve. TState holds the session, the descriptors and the error
 * list that the two threads share. CloseTunnel wakes the thread through a pipe and joins it before
 * it logs the errors and frees the session, because Serve uses both until it returns.
 */
#include "db/USSHConnection.h"

#include "core/ULog.h"
#include "core/USystemUtil.h"
#include "platform/MD5Unit.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <libssh2.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

// Guards the process-wide hook. A function-local static is built on first use, so the hook can be
// set even during the static initialisation of another unit.
std::mutex& HookLock()
{
    static std::mutex lock;
    return lock;
}

// Callers hold HookLock while they use the reference. The object is never deleted, so it stays
// valid while other statics are destroyed at exit.
TSSHConnection::TConfirmHostKey& Hook()
{
    static TSSHConnection::TConfirmHostKey* hook = new TSSHConnection::TConfirmHostKey();
    return *hook;
}

void InitLibrary()
{
    // The global initialisation of libssh2 is not thread-safe; two tunnels opened at once on
    // different threads still run it a single time, and the second waits for the first.
    static std::once_flag once;
    std::call_once(once, [] { libssh2_init(0); });
}

std::string SessionError(LIBSSH2_SESSION* session)
{
    char* msg = nullptr;
    int len = 0;
    // The last argument 0 leaves the text owned by the session, so it is copied here before a
    // later call replaces it or Release frees the session.
    libssh2_session_last_error(session, &msg, &len, 0);
    return msg && len > 0 ? std::string(msg, static_cast<size_t>(len)) : std::string("unknown SSH error");
}

void SetNonBlocking(int fd)
{
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A TCP connection to host:port that gives up after timeoutMs.
int ConnectTcp(const std::string& host, int port, int timeoutMs)
{
    addrinfo hints {};
    // IPv4 and IPv6 addresses are both accepted and tried in the order the resolver returns them.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    std::string service = std::to_string(port);
    int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
    if (rc != 0)
        throw std::runtime_error("Cannot resolve SSH host " + host + ": " + gai_strerror(rc));
    std::string lastError = "no address";
    // The time limit applies to each address: with 15000 ms and two silent addresses the loop can
    // take 30 s. The error finally raised is that of the last address that recorded one.
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0)
            continue;
        SetNonBlocking(fd);
        int r = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
        // EINPROGRESS is the normal answer of a non-blocking connect; the poll below is what puts
        // a limit on the wait.
        if (r != 0 && errno == EINPROGRESS) {
            pollfd p {fd, POLLOUT, 0};
            r = ::poll(&p, 1, timeoutMs);
            if (r == 0) {
                lastError = "timed out after " + std::to_string(timeoutMs / 1000) + " s";
                ::close(fd);
                continue;
            }
            // Becoming writable only says that the attempt has ended. SO_ERROR tells how, and it
            // is put into errno so that the common failure path below can print it.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            r = err == 0 ? 0 : -1;
            errno = err;
        }
        if (r == 0) {
            // The non-blocking flag served the timed connect only; the caller gets a blocking
            // socket and owns it.
            int flags = ::fcntl(fd, F_GETFL, 0);
            ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
            ::freeaddrinfo(res);
            return fd;
        }
        lastError = std::strerror(errno);
        ::close(fd);
    }
    ::freeaddrinfo(res);
    throw std::runtime_error("Cannot connect to SSH server " + host + ":" + std::to_string(port) + ": " + lastError);
}

// Reads a big-endian length and moves pos past it: bytes 00 00 00 07 give 7. With fewer than four
// bytes left, pos stays and ok becomes false.
uint32_t ReadU32(const std::string& b, size_t& pos, bool& ok)
{
    if (pos + 4 > b.size()) {
        ok = false;
        return 0;
    }
    auto p = reinterpret_cast<const unsigned char*>(b.data() + pos);
    pos += 4;
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

std::string ReadString(const std::string& b, size_t& pos, bool& ok)
{
    uint32_t n = ReadU32(b, pos, ok);
    // ok is tested first because only a successful ReadU32 guarantees pos <= b.size(), which keeps
    // the subtraction from wrapping. Nothing here sets ok back to true, so a caller may chain
    // several reads and test it once.
    if (!ok || n > b.size() - pos) {
        ok = false;
        return {};
    }
    std::string s = b.substr(pos, n);
    pos += n;
    return s;
}

// One forwarded client: its socket and its SSH channel with data waiting either way.
struct TForward {
    // Owned by the forward until closeForward closes it.
    int Fd = -1;
    // Null until the server has confirmed the channel, which can take several passes of Serve.
    LIBSSH2_CHANNEL* Channel = nullptr;
    // Bytes read from one side that the other has not taken yet; the unsent part stays at the
    // front.
    std::string ToChannel, ToSocket;
    // Dead only marks the entry: it stays in the vector until the pass is over, so the loop over
    // the forwards is not disturbed.
    bool SocketEof = false, ChannelEof = false, EofSent = false, Dead = false;
};

} // namespace

// Everything one tunnel owns. The worker holds a plain pointer to it, so it must outlive the
// thread; CloseTunnel joins before it resets FState.
struct TSSHConnection::TState {
    LIBSSH2_SESSION* Session = nullptr;
    int SshFd = -1;
    int ListenFd = -1;
    // A pipe: Serve polls the read end [0], CloseTunnel writes to [1] to end the wait.
    int Wake[2] = {-1, -1};
    std::thread Worker;
    // Atomic because Serve clears it on its own thread while IsTunnelOpen reads it from another.
    std::atomic<bool> Open {false};
    std::string DestHost;
    int DestPort = 0;
    int LocalPort = 0;
    // The forwarding thread must not log (the loggers belong to the main thread); it
    // keeps its errors here and CloseTunnel logs them.
    std::mutex ErrorLock;
    std::vector<std::string> Errors;

    void Note(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(ErrorLock);
        // The cap keeps a long-lived tunnel with failing clients from growing the list without
        // end; later messages are dropped.
        if (Errors.size() < 100)
            Errors.push_back(text);
    }
    void Serve();
    void Release()
    {
        // The session goes before the sockets because the disconnect message still travels over
        // SshFd. Resetting each member makes a second call harmless. Must not run while the worker
        // is running.
        if (Session) {
            libssh2_session_set_blocking(Session, 1);
            libssh2_session_disconnect(Session, "tunnel closed");
            libssh2_session_free(Session);
            Session = nullptr;
        }
        for (int* fd : {&SshFd, &ListenFd, &Wake[0], &Wake[1]})
            if (*fd >= 0) {
                ::close(*fd);
                *fd = -1;
            }
    }
};

// Each pass waits for events, checks for a stop or a lost server, accepts a client, then moves
// what it can for every forward without blocking. A failure inside one forward closes that forward
// alone, while a lost session ends the loop.
void TSSHConnection::TState::Serve()
{
    std::vector<TForward> forwards;
    std::vector<char> buf(32768);
    // A side is not read while this much of its data is still unsent, which slows the sender down.
    // The test comes before the read, so a buffer can reach 262143 + 32768 = 294911 bytes.
    const size_t highWater = 256 * 1024;
    auto closeForward = [&](TForward& f) {
        if (f.Channel) {
            libssh2_channel_free(f.Channel); // non-blocking: frees locally, the session cleans up
            f.Channel = nullptr;
        }
        if (f.Fd >= 0) {
            ::close(f.Fd);
            f.Fd = -1;
        }
        f.Dead = true;
    };
    bool running = true;
    bool lost = false;
    while (running) {
        // Rebuilt on each pass since the wanted events change. The code below relies on the first
        // three places: 0 the wake pipe, 1 the listener, 2 the SSH socket.
        std::vector<pollfd> fds;
        fds.push_back({Wake[0], POLLIN, 0});
        fds.push_back({ListenFd, POLLIN, 0});
        short sshEvents = POLLIN;
        // POLLOUT is requested only when libssh2 has stalled on sending; an idle socket is nearly
        // always writable and would make poll return at once.
        int dir = libssh2_session_block_directions(Session);
        if (dir & LIBSSH2_SESSION_BLOCK_OUTBOUND)
            sshEvents |= POLLOUT;
        fds.push_back({SshFd, sshEvents, 0});
        for (auto& f : forwards) {
            short ev = 0;
            if (!f.SocketEof && f.ToChannel.size() < highWater)
                ev |= POLLIN;
            if (!f.ToSocket.empty())
                ev |= POLLOUT;
            fds.push_back({f.Fd, ev, 0});
        }
        // A channel being opened or data waiting for one may need a retry that no client socket
        // event announces, so the wait drops from 200 ms to 10 ms.
        int pending = 0;
        for (auto& f : forwards)
            if (!f.Channel || !f.ToChannel.empty())
                ++pending;
        ::poll(fds.data(), fds.size(), pending ? 10 : 200);
        // Any event on the pipe means stop. lost stays false, so the listener is left for Release
        // to close.
        if (fds[0].revents)
            break;
        if (fds[2].revents & (POLLERR | POLLHUP | POLLNVAL)) {
            Note("SSH tunnel: the server closed the connection");
            lost = true;
            break;
        }
        // An idle session is probed now and then: a server that went away
        // without a word is noticed by the failed send (or the socket's timeout).
        int nextKeepalive = 0;
        // Called on each pass but sends only when the configured interval has run out. EAGAIN
        // means the send would block now and is no sign of a lost session.
        int ka = libssh2_keepalive_send(Session, &nextKeepalive);
        if (ka != 0 && ka != LIBSSH2_ERROR_EAGAIN) {
            Note("SSH tunnel: the session to the server is lost: " + SessionError(Session));
            lost = true;
            break;
        }
        if (fds[1].revents & POLLIN) {
            // One client per pass; others stay in the listen queue, and the next poll reports them
            // immediately. The client socket is non-blocking because a stalled read or write would
            // hold up all the forwards.
            int c = ::accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (c >= 0) {
                int one = 1;
                ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                TForward f;
                f.Fd = c;
                forwards.push_back(std::move(f));
            }
        }
        for (auto& f : forwards) {
            if (f.Dead)
                continue;
            if (!f.Channel) {
                // While the server's answer is outstanding this returns null with EAGAIN, and the
                // same call is repeated on the next pass. The last two arguments tell the server
                // where the connection came from.
                f.Channel = libssh2_channel_direct_tcpip_ex(Session, DestHost.c_str(), DestPort, "127.0.0.1", LocalPort);
                if (!f.Channel) {
                    if (libssh2_session_last_errno(Session) == LIBSSH2_ERROR_EAGAIN)
                        continue;
                    Note("SSH tunnel: cannot open a channel to " + DestHost + ":" + std::to_string(DestPort) + ": " +
                         SessionError(Session));
                    closeForward(f);
                    continue;
                }
            }
            // Socket -> channel.
            if (!f.SocketEof && f.ToChannel.size() < highWater) {
                // At most one buffer per pass, so a client sending a lot does not keep the others
                // waiting. A result of 0 means the client has finished sending, though it may
                // still be reading.
                ssize_t n = ::read(f.Fd, buf.data(), buf.size());
                if (n > 0)
                    f.ToChannel.append(buf.data(), static_cast<size_t>(n));
                else if (n == 0)
                    f.SocketEof = true;
                else if (errno != EAGAIN && errno != EINTR) {
                    closeForward(f);
                    continue;
                }
            }
            while (!f.ToChannel.empty()) {
                // The channel may take only part of the data; just that part is erased and the
                // rest is offered again.
                ssize_t w = libssh2_channel_write(f.Channel, f.ToChannel.data(), f.ToChannel.size());
                if (w > 0) {
                    f.ToChannel.erase(0, static_cast<size_t>(w));
                } else if (w == LIBSSH2_ERROR_EAGAIN) {
                    break;
                } else {
                    closeForward(f);
                    break;
                }
            }
            if (f.Dead)
                continue;
            // The end mark waits until the buffer is empty, since nothing may follow it on the
            // channel. On EAGAIN EofSent stays false and the next pass tries again.
            if (f.SocketEof && f.ToChannel.empty() && !f.EofSent) {
                int r = libssh2_channel_send_eof(f.Channel);
                if (r == 0)
                    f.EofSent = true;
                else if (r != LIBSSH2_ERROR_EAGAIN) {
                    closeForward(f);
                    continue;
                }
            }
            // Channel -> socket.
            while (!f.ChannelEof && f.ToSocket.size() < highWater) {
                ssize_t r = libssh2_channel_read(f.Channel, buf.data(), buf.size());
                if (r > 0) {
                    f.ToSocket.append(buf.data(), static_cast<size_t>(r));
                } else if (r == LIBSSH2_ERROR_EAGAIN) {
                    break;
                } else if (r == 0) {
                    // Zero bytes alone do not prove the end of the stream; only the channel's own
                    // end flag does.
                    if (libssh2_channel_eof(f.Channel))
                        f.ChannelEof = true;
                    break;
                } else {
                    closeForward(f);
                    break;
                }
            }
            if (f.Dead)
                continue;
            while (!f.ToSocket.empty()) {
                ssize_t w = ::write(f.Fd, f.ToSocket.data(), f.ToSocket.size());
                if (w > 0) {
                    f.ToSocket.erase(0, static_cast<size_t>(w));
                } else if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
                    break;
                } else {
                    closeForward(f);
                    break;
                }
            }
            if (f.Dead)
                continue;
            // The write half is shut only after the last buffered byte has gone out, so the client
            // sees the end of the data but can go on sending. The forward closes once the client
            // has finished too.
            if (f.ChannelEof && f.ToSocket.empty()) {
                ::shutdown(f.Fd, SHUT_WR);
                if (f.SocketEof || f.EofSent)
                    closeForward(f);
            }
        }
        // Dead entries have a descriptor of -1 and no channel left, so dropping them here releases
        // nothing more.
        std::erase_if(forwards, [](const TForward& f) { return f.Dead; });
    }
    for (auto& f : forwards)
        closeForward(f);
    // From here IsTunnelOpen answers false although FState still exists; the noted errors wait
    // there for CloseTunnel.
    Open = false;
    if (lost && ListenFd >= 0) {
        // Nobody forwards any more: a client connecting to the local port is
        // refused at once instead of waiting in the listen queue for a timeout.
        ::close(ListenFd);
        // Keeps Release from closing a number that may by then belong to another descriptor.
        ListenFd = -1;
    }
}

// The hook is shared by all connections of the process; an empty function removes it, after which
// unknown keys are refused.
void TSSHConnection::SetConfirmHostKeyHook(TConfirmHostKey hook)
{
    std::lock_guard<std::mutex> guard(HookLock());
    Hook() = std::move(hook);
}

std::string TSSHConnection::Md5Fingerprint(const std::string& keyBlob)
{
    // Sixteen bytes become 32 digits and 15 colons, 47 characters in all: bytes 0a ff start the
    // text as "0a:ff".
    std::array<uint8_t, 16> d = MD5Digest(keyBlob);
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < d.size(); ++i) {
        if (i)
            out += ':';
        out += digits[d[i] >> 4];
        out += digits[d[i] & 15];
    }
    return out;
}

// The blob is a row of length-prefixed strings that starts with the key type. A blob cut short
// gives 0 in the branches that read further fields.
int TSSHConnection::KeyBits(const std::string& blob)
{
    size_t pos = 0;
    bool ok = true;
    std::string type = ReadString(blob, pos, ok);
    if (!ok)
        return 0;
    if (type == "ssh-rsa") {
        ReadString(blob, pos, ok); // e
        std::string n = ReadString(blob, pos, ok);
        if (!ok)
            return 0;
        // The modulus carries a leading zero byte when its top bit is set, so zeros are skipped
        // first. With 257 bytes starting 00 C3 the result is 256 * 8 = 2048; a first non-zero byte
        // of 1F needs three shifts and takes 3 off. The all-zero case must leave before the shift
        // loop, which needs a non-zero byte.
        size_t i = 0;
        while (i < n.size() && n[i] == 0)
            ++i;
        if (i == n.size())
            return 0;
        int bits = static_cast<int>((n.size() - i) * 8);
        for (unsigned char top = static_cast<unsigned char>(n[i]); !(top & 0x80); top <<= 1)
            --bits;
        return bits;
    }
    // For the elliptic curve types the name alone fixes the size, so nothing more is read.
    if (type == "ssh-ed25519")
        return 256;
    if (type == "ecdsa-sha2-nistp256")
        return 256;
    if (type == "ecdsa-sha2-nistp384")
        return 384;
    if (type == "ecdsa-sha2-nistp521")
        return 521;
    if (type == "ssh-dss") {
        // Counts whole bytes after dropping one sign byte: 129 bytes with a leading 00 give 1024.
        std::string p = ReadString(blob, pos, ok);
        return ok ? static_cast<int>(p.size() > 0 && p[0] == 0 ? (p.size() - 1) * 8 : p.size() * 8) : 0;
    }
    return 0;
}

TSSHConnection::TSSHConnection() = default;

// Destroying a std::thread that is still joinable ends the program, so the worker has to be joined
// before FState goes.
TSSHConnection::~TSSHConnection()
{
    CloseTunnel();
}

bool TSSHConnection::IsTunnelOpen() const
{
    // False before the first OpenTunnel, after CloseTunnel, and also when the server was lost and
    // Serve has ended by itself.
    return FState && FState->Open;
}

void TSSHConnection::CloseTunnel()
{
    // Makes repeated calls harmless; OpenTunnel and the destructor both call this without
    // checking.
    if (!FState)
        return;
    if (FState->Worker.joinable()) {
        char c = 1;
        if (::write(FState->Wake[1], &c, 1) < 0) {
            // The pipe is ours and open; a failed write leaves the worker to notice the close below.
        }
        FState->Worker.join();
    }
    // Read without ErrorLock: the join above has ended the only thread that adds to the list.
    for (const auto& e : FState->Errors)
        TLog::GetGlobalLogger()->Error(e);
    FState->Release();
    FState.reset();
}

void TSSHConnection::FindFreeLocalPort(int& listenFd)
{
    // Counts busy ports: starting at 4217 it tries up to 4236 and then raises, leaving LocalPort
    // at 4236. A failing socket() is no busy port and raises at once.
    int budget = 20;
    for (;;) {
        if (!IsPortListening(LocalPort)) {
            // Only the loopback: a tunnel must not open the database to the network.
            int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            if (fd < 0)
                throw std::runtime_error(std::string("Cannot create the tunnel socket: ") + std::strerror(errno));
            // Lets the port be bound again while old connections on it are still in TIME_WAIT;
            // without it a reopened tunnel could drift to the next port.
            int one = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
            sockaddr_in addr {};
            addr.sin_family = AF_INET;
            addr.sin_port = htons(static_cast<uint16_t>(LocalPort));
            addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd, 16) == 0) {
                // A client can vanish between poll and accept4; on a blocking listener that would
                // stall Serve.
                SetNonBlocking(fd);
                listenFd = fd;
                return;
            }
            ::close(fd); // taken between the test and the bind: count it as busy
        }
        if (--budget <= 0)
            throw std::runtime_error("Can not use SSH tunneling: bing listen port error.");
        ++LocalPort;
    }
}

void TSSHConnection::OpenTunnel()
{
    // The old tunnel goes first, and FState is set only at the very end, so a failed attempt
    // leaves the object with no tunnel.
    CloseTunnel();
    InitLibrary();
    auto st = std::make_unique<TState>();
    // Releases the session and descriptors when any step below throws. It refers to st itself, so
    // after the final move it finds null and does nothing.
    struct TGuard {
        std::unique_ptr<TState>& S;
        ~TGuard()
        {
            if (S)
                S->Release();
        }
    } guard {st};

    st->SshFd = ConnectTcp(Host, Port, TimeoutMs);
    st->Session = libssh2_session_init();
    if (!st->Session)
        throw std::runtime_error("Cannot start an SSH session");
    libssh2_session_set_blocking(st->Session, 1);
    // Bounds each blocking libssh2 call, so a server that stops answering cannot hold the caller
    // forever.
    libssh2_session_set_timeout(st->Session, TimeoutMs);
    if (libssh2_session_handshake(st->Session, st->SshFd) != 0)
        throw std::runtime_error("SSH handshake with " + Host + " failed: " + SessionError(st->Session));

    // Server key: known, or accepted by the user in a window run.
    size_t keyLen = 0;
    int keyType = 0;
    const char* key = libssh2_session_hostkey(st->Session, &keyLen, &keyType);
    if (!key)
        throw std::runtime_error("SSH server " + Host + " sent no host key");
    std::string blob(key, keyLen);
    std::string file = KnownHostsFile.empty() ? GetAppDataSubfolder("Sheetlane2") + "known_hosts" : KnownHostsFile;
    LIBSSH2_KNOWNHOSTS* known = libssh2_knownhost_init(st->Session);
    if (!known)
        throw std::runtime_error("Cannot read known SSH hosts");
    // Declared after guard and therefore destroyed before it: the list must be freed while its
    // session still exists.
    std::unique_ptr<LIBSSH2_KNOWNHOSTS, void (*)(LIBSSH2_KNOWNHOSTS*)> knownGuard(known, libssh2_knownhost_free);
    // A missing file counts as an empty list; the first accepted key creates it.
    if (::access(file.c_str(), F_OK) == 0 &&
        libssh2_knownhost_readfile(known, file.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) < 0)
        throw std::runtime_error("Cannot read known SSH hosts from \"" + file + "\"");
    // Host names are stored in clear, not hashed, and the key is passed as raw bytes, not base64.
    // The same mask serves the check and the later add.
    int typeMask = LIBSSH2_KNOWNHOST_TYPE_PLAIN | LIBSSH2_KNOWNHOST_KEYENC_RAW;
    int keyBit = 0;
    switch (keyType) {
    case LIBSSH2_HOSTKEY_TYPE_RSA: keyBit = LIBSSH2_KNOWNHOST_KEY_SSHRSA; break;
    case LIBSSH2_HOSTKEY_TYPE_DSS: keyBit = LIBSSH2_KNOWNHOST_KEY_SSHDSS; break;
#ifdef LIBSSH2_HOSTKEY_TYPE_ECDSA_256
    // Compiled only where the libssh2 headers define these constants; otherwise such a key falls
    // into the unknown type.
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_256: keyBit = LIBSSH2_KNOWNHOST_KEY_ECDSA_256; break;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_384: keyBit = LIBSSH2_KNOWNHOST_KEY_ECDSA_384; break;
    case LIBSSH2_HOSTKEY_TYPE_ECDSA_521: keyBit = LIBSSH2_KNOWNHOST_KEY_ECDSA_521; break;
#endif
#ifdef LIBSSH2_HOSTKEY_TYPE_ED25519
    case LIBSSH2_HOSTKEY_TYPE_ED25519: keyBit = LIBSSH2_KNOWNHOST_KEY_ED25519; break;
#endif
    default: keyBit = LIBSSH2_KNOWNHOST_KEY_UNKNOWN; break;
    }
    int check = libssh2_knownhost_checkp(known, Host.c_str(), Port, key, keyLen, typeMask | keyBit, nullptr);
    // Only an exact match passes silently. A changed key is refused without asking the hook, while
    // the remaining results lead to the question below.
    if (check != LIBSSH2_KNOWNHOST_CHECK_MATCH) {
        std::string fingerprint = Md5Fingerprint(blob);
        std::string bits = std::to_string(KeyBits(blob));
        if (check == LIBSSH2_KNOWNHOST_CHECK_MISMATCH)
            throw std::runtime_error("The key of SSH server " + Host + " has changed (fingerprint " + fingerprint +
                                     ", " + bits + " bits); remove the old key from \"" + file +
                                     "\" if the change is expected");
        std::string question = "The authenticity of server can not be verified.\r\nFingerprint for the key received from server: " +
                               fingerprint + ".\r\nKey length: " + bits + " bits.\r\nAre you sure you want to continue connecting?";
        // Copied out so that the lock is not held while the user thinks about the answer.
        TConfirmHostKey hook;
        {
            std::lock_guard<std::mutex> lock(HookLock());
            hook = Hook();
        }
        if (!hook)
            throw std::runtime_error("The authenticity of server " + Host + " can not be verified: fingerprint " +
                                     fingerprint + ", key length " + bits + " bits. Add the key to \"" + file +
                                     "\" to trust it");
        if (!hook(question))
            throw std::runtime_error("The key of SSH server " + Host + " was not accepted");
        // Port 22 is written as the bare host name, others as "[host]:port", as OpenSSH does.
        std::string hostEntry = Port == 22 ? Host : "[" + Host + "]:" + std::to_string(Port);
        // The new entry joins those loaded above and the whole list is written back, which keeps
        // the earlier hosts. If storing fails, the connection is given up.
        if (libssh2_knownhost_addc(known, hostEntry.c_str(), nullptr, key, keyLen, nullptr, 0, typeMask | keyBit, nullptr) != 0 ||
            libssh2_knownhost_writefile(known, file.c_str(), LIBSSH2_KNOWNHOST_FILE_OPENSSH) != 0)
            throw std::runtime_error("Cannot store the key of SSH server " + Host + " in \"" + file + "\"");
    }

    if (AuthKind != "Password")
        throw std::runtime_error("SSH authentication \"" + AuthKind + "\" is not supported");
    // Comes after the key check, so the password is not sent to a server whose key was refused.
    if (libssh2_userauth_password(st->Session, UserName.c_str(), Password.c_str()) != 0)
        throw std::runtime_error("SSH authentication of " + UserName + "@" + Host + " failed: " + SessionError(st->Session));

    // May raise LocalPort, so the copy for the worker is taken afterwards.
    FindFreeLocalPort(st->ListenFd);
    if (::pipe2(st->Wake, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("Cannot start the tunnel: ") + std::strerror(errno));
    // The worker uses its own copies, because the public fields can be changed while it runs.
    st->DestHost = Host;
    st->DestPort = DestPort;
    st->LocalPort = LocalPort;
    // Probe the server every 10 s; unacknowledged data fails the socket after 30 s.
    libssh2_keepalive_config(st->Session, 0, 10);
    {
        unsigned int userTimeoutMs = 30000;
        ::setsockopt(st->SshFd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
        int one = 1;
        ::setsockopt(st->SshFd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    }
    // From here on only the forwarding thread touches the session.
    libssh2_session_set_blocking(st->Session, 0);
    // Set before the thread starts: Serve clears it when it ends, and a later assignment here
    // could show a dead tunnel as open.
    st->Open = true;
    // Moving st into FState moves only the owner; the object keeps its address, so the pointer
    // stays valid.
    TState* raw = st.get();
    st->Worker = std::thread([raw] { raw->Serve(); });
    FState = std::move(st);
    TLog::GetGlobalLogger()->Debug("SSH tunnel 127.0.0.1:" + std::to_string(LocalPort) + " -> " + Host + ":" +
                                   std::to_string(DestPort) + " via " + UserName + "@" + Host + ":" + std::to_string(Port));
}
