// An HTTP server that holds every connection to limits of size and time, so that no client, slow or
// greedy, can take the process's memory or keep its workers from others; cpp-httplib parses and
// routes, this class reads and writes the sockets.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>

namespace ehsi::serve {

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
    // Accepted connections that wait for a worker; while that many wait, the listener accepts no
    // more and the system's backlog holds the rest.
    size_t queued;
    size_t backlog;  // connections the system holds until they are accepted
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

    // Called once a request's headers are read (its byte ranges dropped when more than the limit),
    // to drop or trim them, or its Range header: the library cuts whatever answer goes out to
    // them, refusals included, and refuses a Range it cannot read with a 416.
    void set_range_filter(std::function<void(httplib::Request&)> filter) {
        range_filter_ = std::move(filter);
    }

    // Whether the client of the connection the calling worker answers has closed its end: its
    // answer would go nowhere, and costly work for it is better dropped.
    static bool PeerGone();
    // Gives the answer the calling worker is sending the whole response time again from now: for
    // an answer sent in parts for as long as the client listens (an event stream), before each part.
    static void RenewAnswerTime();
    // Whether the calling worker answers a connection handed to Serve() rather than accepted: its
    // client is in this process and reads until the answer ends, so no answer may go on forever.
    static bool Handed();

    // Answers one connection on the calling thread, to the same limits as an accepted one, and
    // closes it: for a socket the caller connected itself, such as one end of a socket pair.
    void Serve(socket_t sock);

  private:
    bool process_and_close_socket(socket_t sock) override;
    // Answers the connection's requests until it ends or the listener, when there is one, closes.
    void Answer(socket_t sock, const std::atomic<socket_t>* listener);

    const ConnectionLimits limits_;
    std::function<void(httplib::Request&)> range_filter_;
};

}  // namespace ehsi::serve
