// JSON answers and request bodies for the bench server: every answer is JSON, every refusal
// carries a message, and a body is read as a JSON object once, where it enters.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

#include "host/view.h"

namespace ehsi::serve::http {

using Json = nlohmann::ordered_json;

// Every answer is dumped so that no text in it (a path, an identifier, a readout) can fail it:
// bytes that are not UTF-8 come out as U+FFFD.
inline void Reply(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_header("Cache-Control", "no-store");
    response.set_content(host::DumpJson(body), "application/json");
}

inline void Refuse(httplib::Response& response, int status, const std::string& message) {
    Reply(response, status, Json{{"error", message}});
}

// A request's body as a JSON object (an empty body is an empty object); otherwise a 400 has been
// set and the result is empty.
inline std::optional<Json> ParseBody(const std::string& text, httplib::Response& response) {
    if (text.empty()) {
        return Json::object();
    }
    Json body = Json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        Refuse(response, 400, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

}  // namespace ehsi::serve::http
