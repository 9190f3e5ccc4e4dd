// An HTTP server that holds every connection to limits of size and time, so that no client, slow or
// greedy, can take the process's memory or keep its workers from others; cpp-httplib parses and
// routes, this class reads and writes the sockets.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace ehsi::tools {

struct ConnectionLimits {
    // How long an open connection may sit without starting a request.
    std::chrono::milliseconds idle;
    // How long a request's line, headers and body may take to arrive, from its first byte: a client
    // that trickles them is cut off however steadily it sends.
    std::chrono::milliseconds request_time;
    // How long the client may take to receive an answer, from its first byte.
    std::chrono::milliseconds response_time;
    size_t body_bytes;    // the largest body, however it is sent
    size_t header_bytes;  // the request line and headers together
    size_t ranges;        // byte ranges served in one answer; a request for more gets it whole
    size_t requests;      // on one connection before it is closed
    size_t workers;       // connections served at once; more wait for a worker
    size_t backlog;       // connections the system holds until they are accepted
    // After answering a request that was not read whole (too large, too slow, refused unread),
    // what is still read and dropped so that the answer reaches the client before the close.
    size_t linger_bytes;
    std::chrono::milliseconds linger_time;
};

class BoundedServer : public httplib::Server {
  public:
    explicit BoundedServer(const ConnectionLimits& limits);

    // Binds the address and port for this server alone (0: a free port); another socket listening
    // there makes it fail. The port, or -1 with the reason in *error.
    int BindAlone(const std::string& address, int port, std::string* error);

  private:
    bool process_and_close_socket(socket_t sock) override;

    const ConnectionLimits limits_;
};

}  // namespace ehsi::tools
