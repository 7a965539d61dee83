// A loopback TCP server for the playlist's tests: it accepts connections and
// never answers, so an HTTP source stalls until its discovery times out. It
// counts how many connections are open at once.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zyr_player_components::testing {

class StalledHttpServer {
public:
    // Each accepted connection is held for `hold` (forever when zero), then closed.
    explicit StalledHttpServer(std::chrono::milliseconds hold = std::chrono::milliseconds(0)) : hold_(hold) {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 64);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~StalledHttpServer() {
        stop_ = true;
        thread_.join();
        for (const auto& c : open_) close(c.fd);
        close(listener_);
    }

    std::string uri(const std::string& name) const { return "http://127.0.0.1:" + std::to_string(port_) + "/" + name; }
    int accepted() const { return accepted_; }
    int peak() const { return peak_; }

private:
    struct Connection {
        int fd;
        std::chrono::steady_clock::time_point opened;
    };

    void serve() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                const int fd = accept(listener_, nullptr, nullptr);
                if (fd >= 0) {
                    open_.push_back({fd, std::chrono::steady_clock::now()});
                    ++accepted_;
                }
            }
            // A connection the client closed, or one held long enough, is gone.
            const auto now = std::chrono::steady_clock::now();
            std::erase_if(open_, [&](const Connection& c) {
                char byte;
                const bool closed_by_client = recv(c.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
                const bool expired = hold_.count() > 0 && now - c.opened >= hold_;
                if (closed_by_client || expired) close(c.fd);
                return closed_by_client || expired;
            });
            peak_ = std::max<int>(peak_, static_cast<int>(open_.size()));
        }
    }

    std::chrono::milliseconds hold_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::vector<Connection> open_;
    std::atomic<int> accepted_{0};
    std::atomic<int> peak_{0};
};

}  // namespace zyr_player_components::testing
