// The bounded HTTP server: each connection is read through a stream that counts and times what a
// request delivers, and a connection whose request broke a limit, or left bytes unread, is closed
// after its answer.
#include "serve/bounded_server.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace ehsi::serve {

namespace {

using SteadyClock = std::chrono::steady_clock;

// How often a connection waiting for a request looks whether the server is stopping.
constexpr std::chrono::milliseconds StopCheck{50};

// Waits until the socket is ready for the events or the deadline passes; true when ready (a
// closed or failed socket counts as ready: the read or write that follows says which).
bool WaitFor(int sock, short events, SteadyClock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd watched{.fd = sock, .events = events, .revents = 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::min<int64_t>(left, 60'000)));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

// The numeric address and port of one end of a connection.
void Endpoint(int sock, bool peer, std::string& ip, int& port) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    auto* generic = reinterpret_cast<sockaddr*>(&address);
    std::array<char, NI_MAXHOST> host{};
    std::array<char, NI_MAXSERV> service{};
    const int got =
        peer ? ::getpeername(sock, generic, &length) : ::getsockname(sock, generic, &length);
    if (got != 0 || ::getnameinfo(generic, length, host.data(), host.size(), service.data(),
                                  service.size(), NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
        ip.clear();
        port = -1;
        return;
    }
    ip = host.data();
    port = std::atoi(service.data());
}

// One connection's socket, read through a buffer, with each request's allowance of bytes and time.
class RequestStream final : public httplib::Stream {
  public:
    RequestStream(int sock, const ConnectionLimits& limits) : sock_(sock), limits_(limits) {}

    // Waits for the next request; false when the client stays silent past the idle limit, leaves,
    // or the server stops (its listener closes; a connection served without one has none to watch).
    bool AwaitRequest(const std::atomic<socket_t>* listener) {
        const auto stopped = [listener] { return listener && *listener == INVALID_SOCKET; };
        const SteadyClock::time_point deadline = SteadyClock::now() + limits_.idle;
        while (begin_ == end_) {
            if (stopped() || SteadyClock::now() >= deadline) {
                return false;
            }
            if (WaitFor(sock_, POLLIN, std::min(deadline, SteadyClock::now() + StopCheck))) {
                return !stopped();
            }
        }
        return true;
    }

    // A request starts: the line and headers get their allowance and the whole request its time.
    void BeginRequest() {
        read_deadline_ = SteadyClock::now() + limits_.request_time;
        write_deadline_.reset();
        consumed_ = 0;
        limit_ = limits_.header_bytes;
        end_of_request_.reset();
        headers_read_ = false;
        line_ended_ = false;
        over_limit_ = false;
    }

    // The request's line, or its line and headers, ran past the limit before they were read: the
    // library gives up on it unanswered, so the connection answers it itself. The status, or 0.
    int HeadersTooLong() const {
        if (!over_limit_ || headers_read_) {
            return 0;
        }
        return line_ended_ ? 431 : 414;
    }

    // The line and headers are read: the body may now arrive, and where it ends is known when it
    // declares its length (a chunked body's end is not looked for: its connection closes after).
    // A Content-Length that is not one whole number (text, a sign, two different headers) leaves the
    // end unknown: the handler refuses the request and the connection closes after the answer.
    void HeadersRead(const httplib::Request& request) {
        headers_read_ = true;
        limit_ = consumed_ + limits_.body_bytes + limits_.header_bytes;  // chunk lines, trailers
        if (request.has_header("Transfer-Encoding") ||
            request.get_header_value_count("Content-Length") > 1) {
            return;
        }
        size_t length = 0;
        if (request.has_header("Content-Length")) {
            const std::string text = request.get_header_value("Content-Length");
            const auto [end, failure] =
                std::from_chars(text.data(), text.data() + text.size(), length);
            if (failure != std::errc() || end != text.data() + text.size()) {
                return;
            }
        }
        end_of_request_ = consumed_ + length;
        if (length > limits_.body_bytes) {
            limit_ = consumed_;  // refused unread: the library's 413 need not wait for it
        }
    }

    // The request was read to its end and no further, so that the next one starts there.
    bool ReadWhole() const { return !broken_ && end_of_request_ == consumed_; }
    // Not a byte of a request was read: the client left between requests.
    bool Untouched() const { return consumed_ == 0; }

    bool is_readable() const override {
        return begin_ < end_ || WaitFor(sock_, POLLIN, read_deadline_);
    }

    bool is_writable() const override {
        return WaitFor(sock_, POLLOUT,
                       write_deadline_.value_or(SteadyClock::now() + limits_.response_time));
    }

    // A request without a length or chunks has no body: a read past its end meets the end of the
    // stream (the library would otherwise wait for the client to close).
    ssize_t read(char* ptr, size_t size) override {
        if (end_of_request_ && consumed_ >= *end_of_request_) {
            return 0;
        }
        if (consumed_ >= limit_) {
            broken_ = true;
            over_limit_ = true;
            return -1;
        }
        if (begin_ == end_ && !Fill()) {
            return broken_ ? -1 : 0;
        }
        const size_t taken = std::min({size, end_ - begin_, limit_ - consumed_});
        std::memcpy(ptr, buffer_.data() + begin_, taken);
        line_ended_ = line_ended_ || std::memchr(ptr, '\n', taken) != nullptr;
        begin_ += taken;
        consumed_ += taken;
        return static_cast<ssize_t>(taken);
    }

    // An answer sent in parts over a long time (an event stream) gets the response time afresh for
    // each part, so that only a client that stops reading is cut off.
    void RenewWriteDeadline() { write_deadline_ = SteadyClock::now() + limits_.response_time; }

    ssize_t write(const char* ptr, size_t size) override {
        if (!write_deadline_) {
            write_deadline_ = SteadyClock::now() + limits_.response_time;
        }
        for (;;) {
            if (!WaitFor(sock_, POLLOUT, *write_deadline_)) {
                return -1;
            }
            const ssize_t sent = ::send(sock_, ptr, size, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0) {
                return sent;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                return -1;
            }
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        Endpoint(sock_, true, ip, port);
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        Endpoint(sock_, false, ip, port);
    }
    socket_t socket() const override { return sock_; }

  private:
    // Refills the buffer before the request's deadline; false at the client's end of sending
    // (broken_ stays false) or on a timeout or failure (broken_ set).
    bool Fill() {
        begin_ = end_ = 0;
        for (;;) {
            if (!WaitFor(sock_, POLLIN, read_deadline_)) {
                broken_ = true;
                return false;
            }
            const ssize_t got = ::recv(sock_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
            if (got > 0) {
                end_ = static_cast<size_t>(got);
                return true;
            }
            if (got == 0) {
                return false;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                broken_ = true;
                return false;
            }
        }
    }

    const int sock_;
    const ConnectionLimits& limits_;
    std::array<char, 4096> buffer_{};
    size_t begin_ = 0;  // the unread part of the buffer
    size_t end_ = 0;
    SteadyClock::time_point read_deadline_;
    std::optional<SteadyClock::time_point> write_deadline_;
    size_t consumed_ = 0;  // bytes the request has delivered
    size_t limit_ = 0;     // the most it may deliver so far
    std::optional<size_t> end_of_request_;
    bool broken_ = false;  // a read hit a limit, or failed
    bool headers_read_ = false;
    bool line_ended_ = false;  // the request line has been read to its end
    bool over_limit_ = false;
};

// The answer to a request whose line or headers ran past the limit, written by the connection.
void AnswerTooLong(RequestStream& stream, int status, size_t limit) {
    const std::string body = std::string("{\"error\":\"the request ") +
                             (status == 414 ? "line" : "line and headers") + " may be at most " +
                             std::to_string(limit) + " bytes\"}";
    const std::string answer =
        "HTTP/1.1 " + std::to_string(status) +
        (status == 414 ? " URI Too Long" : " Request Header Fields Too Large") +
        "\r\nContent-Type: application/json\r\nCache-Control: no-store\r\n"
        "Connection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t sent = 0; sent < answer.size();) {
        const ssize_t put = stream.write(answer.data() + sent, answer.size() - sent);
        if (put <= 0) {
            return;
        }
        sent += static_cast<size_t>(put);
    }
}

// Answers requests until the client leaves or is silent too long, the server stops, the keep-alive
// count is spent, or a request is not read whole; false in that last case.
template <typename Answer>
bool Converse(RequestStream& stream, const ConnectionLimits& limits,
              const std::atomic<socket_t>* listener, const Answer& answer) {
    for (size_t served = 0; served < limits.requests; ++served) {
        if (!stream.AwaitRequest(listener)) {
            return true;
        }
        stream.BeginRequest();
        bool client_closes = false;
        bool answered = false;
        try {
            answered = answer(served + 1 == limits.requests, client_closes);
        } catch (...) {
            // Whatever the library let through ends this connection, not the server.
        }
        if (const int status = stream.HeadersTooLong(); status != 0 && !answered) {
            AnswerTooLong(stream, status, limits.header_bytes);
            return false;
        }
        if (!stream.ReadWhole()) {
            return stream.Untouched();
        }
        if (!answered || client_closes) {
            return true;
        }
    }
    return true;
}

// Closes the sending side, then reads and drops what the client still sends, for a while: closing
// with unread bytes would reset the connection, and the client might lose the answer with them.
void Linger(int sock, const ConnectionLimits& limits) {
    ::shutdown(sock, SHUT_WR);
    const SteadyClock::time_point deadline = SteadyClock::now() + limits.linger_time;
    std::array<char, 4096> sink;
    size_t dropped = 0;
    while (dropped < limits.linger_bytes && WaitFor(sock, POLLIN, deadline)) {
        const ssize_t got = ::recv(sock, sink.data(), sink.size(), MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            return;
        }
        dropped += static_cast<size_t>(std::max<ssize_t>(got, 0));
    }
}

// The socket of the connection this thread answers, for PeerGone, and its stream, for
// RenewAnswerTime.
thread_local int answering = -1;
thread_local RequestStream* answering_stream = nullptr;

// The workers and their queue of accepted connections, bounded: the listener waits while it is
// full, so a flood of connections waits in the system's backlog rather than in memory.
class BoundedPool final : public httplib::TaskQueue {
  public:
    BoundedPool(size_t workers, size_t queued) : queued_(queued) {
        for (size_t i = 0; i < workers; ++i) {
            threads_.emplace_back([this] { Work(); });
        }
    }
    ~BoundedPool() override { shutdown(); }

    void enqueue(std::function<void()> job) override {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [this] { return jobs_.size() < queued_ || stopping_; });
        jobs_.push_back(std::move(job));
        work_.notify_one();
    }

    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        room_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }

  private:
    void Work() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex_);
                work_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
                if (jobs_.empty()) {
                    return;
                }
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            room_.notify_one();
            job();
        }
    }

