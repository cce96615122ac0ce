// A minimal WebSocket client (RFC 6455) of our own over a TCP socket to
// 127.0.0.1: the server's tests use its blocking calls, the load generator
// (bench/relay_bench.cpp) its framing alone on its own non-blocking sockets.
// It can also send what a good client never does (text, fragmented and
// oversized frames), for the server's refusals.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr uint8_t WS_TEXT = 0x1, WS_BINARY = 0x2, WS_CLOSE = 0x8, WS_PING = 0x9, WS_PONG = 0xA;
constexpr uint8_t WS_CONTINUATION = 0x0;

// The opening request for path on 127.0.0.1:port, subprotocol potemaru.1,
// with headers (each "Name: value\r\n") added.
std::string WsRequest(int port, const std::string& path, const std::string& headers = "");
// How much of in is the server's reply to the opening: 0 while it is not all
// there, -1 when it is not 101 Switching Protocols.
long WsReplyEnd(const std::string& in);
// Appends one masked client frame.
void WsFrame(std::string* out, uint8_t opcode, const uint8_t* payload, size_t size, bool final = true);
// One server frame at the start of in: its size (0 while incomplete), its
// opcode and payload.
size_t WsParse(const std::string& in, uint8_t* opcode, std::string* payload);

// A blocking connection, for the tests.
struct WsClient {
    int fd = -1;
    std::string in;  // bytes received not yet read as frames
};

// Connects and opens the WebSocket; false (with the client closed) when
// either fails within a second. receiveBuffer, when not 0, bounds what the
// socket holds unread (SO_RCVBUF, before the connection).
bool WsConnect(WsClient* c, int port, const std::string& path = "/", const std::string& headers = "",
               int receiveBuffer = 0);
// Sends raw bytes (frames made with WsFrame); false when the socket fails.
bool WsSendRaw(WsClient* c, const std::string& bytes);
// Sends one binary message.
bool WsSend(WsClient* c, const std::vector<uint8_t>& message);

enum WsResult { WS_GOT_MESSAGE, WS_GOT_CLOSED, WS_TIMED_OUT };
// Waits up to timeoutMs for the next binary message (pings are answered,
// close frames and the end of the stream are WS_GOT_CLOSED).
WsResult WsReceive(WsClient* c, std::vector<uint8_t>* message, int timeoutMs);
void WsClose(WsClient* c);
