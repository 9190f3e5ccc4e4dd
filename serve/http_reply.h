// JSON answers and request bodies for the bench server: every answer is JSON, every refusal
// carries a message, and a body is read as a JSON object once, where it enters.
#pragma once

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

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

// How deep a request's body may nest arrays and objects. The page's bodies go two deep; the
// depth is counted on the text, before the parser or anything that copies a value (recursively)
// sees it, so no body can run the stack out.
inline constexpr size_t MaxBodyDepth = 16;

// The deepest nesting of arrays and objects in a JSON text, counting brackets outside strings.
inline size_t JsonDepth(std::string_view text) {
    size_t depth = 0;
    size_t deepest = 0;
    bool in_string = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return deepest;
}

// A request's body as a JSON object (an empty body is an empty object); otherwise a 400 has been
// set and the result is empty.
inline std::optional<Json> ParseBody(const std::string& text, httplib::Response& response) {
    if (text.empty()) {
        return Json::object();
    }
    if (JsonDepth(text) > MaxBodyDepth) {
        Refuse(response, 400,
               "the body may nest arrays and objects at most " + std::to_string(MaxBodyDepth) +
                   " deep");
        return std::nullopt;
    }
    Json body = Json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
        Refuse(response, 400, "the body must be a JSON object");
        return std::nullopt;
    }
    return body;
}

}  // namespace ehsi::serve::http
