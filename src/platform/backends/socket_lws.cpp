// The relay connection on libwebsockets: one client context, one
// connection, serviced only from SocketPoll, so nothing runs behind the
// game's back.
#include <dlfcn.h>
#include <libwebsockets.h>

#include <cstring>
#include <ctime>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/backends/socket_queue.h"

namespace {

// libwebsockets, and the TLS libraries it brings, are loaded when the game
// first connects: most runs never play over the network, and their pages,
// resident from the start, were some 1.8 MB of the window's memory. The
// functions of it the game calls, each websockets.NAME for lws_NAME:
#define LWS_FUNCTIONS(X)                                                                                    \
    X(callback_on_writable) X(cancel_service) X(client_connect_via_info) X(context_destroy) X(create_context) \
    X(frame_is_binary) X(is_final_fragment) X(parse_uri) X(remaining_packet_payload) X(service)             \
    X(set_log_level) X(sul_cancel) X(sul_schedule) X(write)
struct Lws {
#define LWS_FIELD(name) decltype(&lws_##name) name;
    LWS_FUNCTIONS(LWS_FIELD)
#undef LWS_FIELD
};
Lws websockets;
bool lwsLoaded = false;

// Loads the library once; false, with why set, when it or a function of it
// is missing.
bool LoadLws(std::string* why) {
    if (lwsLoaded) return true;
    void* library = dlopen(POTEMARU_LWS_SONAME, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        *why = std::string("cannot load libwebsockets: ") + dlerror();
        return false;
    }
    bool all = true;
    const auto find = [&](auto* function, const char* name) {
        *function = reinterpret_cast<std::remove_pointer_t<decltype(function)>>(dlsym(library, name));
        all = all && *function;
    };
#define LWS_FIND(name) find(&websockets.name, "lws_" #name);
    LWS_FUNCTIONS(LWS_FIND)
#undef LWS_FIND
    if (!all) {
        dlclose(library);
        *why = "libwebsockets lacks a function the game uses";
        return false;
    }
    // It stays loaded: a connection made again finds it.
    lwsLoaded = true;
    websockets.set_log_level(LLL_ERR, nullptr);
    return true;
}

constexpr char SUBPROTOCOL[] = "potemaru.1";
constexpr int DEFAULT_WS_PORT = 80;
constexpr int DEFAULT_WSS_PORT = 443;

struct Connection {
    lws_context* context = nullptr;
    lws* wsi = nullptr;
    std::vector<uint8_t> incoming;  // the message being received
    lws_sorted_usec_list_t wake{};
    // lws keeps pointers into these while it connects.
    std::string url, address, path;
} conn;

void Fail(const std::string& why) {
    SocketFail(why);
    conn.wsi = nullptr;
}

int Callback(lws* wsi, lws_callback_reasons reason, void*, void* in, size_t len) {
    switch (reason) {
        case LWS_CALLBACK_CLIENT_ESTABLISHED:
            socketQueues.state = SOCKET_OPEN;
            if (!socketQueues.outgoing.empty()) websockets.callback_on_writable(wsi);
            break;
        case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
            Fail(in ? std::string(static_cast<const char*>(in), len) : "cannot connect");
            break;
        case LWS_CALLBACK_CLIENT_CLOSED: Fail("the server closed the connection"); break;
        case LWS_CALLBACK_CLIENT_RECEIVE: {
            if (websockets.frame_is_binary(wsi) == 0 || conn.incoming.size() + len > SOCKET_MESSAGE_LIMIT) {
                Fail("the server sent a message the protocol has not");
                return -1;
            }
            const uint8_t* bytes = static_cast<const uint8_t*>(in);
            conn.incoming.insert(conn.incoming.end(), bytes, bytes + len);
            if (websockets.is_final_fragment(wsi) && websockets.remaining_packet_payload(wsi) == 0) {
                socketQueues.received.push_back(std::move(conn.incoming));
                conn.incoming.clear();
            }
            break;
        }
        case LWS_CALLBACK_CLIENT_WRITEABLE: {
            if (socketQueues.outgoing.empty()) break;
            std::vector<uint8_t> frame(LWS_PRE + socketQueues.outgoing.front().size());
            std::memcpy(frame.data() + LWS_PRE, socketQueues.outgoing.front().data(), socketQueues.outgoing.front().size());
            const size_t size = socketQueues.outgoing.front().size();
            socketQueues.outgoing.pop_front();
            if (websockets.write(wsi, frame.data() + LWS_PRE, size, LWS_WRITE_BINARY) < static_cast<int>(size)) {
                Fail("cannot send to the server");
                return -1;
            }
            if (!socketQueues.outgoing.empty()) websockets.callback_on_writable(wsi);
            break;
        }
        default: break;
    }
    return 0;
}

const lws_protocols PROTOCOLS[] = {
    {SUBPROTOCOL, Callback, 0, SOCKET_MESSAGE_LIMIT, 0, nullptr, 0},
    {nullptr, nullptr, 0, 0, 0, nullptr, 0},
};

// Nothing to do: the timer only ends lws_service's wait.
void Wake(lws_sorted_usec_list_t*) {}

}  // namespace

