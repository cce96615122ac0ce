// The relay connection in the browser: the page's WebSocket through
// emscripten's API. Its events come while the frame loop sleeps (ASYNCIFY)
// and wait in a queue for SocketPoll, so nothing runs behind the game's back.
#include <emscripten.h>
#include <emscripten/websocket.h>

#include <string>
#include <vector>

#include "platform/backends/socket_queue.h"

namespace {

constexpr unsigned short CLOSE_NORMAL = 1000;

// 0 stands for no socket, which SocketClose tests before it closes and deletes.
EMSCRIPTEN_WEBSOCKET_T webSocket = 0;

EM_BOOL OnOpen(int, const EmscriptenWebSocketOpenEvent*, void*) {
    socketQueues.state = SOCKET_OPEN;
    // What SocketSend queued while connecting goes out first, in order; later sends skip the
    // queue.
    for (std::vector<uint8_t>& m : socketQueues.outgoing) emscripten_websocket_send_binary(webSocket, m.data(), m.size());
    socketQueues.outgoing.clear();
    return EM_TRUE;
}

EM_BOOL OnMessage(int, const EmscriptenWebSocketMessageEvent* e, void*) {
    // A binary message of 512 bytes still passes, one of 513 ends the connection.
    if (e->isText || e->numBytes > SOCKET_MESSAGE_LIMIT) {
        // Recorded before the close, so that OnClose finds the state closed and leaves this reason
        // in place.
        SocketFail("the server sent a message the protocol has not");
        emscripten_websocket_close(webSocket, CLOSE_NORMAL, "");
        return EM_TRUE;
    }
    socketQueues.received.emplace_back(e->data, e->data + e->numBytes);
    return EM_TRUE;
}

EM_BOOL OnError(int, const EmscriptenWebSocketErrorEvent*, void*) {
    // A close event follows an error; its SocketFail then changes nothing, and this reason stays.
    SocketFail("cannot reach the server");
    return EM_TRUE;
}

EM_BOOL OnClose(int, const EmscriptenWebSocketCloseEvent*, void*) {
    SocketFail("the server closed the connection");
    return EM_TRUE;
}

}  // namespace

int SocketOpen(const char* url) {
    SocketClose();
    // Cleared here because SocketClose leaves the last error readable.
    socketQueues.error.clear();
    const std::string u = url;
    // Searching back from position 0 can match only there, so this tests the prefix.
    if (u.rfind("ws://", 0) != 0 && u.rfind("wss://", 0) != 0) {
        socketQueues.error = "not a ws:// or wss:// address";
        return -1;
    }
    EmscriptenWebSocketCreateAttributes attributes;
    emscripten_websocket_init_create_attributes(&attributes);
    attributes.url = url;
    attributes.protocols = "potemaru.1";
    attributes.createOnMainThread = EM_TRUE;
    webSocket = emscripten_websocket_new(&attributes);
    if (webSocket <= 0) {
        webSocket = 0;
        socketQueues.error = "the browser has no WebSocket for this address";
        return -1;
    }
    // Set before control returns to the browser: OnOpen cannot run until a sleep, and a SocketSend
    // until then is queued.
    socketQueues.state = SOCKET_CONNECTING;
    emscripten_websocket_set_onopen_callback(webSocket, nullptr, OnOpen);
    emscripten_websocket_set_onmessage_callback(webSocket, nullptr, OnMessage);
    emscripten_websocket_set_onerror_callback(webSocket, nullptr, OnError);
    emscripten_websocket_set_onclose_callback(webSocket, nullptr, OnClose);
    return 0;
}

int SocketSend(const uint8_t* bytes, size_t size) {
    if (socketQueues.state == SOCKET_CLOSED || size > SOCKET_MESSAGE_LIMIT) return -1;
    if (socketQueues.state == SOCKET_CONNECTING) {
        socketQueues.outgoing.emplace_back(bytes, bytes + size);
        return 0;
    }
    // Nothing joins the queue once open, so SocketQueued counts only messages waiting for the
    // connection.
    return emscripten_websocket_send_binary(webSocket, const_cast<uint8_t*>(bytes), size) == EMSCRIPTEN_RESULT_SUCCESS
               ? 0
               : -1;
}

void SocketPoll(int ms, SocketReceiver receiver, void* user) {
    // The sleep lets the browser run the callbacks that fill the queue; with ms 0, only messages
    // already there are delivered.
    if (ms > 0) emscripten_sleep(static_cast<unsigned>(ms));
    SocketDeliver(receiver, user);
}




void SocketClose() {
    if (webSocket) {
        emscripten_websocket_close(webSocket, CLOSE_NORMAL, "");
        emscripten_websocket_delete(webSocket);
    }
    // A second call finds 0 and only resets the queues.
    webSocket = 0;
    SocketForget();
}

// Fractions of a millisecond are dropped: 12.9 gives 12.
uint32_t SocketClockMs() { return static_cast<uint32_t>(emscripten_get_now()); }
