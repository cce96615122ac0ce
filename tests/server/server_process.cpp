#include "server_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#ifndef POTEMARU_SERVER
#error "POTEMARU_SERVER is the server program's path"
#endif

const char SERVER_PROGRAM[] = POTEMARU_SERVER;

bool StartServer(ServerProcess* s, const std::string& logPath, const std::vector<std::string>& args,
                 const std::vector<std::string>& prefix) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    std::vector<std::string> words = prefix;
    words.insert(words.end(), {SERVER_PROGRAM, "--port", "0"});
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    s->logPath = logPath;
    s->pid = fork();
    if (s->pid == 0) {
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out[1], STDOUT_FILENO);
        dup2(log, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos && poll(&p, 1, 5000) > 0) {
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    close(out[0]);
    const size_t at = line.find(" port ");
    s->port = at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 6);
    if (s->port > 0) return true;
    StopServer(s, 1000);
    return false;
}

int StopServer(ServerProcess* s, int timeoutMs) {
    if (s->pid <= 0) return -1;
    kill(s->pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    while (waitpid(s->pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= end) {
            kill(s->pid, SIGKILL);
            waitpid(s->pid, &status, 0);
            s->pid = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    s->pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> Encode(const Message& m) {
    uint8_t out[MAX_MESSAGE];
    return std::vector<uint8_t>(out, out + WriteMessage(m, out));
}

Message NextMessage(WsClient* c, int timeoutMs) {
    std::vector<uint8_t> bytes;
    Message m{};
    if (WsReceive(c, &bytes, timeoutMs) != WS_GOT_MESSAGE || ReadMessage(bytes.data(), bytes.size(), &m) != READ_OK)
        m.type = MessageType{};
    return m;
}
