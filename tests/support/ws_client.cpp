/*
 * Builds and parses WebSocket frames on plain byte strings, and runs a blocking client on top of
 * them. Connecting sends the opening request and reads until the reply's headers are complete;
 * what came after them stays in the client's buffer. Receiving looks for a frame in that buffer
 * first and reads the socket when none is complete. The request, reply and framing functions touch
 * no socket, so a caller with its own input and output can use them alone.
 */
#include "ws_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// Any four bytes serve: the mask is for proxies, not secrecy.
constexpr uint8_t MASK[4] = {0x37, 0xfa, 0x21, 0x3d};
// A payload of up to 125 bytes has its length in the frame's second byte; up to 65535 it takes two
// more bytes, beyond that eight.
constexpr size_t SHORT_LENGTH = 125, MEDIUM_LENGTH = 0xffff;
// FIN and MASKED are the same bit in different bytes: FIN in the first, MASKED in the second.
constexpr uint8_t LENGTH_16 = 126, LENGTH_64 = 127, FIN = 0x80, MASKED = 0x80;

bool WaitFor(int fd, short events, int timeoutMs) {
    pollfd p{fd, events, 0};
    // A hang-up or socket error also counts as ready, and the read that follows reports it. A
    // timeout gives false.
    return poll(&p, 1, timeoutMs) > 0;
}

// Reads what the socket has into c->in; false at the end of the stream.
bool ReadSome(WsClient* c) {
    char buffer[4096];
    const ssize_t n = read(c->fd, buffer, sizeof buffer);
    // Zero bytes mean the end of the stream. After EAGAIN or EINTR nothing was added, but the
    // result is true so that the caller waits again.
    if (n <= 0) return n < 0 && (errno == EAGAIN || errno == EINTR);
    c->in.append(buffer, static_cast<size_t>(n));
    return true;
}

int Remaining(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // Kept at 0 or above, because poll takes a negative timeout as waiting without end.
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace

std::string WsRequest(int port, const std::string& path, const std::string& headers) {
    // The last "\r\n" is the blank line that ends the request, so added headers must bring their
    // own line ends.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Protocol: potemaru.1\r\n" +
           headers + "\r\n";
}

long WsReplyEnd(const std::string& in) {
    const size_t end = in.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    // The end is the offset just after the blank line: one found at 100 gives 104. A refusal is
    // reported once its headers are complete.
    return in.compare(0, 12, "HTTP/1.1 101") == 0 ? static_cast<long>(end + 4) : -1;
}

void WsFrame(std::string* out, uint8_t opcode, const uint8_t* payload, size_t size, bool final) {
    out->push_back(static_cast<char>((final ? FIN : 0) | opcode));
    // For 200 bytes the second byte is 0x80 | 126 = 0xFE, followed by 0x00 0xC8, the length with
    // its high byte first.
    if (size <= SHORT_LENGTH) {
        out->push_back(static_cast<char>(MASKED | size));
    } else if (size <= MEDIUM_LENGTH) {
        out->push_back(static_cast<char>(MASKED | LENGTH_16));
        out->push_back(static_cast<char>(size >> 8));
        out->push_back(static_cast<char>(size));
    } else {
        out->push_back(static_cast<char>(MASKED | LENGTH_64));
        for (int shift = 56; shift >= 0; shift -= 8) out->push_back(static_cast<char>(size >> shift));
    }
    out->append(reinterpret_cast<const char*>(MASK), sizeof MASK);
    // The protocol requires a client's payload to be masked; the four mask bytes repeat along it.
    for (size_t i = 0; i < size; ++i) out->push_back(static_cast<char>(payload[i] ^ MASK[i % 4]));
}

size_t WsParse(const std::string& in, uint8_t* opcode, std::string* payload) {
    if (in.size() < 2) return 0;
    const auto* b = reinterpret_cast<const uint8_t*>(in.data());
    size_t head = 2;
    // The top bit is the mask flag, not part of the length. Server frames are unmasked, so the
    // payload follows the length directly.
    uint64_t size = b[1] & 0x7f;
    if (size == LENGTH_16 || size == LENGTH_64) {
        const size_t bytes = size == LENGTH_16 ? 2 : 8;
        if (in.size() < 2 + bytes) return 0;
        size = 0;
        // High byte first: 0x01 0x00 gives 256.
        for (size_t i = 0; i < bytes; ++i) size = size << 8 | b[2 + i];
        head += bytes;
    }
    // Until the whole frame is there, opcode and payload stay unwritten; the caller must check the
    // result for 0 first.
    if (in.size() < head + size) return 0;
    *opcode = b[0] & 0x0f;
    payload->assign(in, head, size);
    return head + size;
}

bool WsConnect(WsClient* c, int port, const std::string& path, const std::string& headers, int receiveBuffer) {
    // Fixed before connecting, so the time spent there shortens the wait for the reply.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    c->in.clear();
    c->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    setsockopt(c->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // Set before connect because the TCP window scale is agreed on in the handshake.
    if (receiveBuffer) setsockopt(c->fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (connect(c->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        !WsSendRaw(c, WsRequest(port, path, headers))) {
        WsClose(c);
        return false;
    }
    long replyEnd = 0;
    while ((replyEnd = WsReplyEnd(c->in)) == 0) {
        if (!WaitFor(c->fd, POLLIN, Remaining(end)) || !ReadSome(c)) break;
    }
    // Covers both a refusal (-1) and a reply that did not arrive in full (0).
    if (replyEnd <= 0) {
        WsClose(c);
        return false;
    }
    // Frames that arrived right behind the reply stay in the buffer for WsReceive.
    c->in.erase(0, static_cast<size_t>(replyEnd));
    return true;
}

bool WsSendRaw(WsClient* c, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // send may take part of the bytes, hence the loop. MSG_NOSIGNAL turns a closed connection
        // into an error result instead of a SIGPIPE that would end the process.
        const ssize_t n = send(c->fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool WsSend(WsClient* c, const std::vector<uint8_t>& message) {
    std::string frame;
    WsFrame(&frame, WS_BINARY, message.data(), message.size());
    return WsSendRaw(c, frame);
}

WsResult WsReceive(WsClient* c, std::vector<uint8_t>* message, int timeoutMs) {
    // One deadline for the whole call, so answering pings does not extend it. A complete frame
    // already buffered is handled even with a timeout of 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        uint8_t opcode;
        std::string payload;
        const size_t used = WsParse(c->in, &opcode, &payload);
        if (used) {
            c->in.erase(0, used);
            if (opcode == WS_CLOSE) return WS_GOT_CLOSED;
            if (opcode == WS_PING) {
                std::string pong;
                // A pong must carry the payload of the ping it answers.
                WsFrame(&pong, WS_PONG, reinterpret_cast<const uint8_t*>(payload.data()), payload.size());
                WsSendRaw(c, pong);
                continue;
            }
            message->assign(payload.begin(), payload.end());
            return WS_GOT_MESSAGE;
        }
        if (!WaitFor(c->fd, POLLIN, Remaining(end))) return WS_TIMED_OUT;
        if (!ReadSome(c)) return WS_GOT_CLOSED;
    }
}

void WsClose(WsClient* c) {
    if (c->fd >= 0) close(c->fd);
    // With fd at -1 a second call does nothing.
    c->fd = -1;
}
