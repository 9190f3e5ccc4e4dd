// A gzip stream written piece by piece, each piece flushed whole: an event stream stays readable
// event by event while the names and numbers that recur from event to event cost a few bytes each.
#pragma once

#include <zlib.h>

#include <string>
#include <string_view>

namespace ehsi::serve {

class GzipStream {
  public:
    GzipStream();
    ~GzipStream();
    GzipStream(const GzipStream&) = delete;
    GzipStream& operator=(const GzipStream&) = delete;

    // The compressed bytes of the piece, which the reader decodes in full on their arrival; empty
    // when the stream could not be set up or has failed (the caller then ends the answer).
    std::string Piece(std::string_view text);

  private:
    z_stream zlib_{};
    bool ready_ = false;
};

}  // namespace ehsi::serve
