// Requests framed from the fuzz input: the target's bytes percent-encoded where they would end the
// request line, the headers a client sends, and the body's length, chunks or compression.
#include "fuzz/request_framing.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

#include "fuzz/gauge_watch.h"

namespace ehsi::fuzz {

namespace {

// The most chunks a body is sent in: their lines still overrun what the limits allow a body.
constexpr size_t MaxChunks = 4096;
// The longest header line a padded head is given.
constexpr size_t PaddingLine = 1000;

// One request's text: what follows the path, the header lines (each ended "\r\n"), the body.
struct RequestText {
    std::string target;
    std::string headers;
    std::string body;
};

// A request as the input describes it, before it is framed.
struct Described {
    const serve::BenchRoute* route = nullptr;
    uint8_t flags = 0;
    uint8_t extras = 0;
    uint8_t chunk = 0;         // with Chunked
    int pad = 0;               // with Padded
    int length_error = 0;      // with WrongLength
    uint16_t range_value = 0;  // with a Range
    RequestText text;
};

// Bytes that would end the request line, and those that are not ASCII, go percent-encoded; the rest
// (a '%', a '?', a '#') as they are.
std::string Escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            char code[4];
            std::snprintf(code, sizeof code, "%%%02X", byte);
            out += code;
        } else {
            out += c;
        }
    }
    return out;
}

RequestText SplitText(const std::string& text) {
    RequestText out;
    const size_t line_end = std::min(text.find('\n'), text.size());
    out.target = Escaped(std::string_view(text).substr(0, line_end));
    size_t at = line_end + 1;
    while (at < text.size() && text[at] != '\n') {
        const size_t end = std::min(text.find('\n', at), text.size());
        out.headers += text.substr(at, end - at) + "\r\n";
        at = end + 1;
    }
    out.body = at < text.size() ? text.substr(at + 1) : "";
    return out;
}

std::string Gzipped(const std::string& body) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) !=
        Z_OK) {
        Broken("zlib does not start");
    }
    std::string out(deflateBound(&stream, body.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.data()));
    stream.avail_in = static_cast<uInt>(body.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) {
        Broken("zlib does not compress a body");
    }
    return out;
}

// The body in chunks of the size the byte gives, but never more than MaxChunks of them.
std::string InChunks(std::string_view body, uint8_t size_byte) {
    const size_t size =
        std::max<size_t>(size_byte < 0x80 ? size_byte + 1u : (size_byte - 0x7Fu) * 512u,
                         body.size() / MaxChunks + 1);
    std::string out;
    out.reserve(body.size() + body.size() / size * 8 + 16);
    for (size_t at = 0; at < body.size(); at += size) {
        const std::string_view chunk = body.substr(at, size);
        char line[24];
        std::snprintf(line, sizeof line, "%zx\r\n", chunk.size());
        out.append(line).append(chunk).append("\r\n");
    }
    return out.append("0\r\n\r\n");
}

std::string Method(const serve::BenchRoute& route, uint8_t flags) {
    switch (flags & MethodBits) {
        case 2:
            return std::string_view(route.method) == "GET" ? "POST" : "GET";
        case 3:
            return "HEAD";
        default:
            return route.method;
    }
}

bool Bodiless(const std::string& method) {
    return method == "GET" || method == "HEAD";
}

Described Describe(ByteReader& in, const std::vector<serve::BenchRoute>& routes) {
    Described d;
    d.route = &routes[in.Byte() % routes.size()];
    d.flags = in.Byte();
    d.extras = in.Byte();
    d.chunk = d.flags & Chunked ? in.Byte() : 0;
    d.pad = d.flags & Padded ? static_cast<int8_t>(in.Byte()) : 0;
    d.length_error = d.flags & WrongLength ? static_cast<int8_t>(in.Byte()) : 0;
    d.range_value = d.extras & RangeBits ? in.U16() : 0;
    d.text = SplitText(in.UpTo(0));
    if ((d.flags & Padded) && !Bodiless(Method(*d.route, d.flags))) {
        const size_t padded =
            static_cast<size_t>(static_cast<int64_t>(serve::BenchLimits.body_bytes) + d.pad);
        d.text.body.resize(std::max(d.text.body.size(), padded), ' ');
    }
    if (d.extras & GzipBody) {
        d.text.body = Gzipped(d.text.body);
    }
    return d;
}

std::string RangeLine(const Described& d) {
    const std::string value = std::to_string(d.range_value);
    switch (d.extras & RangeBits) {
        case 1:
            return "Range: bytes=0-" + value + "\r\n";
        case 2:
            return "Range: bytes=" + value + "-\r\n";
        case 3:
            return "Range: bytes=-" + value + "\r\n";
        default:
            return "";
    }
}

std::string HeaderLines(const Described& d, const std::string& method) {
    static constexpr const char* Encodings[] = {"", "gzip", "br", "gzip, deflate, br"};
    const uint8_t flags = d.flags;
    const uint8_t extras = d.extras;
    std::string lines = flags & NoHost ? "" : "Host: 127.0.0.1:8207\r\n";
    lines += method == "POST" && !(flags & NoType) ? "Content-Type: application/json\r\n" : "";
    lines += flags & Close               ? "Connection: close\r\n"
             : (extras & KeepAlive) != 0 ? "Connection: Keep-Alive\r\n"
                                         : "";
    lines += RangeLine(d);
    if (const uint8_t encoding = (extras & EncodingBits) >> 2) {
        lines += std::string("Accept-Encoding: ") + Encodings[encoding] + "\r\n";
    }
    lines += extras & Expect ? "Expect: 100-continue\r\n" : "";
    lines += extras & GzipBody ? "Content-Encoding: gzip\r\n" : "";
    lines += d.text.headers;
    lines += flags & Chunked ? "Transfer-Encoding: chunked\r\n" : "";
    const bool lengthy = !d.text.body.empty() || method == "POST" || (flags & WrongLength);
    if ((!(flags & Chunked) || (flags & WrongLength)) && lengthy) {
        const int64_t length = static_cast<int64_t>(d.text.body.size()) + d.length_error;
        lines += "Content-Length: " + std::to_string(std::max<int64_t>(length, 0)) + "\r\n";
    }
    return lines;
}

// Header lines that bring the head (its lines and the empty line after them) to the header limit
// plus the signed byte; lines of at most PaddingLine bytes, as the library takes no longer ones.
void PadHead(std::string& head, int pad) {
    constexpr std::string_view Name = "X-Padding: ";
    const int64_t goal = static_cast<int64_t>(serve::BenchLimits.header_bytes) + pad - 2;
    while (static_cast<int64_t>(head.size() + Name.size()) + 3 <= goal) {
        const size_t room = static_cast<size_t>(goal) - head.size() - Name.size() - 2;
        head.append(Name).append(std::min(room, PaddingLine), 'a').append("\r\n");
    }
}

}  // namespace

std::string FrameRequest(ByteReader& in, const std::vector<serve::BenchRoute>& routes) {
    const Described d = Describe(in, routes);
    const std::string method = Method(*d.route, d.flags);
    std::string head = method + " " + d.route->path + d.text.target +
                       (d.extras & Http10 ? " HTTP/1.0\r\n" : " HTTP/1.1\r\n") +
                       HeaderLines(d, method);
    if ((d.flags & Padded) && Bodiless(method)) {
        PadHead(head, d.pad);
    }
    return head + "\r\n" + (d.flags & Chunked ? InChunks(d.text.body, d.chunk) : d.text.body);
}

}  // namespace ehsi::fuzz
