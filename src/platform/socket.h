// The game's one connection to the relay server: a WebSocket that carries
// binary messages (docs/protocol.md). Natively it is libwebsockets
// (backends/socket_lws.cpp), in the browser the page's WebSocket
// (backends/socket_web.cpp), with what both keep alike in
// backends/socket_queue.cpp. Called by the game's network play
// (app/net_play.cpp) and the runner; one connection at a time.
#pragma once

#include <cstddef>
#include <cstdint>

enum SocketStatus : int {
    SOCKET_CLOSED = 0,      // never opened, closed, or failed (SocketError says why)
    SOCKET_CONNECTING = 1,
    SOCKET_OPEN = 2,
};

// Called for each whole message received, in order, from SocketPoll.
using SocketReceiver = void (*)(const uint8_t* bytes, size_t size, void* user);

// Starts connecting to url: ws://HOST[:PORT]/PATH or wss://... Returns 0, or
// -1 with SocketError set when the address cannot be used.
int SocketOpen(const char* url);
// Queues one binary message; sent once the connection is open. -1 when it
// is closed or the message is longer than the protocol's.
int SocketSend(const uint8_t* bytes, size_t size);
// Sends what is queued and reads what came, waiting at most ms (0: not at
// all) for something to happen.
void SocketPoll(int ms, SocketReceiver receiver, void* user);
int SocketState();
// Messages queued and not yet sent.
size_t SocketQueued();
// Why the connection closed or failed, for a line on stderr.
const char* SocketError();
void SocketClose();
// A clock in ms that runs on while the game waits (the headless runner's
// virtual clock does not): the round trips and the timeouts of seats.
uint32_t SocketClockMs();
