// Two server processes behind nginx, routing by room code, on 127.0.0.1:
// the configuration of docs/nginx/ with only its ports and the site's
// certificate changed (a fresh one the test makes, for 127.0.0.1), in an
// nginx of the test's own (its own prefix, free ports), stopped at the end.
// Every room hosted through nginx is joined through nginx, whichever server
// holds it; the servers alone do not know each other's rooms; two games play
// a room over the site's TLS.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <future>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/protocol.h"
#include "server_process.h"
#include "support/replay.h"
#include "support/temp_dir.h"
#include "support/ws_client.h"

namespace {

const std::string LETTERS_A = "ABCDEFGHJKL", LETTERS_B = "MNPQRSTUVWXYZ";

Message Next(WsClient* c) { return NextMessage(c, 3000); }

Message Send(int port, const std::string& path, const Message& m, WsClient* c) {
    if (!WsConnect(c, port, path) || !WsSend(c, Encode(m))) return Message{};
    return Next(c);
}

Message Join(const std::string& code) {
    Message m{};
    m.type = MSG_JOIN;
    m.version = PROTOCOL_VERSION;
    std::memcpy(m.code, code.data(), ROOM_CODE_SIZE);
    return m;
}

// A port free a moment ago, for nginx to listen on.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
    close(fd);
    return ntohs(a.sin_port);
}

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
    return text;
}

class NginxTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (access("/usr/sbin/nginx", X_OK) != 0) GTEST_SKIP() << "no nginx (scripts/install-deps test)";
        ASSERT_TRUE(StartServer(&a_, dir_.File("a.log"), {"--code-prefix", LETTERS_A, "--proxied"}));
        ASSERT_TRUE(StartServer(&b_, dir_.File("b.log"), {"--code-prefix", LETTERS_B, "--proxied"}));
        const std::string docs = POTEMARU_SOURCE_DIR "/docs/nginx/";
        std::string routing = ReadWholeFile(docs + "potemaru-routing.conf");
        ASSERT_NE(routing.find("127.0.0.1:8766;"), std::string::npos);
        routing = Replace(Replace(routing, "127.0.0.1:8766;", "127.0.0.1:" + std::to_string(a_.port) + ";"),
                          "127.0.0.1:8767;", "127.0.0.1:" + std::to_string(b_.port) + ";");
        dir_.Write("potemaru-routing.conf", routing);
        dir_.Write("potemaru-location.conf", ReadWholeFile(docs + "potemaru-location.conf"));
        port_ = FreePort();
        tlsPort_ = FreePort();
        ASSERT_TRUE(port_ && tlsPort_) << "no free port on 127.0.0.1";
        const std::string p = dir_.path();
        // The site as it stands, on a free port of 127.0.0.1 alone (a test
        // host may have no IPv6), with the test's certificate.
        const std::string make = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                                 "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " + p +
                                 "/key.pem -out " + p + "/cert.pem 2>/dev/null";
        ASSERT_EQ(std::system(make.c_str()), 0) << "openssl (scripts/install-deps test)";
        std::string site = ReadWholeFile(docs + "potemaru-site.conf");
        for (const char* line : {"listen 443 ssl;", "listen [::]:443 ssl;", "include potemaru-location.conf;"})
            ASSERT_NE(site.find(line), std::string::npos) << line;
        site = Replace(site, "listen 443 ssl;", "listen 127.0.0.1:" + std::to_string(tlsPort_) + " ssl;");
        site = Replace(site, "listen [::]:443 ssl;", "");
        site = Replace(site, "/etc/letsencrypt/live/play.example.org/fullchain.pem", p + "/cert.pem");
        site = Replace(site, "/etc/letsencrypt/live/play.example.org/privkey.pem", p + "/key.pem");
        site = Replace(site, "include potemaru-location.conf;", "include " + p + "/potemaru-location.conf;");
        dir_.Write("potemaru-site.conf", site);
        dir_.Write("nginx.conf", "daemon off;\nworker_processes 1;\npid " + p + "/nginx.pid;\nerror_log " + p +
                                     "/error.log;\nevents { worker_connections 256; }\nhttp {\n"
                                     "  access_log off;\n  client_body_temp_path " + p + "/body;\n"
                                     "  proxy_temp_path " + p + "/proxy;\n  fastcgi_temp_path " + p + "/fastcgi;\n"
                                     "  uwsgi_temp_path " + p + "/uwsgi;\n  scgi_temp_path " + p + "/scgi;\n"
                                     "  include " + p + "/potemaru-routing.conf;\n"
                                     "  include " + p + "/potemaru-site.conf;\n"
                                     "  server {\n    listen 127.0.0.1:" + std::to_string(port_) + ";\n"
                                     "    location / { include " + p + "/potemaru-location.conf; }\n  }\n}\n");
        nginx_ = fork();
        if (nginx_ == 0) {
            execl("/usr/sbin/nginx", "nginx", "-p", p.c_str(), "-c", (p + "/nginx.conf").c_str(), nullptr);
            _exit(127);
        }
        // Up once a HOST through it is answered.
        for (int tries = 0; tries < 100; ++tries) {
            WsClient c;
            if (WsConnect(&c, port_)) {
                WsClose(&c);
                return;
            }
            usleep(50000);
        }
        FAIL() << "nginx did not start: " << ReadWholeFile(dir_.File("error.log"));
    }

    void TearDown() override {
        if (nginx_ > 0) {
            kill(nginx_, SIGQUIT);
            waitpid(nginx_, nullptr, 0);
        }
        StopServer(&a_);
        StopServer(&b_);
    }

    TempDir dir_;
    ServerProcess a_, b_;
    pid_t nginx_ = -1;
    int port_ = 0, tlsPort_ = 0;
};

