// The relay server for the tests of rooms: potemaru-server on a free port
// of 127.0.0.1, started for one test and stopped at its end.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

extern char** environ;

class Server {
public:
    Server() {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, out[1], 2);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string program = POTEMARU_SERVER, port = "--port", zero = "0";
        char* argv[] = {program.data(), port.data(), zero.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        log_ = fdopen(out[0], "r");
        // Its first line says the port.
        char line[256];
        while (pid_ > 0 && log_ && std::fgets(line, sizeof line, log_)) {
            const char* at = std::strstr(line, " port ");
            if (at && std::sscanf(at, " port %d", &port_) == 1) break;
        }
    }
    ~Server() {
        Stop();
        if (log_) std::fclose(log_);
    }
    // Stops it as its operator does, with SIGTERM.
    void Stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    std::string Url() const { return "ws://127.0.0.1:" + std::to_string(port_); }
    bool Up() const { return port_ > 0; }

private:
    pid_t pid_ = -1;
    FILE* log_ = nullptr;
    int port_ = 0;
};

