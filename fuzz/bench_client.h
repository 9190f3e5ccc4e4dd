// A client inside the fuzz process for the bench server: it hands the server one end of a socket
// pair, sends bytes down the other while reading back whatever comes, and splits what came into
// answers, so that requests reach the server's own stream and limits without a port.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "serve/server.h"

namespace ehsi::fuzz {

// Sends the bytes over one connection that the server answers on this thread, then closes the
// sending side; returns all the server sent until it closed the connection.
std::string Exchange(serve::BenchServer& server, std::string_view bytes);

// One answer as it crossed the connection.
struct Answer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;       // as sent: still encoded when Content-Encoding says so
    bool bodiless = false;  // it declared a length but sent no body: the answer to a HEAD

    // The value of the first header of the name (any case), or nullopt.
    std::optional<std::string> Header(std::string_view name) const;
};

// Splits a connection's bytes into answers, interim ones (1xx) left out; nullopt, with the reason,
// when they are not a series of well-formed answers.
std::optional<std::vector<Answer>> SplitAnswers(std::string_view bytes, std::string* why);

// The body with its Content-Encoding (gzip or br) undone; nullopt, with the reason, when it cannot
// be.
std::optional<std::string> DecodedBody(const Answer& answer, std::string* why);

}  // namespace ehsi::fuzz