TEST_F(NginxTest, RoomsOfBothServersAreJoinedByTheirCode) {
    Message host{};
    host.type = MSG_HOST;
    host.version = PROTOCOL_VERSION;
    std::vector<WsClient> hosts(8);
    std::set<char> shards;
    for (WsClient& h : hosts) {
        const Message room = Send(port_, "/", host, &h);
        ASSERT_EQ(room.type, MSG_ROOM);
        const std::string code(room.code, ROOM_CODE_SIZE);
        const bool onA = LETTERS_A.find(code[0]) != std::string::npos;
        shards.insert(onA ? 'a' : 'b');
        SCOPED_TRACE(code);
        Next(&h);  // its SEATS
        // Through nginx, the room is found on its own server...
        WsClient guest;
        const Message joined = Send(port_, "/" + code, Join(code), &guest);
        EXPECT_EQ(joined.type, MSG_ROOM);
        EXPECT_EQ(joined.yourSeat, 1);
        EXPECT_EQ(Next(&h).type, MSG_SEATS);
        WsClose(&guest);
        // ...and the other server has never heard of it.
        WsClient stray;
        const Message refused = Send(onA ? b_.port : a_.port, "/" + code, Join(code), &stray);
        EXPECT_EQ(refused.type, MSG_REFUSED);
        EXPECT_EQ(refused.reason, REASON_NO_SUCH_ROOM);
        WsClose(&stray);
    }
    // nginx shares the hosts out between the two.
    EXPECT_EQ(shards.size(), 2u);
    for (WsClient& h : hosts) WsClose(&h);
}

TEST_F(NginxTest, AClientCannotNameItsOwnAddress) {
    // nginx sets X-Forwarded-For to the address it saw: a guesser's own
    // header would otherwise dodge the limit of joins.
    WsClient c;
    ASSERT_TRUE(WsConnect(&c, port_, "/AAAAAA", "X-Forwarded-For: 198.51.100.7\r\n"));
    ASSERT_TRUE(WsSend(&c, Encode(Join("AAAAAA"))));
    EXPECT_EQ(Next(&c).reason, REASON_NO_SUCH_ROOM);
    WsClose(&c);
    const std::string log = ReadWholeFile(a_.logPath);
    EXPECT_NE(log.find("potemaru-server: 127.0.0.1 room - seat -1: refused NO_SUCH_ROOM AAAAAA"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("198.51.100.7"), std::string::npos) << log;
}

TEST_F(NginxTest, TwoGamesPlayARoomOverTheSitesTls) {
    // The games trust the test's certificate as they would a site's, by the
    // system's store (OpenSSL's SSL_CERT_FILE).
    setenv("SSL_CERT_FILE", dir_.File("cert.pem").c_str(), 1);
    const std::string url = "wss://127.0.0.1:" + std::to_string(tlsPort_) + "/";
    ReplayDir hostDir, guestDir;
    hostDir.LinkMedia();
    guestDir.LinkMedia();
    const std::vector<std::string> common = {"--frames", "240", "--server", url};
    std::vector<std::string> hosting = common, joining = common;
    hosting.insert(hosting.end(), {"--host", "PP", "--code-file", "code"});
    auto host = std::async(std::launch::async, [&] { return hostDir.Run("60 press RETURN\n", hosting); });
    const std::string code = hostDir.AwaitFile("code");
    joining.insert(joining.end(), {"--join", code});
    const ReplayResult guest = guestDir.Run("", joining);
    const ReplayResult hosted = host.get();
    unsetenv("SSL_CERT_FILE");
    ASSERT_EQ(code.size(), ROOM_CODE_SIZE) << hosted.err;
    EXPECT_EQ(hosted.status, 0) << hosted.err;
    EXPECT_EQ(guest.status, 0) << guest.err;
    EXPECT_TRUE(guest.traceText == hosted.traceText);
    // The host's Enter of frame 60 went over TLS and through nginx to both
    // games, a delay later: the card game left its first step then.
    const int left = hosted.FirstFrame([](const Json& f) { return f["sub"].i() > 2; });
    EXPECT_GT(left, 60);
    EXPECT_LT(left, 60 + MAX_DELAY);
}

}  // namespace
