// The request target's input read as requests to the bench and framed as a client frames them, so
// that most of what the fuzzer makes passes the parser and reaches a handler: the input picks the
// address from the server's own list and varies the framing, and the target works out the lengths.
//
// A request is:
//   route   a byte that picks one of the server's addresses
//   flags   a byte, below; Chunked, Padded and WrongLength are each followed by a byte of their own
//   extras  a byte, below; a Range is followed by a u16
//   text    up to a 0 byte: the first line follows the path (a query, or more of the path), then
//           header lines up to an empty line, then the body
// in that order: route, flags, extras, the chunk size, the padding, the length error, the range
// number, the text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/byte_reader.h"
#include "serve/server.h"

namespace ehsi::fuzz {

// The flags:
//   MethodBits   0, 1: the route's own method; 2: GET for POST and back; 3: HEAD
//   Chunked      the body in chunks: a byte below 0x80 gives 1 to 128 bytes each, from 0x80
//                multiples of 512
//   Close        Connection: close
//   NoType       no Content-Type but what the text gives
//   NoHost       no Host but what the text gives
//   Padded       spaces after the body up to the body limit plus a signed byte; without a body
//                (GET, HEAD) header lines up to the header limit instead
//   WrongLength  a Content-Length off by a signed byte; with Chunked, beside the chunks
inline constexpr uint8_t MethodBits = 0x03;
inline constexpr uint8_t Chunked = 0x04;
inline constexpr uint8_t Close = 0x08;
inline constexpr uint8_t NoType = 0x10;
inline constexpr uint8_t NoHost = 0x20;
inline constexpr uint8_t Padded = 0x40;
inline constexpr uint8_t WrongLength = 0x80;

// The extras:
//   RangeBits     Range: 1 bytes=0-N, 2 bytes=N-, 3 bytes=-N
//   EncodingBits  Accept-Encoding: 1 gzip, 2 br, 3 all the server may answer with
//   Expect        Expect: 100-continue
//   Http10        HTTP/1.0
//   GzipBody      the body gzip-compressed, and so declared
//   KeepAlive     Connection: Keep-Alive, unless Close
inline constexpr uint8_t RangeBits = 0x03;
inline constexpr uint8_t EncodingBits = 0x0C;
inline constexpr uint8_t Expect = 0x10;
inline constexpr uint8_t Http10 = 0x20;
inline constexpr uint8_t GzipBody = 0x40;
inline constexpr uint8_t KeepAlive = 0x80;

// The next request of the input, framed.
std::string FrameRequest(ByteReader& in, const std::vector<serve::BenchRoute>& routes);

}  // namespace ehsi::fuzz
