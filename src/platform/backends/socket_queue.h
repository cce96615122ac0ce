// What both relay connections (socket_lws.cpp natively, socket_web.cpp in
// the browser) keep the same way: their state, why they failed, the messages
// waiting to go and those received, which SocketPoll hands to the game. The
// backends call these; the game sees only socket.h.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/socket.h"

// The longest message the protocol has, either way.
constexpr size_t SOCKET_MESSAGE_LIMIT = 512;

struct SocketQueues {
    int state = SOCKET_CLOSED;
    std::string error;
    std::deque<std::vector<uint8_t>> outgoing;
    std::deque<std::vector<uint8_t>> received;
};
extern SocketQueues socketQueues;

// The connection failed or closed: why, kept from its first failure.
void SocketFail(const std::string& why);
// Called by SocketPoll once the backend has read: every message received,
// in order, to the receiver.
void SocketDeliver(SocketReceiver receiver, void* user);
// Called by SocketClose: closed, nothing queued either way.
void SocketForget();
