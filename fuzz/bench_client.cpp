// The fuzz client's connection to the bench server and its reading of the answers: a socket pair
// carries the bytes both ways at once, and what comes back is split by the framing the server
// declares.
#include "fuzz/bench_client.h"

#include <brotli/decode.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <thread>

#include "fuzz/gauge_watch.h"

namespace ehsi::fuzz {

namespace {

// How long the client waits for the server to send or close: far past any request's limits.
constexpr int SilenceMs = 60'000;

// The client's end: sends while it reads, so that neither end waits on a full buffer, and closes
// its sending side once every byte is out (or the server will take no more).
std::string Talk(int sock, std::string_view bytes) {
    std::string received;
    bool sending = true;
    std::array<char, 16384> buffer;
    for (;;) {
        // Once every byte is out, or a failed send has emptied them, the write side is shut so the
        // server reads end of stream; clearing `sending` keeps the shutdown from happening twice.
        if (sending && bytes.empty()) {
            ::shutdown(sock, SHUT_WR);
            sending = false;
        }
        pollfd watched{.fd = sock, .events = POLLIN, .revents = 0};
        // Writability is watched only while there are bytes left to send; after that the loop
        // waits on reading alone.
        watched.events |= sending ? POLLOUT : 0;
        // A timeout (0) and a poll error (-1) both end in Broken.
        if (::poll(&watched, 1, SilenceMs) <= 0) {
            Broken("the server neither answered nor closed the connection within a minute");
        }
        // POLLERR and POLLHUP also lead to a send, so the failing send's errno decides whether the
        // server has stopped reading.
        if (sending && (watched.revents & (POLLOUT | POLLERR | POLLHUP)) != 0) {
            const ssize_t sent =
                ::send(sock, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent >= 0) {
                bytes.remove_prefix(static_cast<size_t>(sent));
            } else if (errno != EAGAIN && errno != EINTR) {
                bytes = {};  // the server has closed its reading side
            }
        }
        if ((watched.revents & (POLLIN | POLLERR | POLLHUP)) != 0) {
            const ssize_t got = ::recv(sock, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (got > 0) {
                received.append(buffer.data(), static_cast<size_t>(got));
            } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
                return received;
            }
        }
    }
}

// Equal length plus a case-insensitive compare over exactly that length, so "Chunked" matches
// "chunked" but "chunked " does not.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool IsDigits(std::string_view text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "HTTP/1.1 NNN Reason" with a status of 100 to 599 and a printable reason.
bool ReadStatusLine(std::string_view line, Answer* answer) {
    constexpr std::string_view Version = "HTTP/1.1 ";
    // At least fourteen bytes: the nine of the version, three digits, a space and one reason byte.
    // "HTTP/1.1 200 OK" has fifteen.
    if (line.size() < Version.size() + 5 || line.substr(0, Version.size()) != Version ||
        !IsDigits(line.substr(Version.size(), 3)) || line[Version.size() + 3] != ' ') {
        return false;
    }
    // Parses only the three digits checked above, e.g. 404. The 100 to 599 range is checked after
    // the reason.
    std::from_chars(line.data() + Version.size(), line.data() + Version.size() + 3, answer->status);
    for (const char c : line.substr(Version.size() + 4)) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return answer->status >= 100 && answer->status <= 599;
}

// The status line and headers, up to and with the empty line; the bytes move past them.
bool ReadHead(std::string_view& bytes, Answer* answer, std::string* why) {
    const size_t end = bytes.find("\r\n\r\n");
    if (end == std::string_view::npos) {
        *why = "an answer's head does not end";
        return false;
    }
    // The head keeps the CRLF of its last header line, so every line in it, the status line
    // included, ends in CRLF. The blank line leaves bytes together with the head.
    std::string_view head = bytes.substr(0, end + 2);
    bytes.remove_prefix(end + 4);
    const size_t line_end = head.find("\r\n");
    if (!ReadStatusLine(head.substr(0, line_end), answer)) {
        *why = "a malformed status line: " + std::string(head.substr(0, line_end));
        return false;
    }
    head.remove_prefix(line_end + 2);
    while (!head.empty()) {
        const std::string_view line = head.substr(0, head.find("\r\n"));
        head.remove_prefix(line.size() + 2);
        const size_t colon = line.find(':');
        // Rejects an empty name, a line with no colon, a space or tab before the colon, and a lone
        // CR or LF left in the line. With no whitespace, find_first_of returns npos, which never
        // compares below a colon.
        if (colon == 0 || colon == std::string_view::npos || line.find_first_of(" \t", 0) < colon ||
            line.find_first_of("\r\n") != line.npos) {
            *why = "a malformed header: " + std::string(line);
            return false;
        }
        std::string_view value = line.substr(colon + 1);
        // Only leading spaces are dropped; tabs and trailing spaces stay in the value, so
        // "Content-Length: 12 " later fails to parse.
        value.remove_prefix(std::min(value.find_first_not_of(' '), value.size()));
        answer->headers.emplace_back(line.substr(0, colon), value);
    }
    return true;
}

// A chunked body, chunk by chunk up to its last (empty) chunk and the empty line after it.
bool ReadChunks(std::string_view& bytes, Answer* answer, std::string* why) {
    for (;;) {
        const size_t line_end = bytes.find("\r\n");
        size_t size = 0;
        // The size line is read as hex up to its CRLF. A chunk extension such as "5;x" leaves end
        // short of the line end and is rejected.
        const auto [end, failure] = std::from_chars(
            bytes.data(), bytes.data() + std::min(line_end, bytes.size()), size, 16);
        if (line_end == std::string_view::npos || failure != std::errc() ||
            end != bytes.data() + line_end || bytes.size() - line_end - 2 < size + 2) {
            *why = "a malformed chunk";
            return false;
        }
        bytes.remove_prefix(line_end + 2);
        answer->body.append(bytes.substr(0, size));
        // After the zero chunk this checks the closing empty line, so a trailer header placed
        // there fails.
        if (bytes.substr(size, 2) != "\r\n") {
            *why = "a chunk without its line end";
            return false;
        }
        bytes.remove_prefix(size + 2);
        if (size == 0) {
            return true;
        }
    }
}

// The body the head declares. A declared length or chunked coding with no body after it (the
// next answer, or the end of the connection, comes straight on) is the answer to a HEAD request.
bool ReadBody(std::string_view& bytes, Answer* answer, std::string* why) {
    // Interim 1xx answers, 204 and 304 never carry a body, whatever their headers say.
    if (answer->status < 200 || answer->status == 204 || answer->status == 304) {
        return true;
    }
    // Transfer-Encoding takes precedence over Content-Length. Only a bare "chunked", in any case,
    // is accepted, so a list of codings fails.
    if (const std::optional<std::string> coding = answer->Header("Transfer-Encoding")) {
        if (!SameName(*coding, "chunked")) {
            *why = "an unknown transfer encoding: " + *coding;
            return false;
        }
        if (bytes.empty() || bytes.starts_with("HTTP/1.1 ")) {
            answer->bodiless = true;
            return true;
        }
        return ReadChunks(bytes, answer, why);
    }
    const std::optional<std::string> length = answer->Header("Content-Length");
    // With neither header the body is empty, and the bytes after the head are left for the next
    // answer.
    if (!length) {
        return true;
    }
    size_t size = 0;
    const auto [end, failure] =
        std::from_chars(length->data(), length->data() + length->size(), size);
    if (failure != std::errc() || end != length->data() + length->size()) {
        *why = "a malformed Content-Length: " + *length;
        return false;
    }
    // A zero length is never marked bodiless; its empty body is simply read.
    if (size > 0 && (bytes.empty() || bytes.starts_with("HTTP/1.1 "))) {
        answer->bodiless = true;
        return true;
    }
    if (bytes.size() < size) {
        *why = "a body shorter than its Content-Length";
        return false;
    }
    answer->body = bytes.substr(0, size);
    bytes.remove_prefix(size);
    return true;
}

std::optional<std::string> Gunzip(const std::string& body) {
    z_stream stream{};
    // 16 + MAX_WBITS makes zlib expect a gzip header and trailer rather than a bare zlib stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
        return std::nullopt;
    }
    std::string out;
    std::array<char, 16384> buffer;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    int result = Z_OK;
    // Each pass offers the whole buffer and appends what inflate produced. The loop ends at stream
    // end or on any error, including a buffer error when the input runs out early.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer.data(), buffer.size() - stream.avail_out);
    }
    inflateEnd(&stream);
    // Success needs the stream's end with no input left over, so bytes after the gzip member make
    // the body fail.
    return result == Z_STREAM_END && stream.avail_in == 0 ? std::optional(out) : std::nullopt;
}