int SocketOpen(const char* url) {
    SocketClose();
    socketQueues.error.clear();
    if (!LoadLws(&socketQueues.error)) return -1;
    conn.url = url;
    const char *scheme, *address, *path;
    int port = 0;
    if (websockets.parse_uri(conn.url.data(), &scheme, &address, &port, &path) != 0 ||
        (std::strcmp(scheme, "ws") != 0 && std::strcmp(scheme, "wss") != 0) || !*address) {
        socketQueues.error = "not a ws:// or wss:// address";
        return -1;
    }
    const bool tls = std::strcmp(scheme, "wss") == 0;
    // lws_parse_uri gives port 80 or 443 when none is written.
    if (port == 0) port = tls ? DEFAULT_WSS_PORT : DEFAULT_WS_PORT;
    conn.address = address;
    conn.path = std::string("/") + path;
    lws_context_creation_info info{};
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = PROTOCOLS;
    if (tls) info.options |= LWS_SERVER_OPTION_DO_SSL_GLOBAL_INIT;
    conn.context = websockets.create_context(&info);
    if (!conn.context) {
        socketQueues.error = "cannot start libwebsockets";
        return -1;
    }
    lws_client_connect_info ci{};
    ci.context = conn.context;
    ci.address = conn.address.c_str();
    ci.port = port;
    ci.path = conn.path.c_str();
    ci.host = conn.address.c_str();
    ci.origin = conn.address.c_str();
    ci.protocol = SUBPROTOCOL;
    ci.ssl_connection = tls ? LCCSCF_USE_SSL : 0;
    ci.pwsi = &conn.wsi;
    socketQueues.state = SOCKET_CONNECTING;
    if (!websockets.client_connect_via_info(&ci)) {
        Fail("cannot connect to " + conn.address);
        return -1;
    }
    return 0;
}

int SocketSend(const uint8_t* bytes, size_t size) {
    if (socketQueues.state == SOCKET_CLOSED || size > SOCKET_MESSAGE_LIMIT) return -1;
    socketQueues.outgoing.emplace_back(bytes, bytes + size);
    if (socketQueues.state == SOCKET_OPEN && conn.wsi) websockets.callback_on_writable(conn.wsi);
    return 0;
}

void SocketPoll(int ms, SocketReceiver receiver, void* user) {
    if (conn.context) {
        // lws waits for its next event; the timer bounds the wait, and a
        // wait of none is cut short at once.
        if (ms > 0) websockets.sul_schedule(conn.context, 0, &conn.wake, Wake, static_cast<lws_usec_t>(ms) * LWS_US_PER_MS);
        else websockets.cancel_service(conn.context);
        websockets.service(conn.context, 0);
        websockets.sul_cancel(&conn.wake);
    }
    SocketDeliver(receiver, user);
}




void SocketClose() {
    if (conn.context) websockets.context_destroy(conn.context);
    conn.context = nullptr;
    conn.wsi = nullptr;
    conn.incoming.clear();
    SocketForget();
}

uint32_t SocketClockMs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<uint32_t>(static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u);
}
