// The gzip stream: one deflate stream for the life of the answer, so that each piece draws on what
// came before it, flushed to a byte boundary after every piece.
#include "serve/gzip_stream.h"

namespace ehsi::serve {

namespace {

// A window of 4 KB holds the last several events of a stream whole; with the smaller hash table
// a stream's compressor keeps about 40 KB, however long it runs.
constexpr int WindowBits = 12;
constexpr int GzipHeader = 16;
constexpr int MemoryLevel = 5;

}  // namespace

GzipStream::GzipStream() {
    ready_ = deflateInit2(&zlib_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, WindowBits + GzipHeader,
                          MemoryLevel, Z_DEFAULT_STRATEGY) == Z_OK;
}

GzipStream::~GzipStream() {
    if (ready_) {
        deflateEnd(&zlib_);
    }
}

std::string GzipStream::Piece(std::string_view text) {
    std::string out;
    if (!ready_) {
        return out;
    }
    zlib_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    zlib_.avail_in = static_cast<uInt>(text.size());
    char buffer[4096];
    do {
        zlib_.next_out = reinterpret_cast<Bytef*>(buffer);
        zlib_.avail_out = sizeof buffer;
        if (deflate(&zlib_, Z_SYNC_FLUSH) == Z_STREAM_ERROR) {
            ready_ = false;
            deflateEnd(&zlib_);
            return {};
        }
        out.append(buffer, sizeof buffer - zlib_.avail_out);
    } while (zlib_.avail_out == 0);
    return out;
}

}  // namespace ehsi::serve
