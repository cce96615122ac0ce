// potemaru-server as a child process of a test or of the load generator, on
// 127.0.0.1 at a port it picks itself (--port 0), its stderr kept in a file;
// and the messages its clients send and read.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "net/protocol.h"
#include "support/ws_client.h"

// The path of the server program the build made.
extern const char SERVER_PROGRAM[];

struct ServerProcess {
    pid_t pid = -1;
    int port = 0;
    std::string logPath;
};

// Starts the server with the arguments given (after --port 0) and waits up to
// five seconds for the line that names its port. prefix (taskset and its
// core, say) goes before the program.
bool StartServer(ServerProcess* s, const std::string& logPath, const std::vector<std::string>& args = {},
                 const std::vector<std::string>& prefix = {});
// Sends SIGTERM and waits up to timeoutMs for the exit; its status, or -1
// when it had to be killed.
int StopServer(ServerProcess* s, int timeoutMs = 5000);

// The bytes of a message.
std::vector<uint8_t> Encode(const Message& m);
// The next message on c within timeoutMs, read; type 0 when none came or it
// was unreadable.
Message NextMessage(WsClient* c, int timeoutMs);