std::optional<std::string> Unbrotli(const std::string& body) {
    BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    std::string out;
    std::array<uint8_t, 16384> buffer;
    const uint8_t* in = reinterpret_cast<const uint8_t*>(body.data());
    size_t in_left = body.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The decoder is called again only while it asks for more output room. A truncated input stops
    // with NEEDS_MORE_INPUT and fails below.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        uint8_t* next = buffer.data();
        size_t out_left = buffer.size();
        result = BrotliDecoderDecompressStream(state, &in_left, &in, &out_left, &next, nullptr);
        out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - out_left);
    }
    BrotliDecoderDestroyInstance(state);
    return result == BROTLI_DECODER_RESULT_SUCCESS && in_left == 0 ? std::optional(out)
                                                                   : std::nullopt;
}

}  // namespace

std::string Exchange(serve::BenchServer& server, std::string_view bytes) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        Broken("no socket pair for the server");
    }
    std::string received;
    // The client runs on its own thread because Serve works the other end on this one. received is
    // written there and read only after join.
    std::thread client([&] {
        received = Talk(ends[1], bytes);
        ::close(ends[1]);
    });
    server.Serve(ends[0]);  // closes its end when the conversation is over
    client.join();
    return received;
}

std::optional<std::string> Answer::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        // The first header of that name wins, compared without case, so the later values of a
        // repeated header are never returned.
        if (SameName(key, name)) {
            return value;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<Answer>> SplitAnswers(std::string_view bytes, std::string* why) {
    std::vector<Answer> answers;
    while (!bytes.empty()) {
        Answer answer;
        if (!ReadHead(bytes, &answer, why) || !ReadBody(bytes, &answer, why)) {
            return std::nullopt;
        }
        // Interim 1xx answers are parsed only to move past them and are not kept. Any malformed
        // answer discards the whole list.
        if (answer.status >= 200) {
            answers.push_back(std::move(answer));
        }
    }
    return answers;
}

std::optional<std::string> DecodedBody(const Answer& answer, std::string* why) {
    const std::optional<std::string> coding = answer.Header("Content-Encoding");
    std::optional<std::string> body;
    // Without Content-Encoding the body passes through unchanged. Only gzip and br are decoded,
    // matched without case.
    if (!coding) {
        body = answer.body;
    } else if (SameName(*coding, "gzip")) {
        body = Gunzip(answer.body);
    } else if (SameName(*coding, "br")) {
        body = Unbrotli(answer.body);
    } else {
        *why = "an unknown content encoding: " + *coding;
        return std::nullopt;
    }
    if (!body) {
        *why = "a body that does not decode as " + *coding;
    }
    return body;
}

}  // namespace ehsi::fuzz
