// The relay connection in the browser: the page's WebSocket through
// emscripten's API. Its events come while the frame loop sleeps (ASYNCIFY)
// and wait in a queue for SocketPoll, so nothing runs behind the game's back.
#include <emscripten.h>
#include <emscripten/websocket.h>

#include <deque>
#include <string>
#include <vector>

#include "platform/socket.h"

namespace {

constexpr size_t MESSAGE_LIMIT = 512;
constexpr unsigned short CLOSE_NORMAL = 1000;

struct Connection {
    EMSCRIPTEN_WEBSOCKET_T socket = 0;
    int state = SOCKET_CLOSED;
    std::string error;
    std::deque<std::vector<uint8_t>> outgoing;  // queued while it connects
    std::deque<std::vector<uint8_t>> received;
} conn;

void Fail(const std::string& why) {
    if (conn.state != SOCKET_CLOSED && conn.error.empty()) conn.error = why;
    conn.state = SOCKET_CLOSED;
}

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void*) {
    conn.state = SOCKET_OPEN;
    for (std::vector<uint8_t>& m : conn.outgoing) emscripten_websocket_send_binary(conn.socket, m.data(), m.size());
    conn.outgoing.clear();
    return EM_TRUE;
}

EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void*) {
    if (e->isText || e->numBytes > MESSAGE_LIMIT) {
        Fail("the server sent a message the protocol has not");
        emscripten_websocket_close(conn.socket, CLOSE_NORMAL, "");
        return EM_TRUE;
    }
    conn.received.emplace_back(e->data, e->data + e->numBytes);
    return EM_TRUE;
}

EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void*) {
    Fail("cannot reach the server");
    return EM_TRUE;
}

EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent*, void*) {
    Fail("the server closed the connection");
    return EM_TRUE;
}

}  // namespace

int SocketOpen(const char* url) {
    SocketClose();
    conn.error.clear();
    const std::string u = url;
    if (u.rfind("ws://", 0) != 0 && u.rfind("wss://", 0) != 0) {
        conn.error = "not a ws:// or wss:// address";
        return -1;
    }
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url;
    attributes.protocols = "potemaru.1";
    attributes.createOnMainThread = EM_TRUE;
    conn.socket = emscripten_websocket_new(&attributes);
    if (conn.socket <= 0) {
        conn.socket = 0;
        conn.error = "the browser has no WebSocket for this address";
        return -1;
    }
    conn.state = SOCKET_CONNECTING;
    emscripten_websocket_set_onopen_callback(conn.socket, nullptr, OnOpen);
    emscripten_websocket_set_onmessage_callback(conn.socket, nullptr, OnMessage);
    emscripten_websocket_set_onerror_callback(conn.socket, nullptr, OnError);
    emscripten_websocket_set_onclose_callback(conn.socket, nullptr, OnClose);
    return 0;
}

int SocketSend(const uint8_t* bytes, size_t size) {
    if (conn.state == SOCKET_CLOSED || size > MESSAGE_LIMIT) return -1;
    if (conn.state == SOCKET_CONNECTING) {
        conn.outgoing.emplace_back(bytes, bytes + size);
        return 0;
    }
    return emscripten_websocket_send_binary(conn.socket, const_cast<uint8_t*>(bytes), size) == EMSCRIPTEN_RESULT_SUCCESS
               ? 0
               : -1;
}

void SocketPoll(int ms, SocketReceiver receiver, void* user) {
    if (ms > 0) emscripten_sleep(static_cast<unsigned>(ms));
    while (!conn.received.empty()) {
        const std::vector<uint8_t> m = std::move(conn.received.front());
        conn.received.pop_front();
        receiver(m.data(), m.size(), user);
    }
}

int SocketState() { return conn.state; }

// The browser sends on its own once a message is handed to it.
size_t SocketQueued() { return conn.outgoing.size(); }

const char* SocketError() { return conn.error.c_str(); }

void SocketClose() {
    if (conn.socket) {
        emscripten_websocket_close(conn.socket, CLOSE_NORMAL, "");
        emscripten_websocket_delete(conn.socket);
    }
    conn.socket = 0;
    conn.state = SOCKET_CLOSED;
    conn.outgoing.clear();
    conn.received.clear();
}

uint32_t SocketClockMs() { return static_cast<uint32_t>(emscripten_get_now()); }
