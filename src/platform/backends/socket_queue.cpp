/*
 * Keeps the one connection state that the backends write and the game reads: a failure closes it,
 * delivery drains received messages, and forgetting resets all but the error.
 */
#include "platform/backends/socket_queue.h"

SocketQueues socketQueues;

void SocketFail(const std::string& why) {
    if (socketQueues.state != SOCKET_CLOSED && socketQueues.error.empty()) socketQueues.error = why;
    socketQueues.state = SOCKET_CLOSED;
}

void SocketDeliver(SocketReceiver receiver, void* user) {
    while (!socketQueues.received.empty()) {
        // Moved out and popped before the call, so the receiver may itself close the connection.
        const std::vector<uint8_t> m = std::move(socketQueues.received.front());
        socketQueues.received.pop_front();
        receiver(m.data(), m.size(), user);
    }
}

void SocketForget() {
    socketQueues.state = SOCKET_CLOSED;
    socketQueues.outgoing.clear();
    socketQueues.received.clear();
}

int SocketState() { return socketQueues.state; }

size_t SocketQueued() { return socketQueues.outgoing.size(); }

const char* SocketError() { return socketQueues.error.c_str(); }