    const size_t queued_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable room_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace

bool BoundedServer::PeerGone() {
    if (answering < 0) {
        return false;
    }
    pollfd watched{.fd = answering, .events = POLLIN | POLLRDHUP, .revents = 0};
    if (::poll(&watched, 1, 0) <= 0) {
        return false;
    }
    if ((watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        return true;
    }
    char next = 0;
    return ::recv(answering, &next, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool BoundedServer::Handed() {
    return answering_stream != nullptr && answering < 0;
}

void BoundedServer::RenewAnswerTime() {
    if (answering_stream) {
        answering_stream->RenewWriteDeadline();
    }
}

BoundedServer::BoundedServer(const ConnectionLimits& limits) : limits_(limits) {
    set_payload_max_length(limits.body_bytes);
    set_keep_alive_max_count(limits.requests);
    new_task_queue = [workers = limits.workers, queued = limits.queued] {
        return new BoundedPool(workers, queued);
    };
    // SO_REUSEADDR alone: a restart takes the port while the last run's connections wait out
    // TIME_WAIT, yet no second listener can share it, as the library's default SO_REUSEPORT lets.
    set_socket_options([](socket_t sock) {
        const int on = 1;
        ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    });
}

int BoundedServer::BindAlone(const std::string& address, int port, std::string* error) {
    errno = 0;
    const int bound =
        port == 0 ? bind_to_any_port(address) : (bind_to_port(address, port) ? port : -1);
    if (bound >= 0) {
        // The library listens with a queue of 5: connections a browser opens at once, on a busy
        // machine, would find it full and wait a second to try again.
        ::listen(svr_sock_, static_cast<int>(limits_.backlog));
        return bound;
    }
    // The library closes the failed socket, which leaves errno as bind() set it.
    const int cause = errno;
    if (cause == EADDRINUSE) {
        *error = "port " + std::to_string(port) + " is in use";
    } else {
        *error = "cannot listen on " + address + ":" + std::to_string(port) +
                 (cause != 0 ? std::string(": ") + std::strerror(cause) : "");
    }
    return -1;
}

// Every accepted connection comes here, on one of the workers.
bool BoundedServer::process_and_close_socket(socket_t sock) {
    const int on = 1;
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);  // an answer goes out at once
    Answer(sock, &svr_sock_);
    return true;
}

void BoundedServer::Serve(socket_t sock) {
    Answer(sock, nullptr);
}

void BoundedServer::Answer(socket_t sock, const std::atomic<socket_t>* listener) {
    answering = listener ? sock : -1;  // a handed connection's client is in this process, waiting
    RequestStream stream(sock, limits_);
    answering_stream = &stream;
    const auto setup = [this, &stream](httplib::Request& request) {
        stream.HeadersRead(request);
        if (request.ranges.size() > limits_.ranges) {
            request.ranges.clear();
        }
        if (range_filter_) {
            range_filter_(request);
        }
    };
    const auto answer = [this, &stream, &setup](bool last, bool& client_closes) {
        return process_request(stream, last, client_closes, setup);
    };
    if (Converse(stream, limits_, listener, answer)) {
        ::shutdown(sock, SHUT_RDWR);
    } else {
        Linger(sock, limits_);
    }
    answering = -1;
    answering_stream = nullptr;
    ::close(sock);
}

}  // namespace ehsi::serve
