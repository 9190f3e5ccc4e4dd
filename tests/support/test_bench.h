// One bench server for a test, the start-up the serve and cockpit tests share: started on a free
// loopback port, listening on a thread of its own, with a client connected to it, and stopped
// whole (client first: its open connection would hold a worker until it timed out).
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "serve/server.h"

namespace ehsi::serve {

struct TestBench {
    // A clock for the bench that stands until the test moves it.
    std::function<std::chrono::steady_clock::time_point()> Clock() {
        return [this] {
            return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(clock_ns.load()));
        };
    }
    void Advance(std::chrono::nanoseconds by) { clock_ns += by.count(); }

    // Starts the server of the options; a failure fails the test that called it.
    void Start(const BenchOptions& options, int read_timeout_s = 10) {
        std::string error;
        server = BenchServer::Create(options, &error);
        ASSERT_TRUE(server) << error;
        port = server->Bind(0);
        ASSERT_GT(port, 0);
        listener = std::thread([this] { server->Listen(); });
        client = std::make_unique<httplib::Client>(BenchAddress, port);
        client->set_connection_timeout(5);
        client->set_read_timeout(read_timeout_s);
    }

    void Shut() {
        client.reset();
        if (server) {
            server->Stop();
        }
        if (listener.joinable()) {
            listener.join();
        }
        server.reset();
    }

    ~TestBench() { Shut(); }

    std::atomic<int64_t> clock_ns = 1'000'000'000;
    std::unique_ptr<BenchServer> server;
    int port = 0;
    std::thread listener;
    std::unique_ptr<httplib::Client> client;
};

}  // namespace ehsi::serve
