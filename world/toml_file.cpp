// Reading a TOML file under limits: what the path is, how large it is and how deep its text nests
// are all checked before the TOML library sees a byte.
#include "world/toml_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

namespace ehsi::world {

namespace {

// What a path that is not a regular file is, for the message.
const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "a folder";
    }
    if (S_ISFIFO(mode)) {
        return "a FIFO";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "a device";
    }
    if (S_ISSOCK(mode)) {
        return "a socket";
    }
    return "not a regular file";
}

std::string TooLarge(const FileLimits& limits) {
    return "is larger than " + SizeText(limits.largest_bytes) + ", the most " + limits.what +
           " may hold";
}

// Closes the descriptor on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

struct Place {
    int line;
    int column;
};

// Where the text first goes past a limit of its shape, and which; none when it keeps them.
struct ShapeFault {
    Place place;
    bool too_many;  // too many values; otherwise nested too deep
};

// Walks the text outside strings and comments, counting the dots of each key and the brackets
// and braces open (the nesting), and every key, table and array element (the values, each of
// which the library keeps as a node).
std::optional<ShapeFault> CheckShape(std::string_view text, const FileLimits& limits) {
    Place place{.line = 1, .column = 0};
    int open = 0;
    int dots = 0;
    size_t values = 0;
    char quote = 0;
    bool comment = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        ++place.column;
        if (c == '\n') {
            place = {.line = place.line + 1, .column = 0};
            comment = false;
            dots = 0;
            continue;
        }
        if (comment) {
            continue;
        }
        if (quote) {
            if (c == '\\' && quote == '"') {
                ++i;
                ++place.column;
            } else if (c == quote) {
                quote = 0;
            }
            continue;
        }
        switch (c) {
            case '#':
                comment = true;
                break;
            case '"':
            case '\'':
                quote = c;
                break;
            case '[':
            case '{':
                ++open;
                ++values;
                break;
            case ']':
            case '}':
                open = open > 0 ? open - 1 : 0;
                dots = 0;
                break;
            case '.':
                ++dots;
                break;
            case '=':
            case ',':
                dots = 0;
                ++values;
                break;
            default:
                break;
        }
        if (open + dots > limits.deepest_nesting) {
            return ShapeFault{.place = place, .too_many = false};
        }
        if (values > limits.most_values) {
            return ShapeFault{.place = place, .too_many = true};
        }
    }
    return std::nullopt;
}

}  // namespace

std::string SizeText(size_t bytes) {
    if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) {
        return std::to_string(bytes >> 20) + " MB";
    }
    if (bytes >= (size_t{1} << 10) && bytes % (size_t{1} << 10) == 0) {
        return std::to_string(bytes >> 10) + " KB";
    }
    return std::to_string(bytes) + " bytes";
}

bool ReadTomlFile(const std::string& path, const FileLimits& limits, std::string* text,
                  TomlFailure* failure) {
    // What the path is, asked before opening it: a socket cannot be opened, and a FIFO opened
    // without O_NONBLOCK would wait for a writer for ever.
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0 && !S_ISREG(named.st_mode)) {
        *failure = {.message = std::string("is ") + KindOf(named.st_mode) + ", not a file"};
        return false;
    }
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        *failure = {.message = std::string("cannot open the file (") + std::strerror(errno) + ")"};
        return false;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        *failure = {.message = std::string("cannot read the file (") + std::strerror(errno) + ")"};
        return false;
    }
    if (!S_ISREG(status.st_mode)) {  // replaced since it was named
        *failure = {.message = std::string("is ") + KindOf(status.st_mode) + ", not a file"};
        return false;
    }
    if (static_cast<uint64_t>(status.st_size) > limits.largest_bytes) {
        *failure = {.message = TooLarge(limits)};
        return false;
    }
    // The file may grow while it is read: one byte more than the limit is enough to refuse it.
    std::string read(static_cast<size_t>(status.st_size), '\0');
    size_t filled = 0;
    for (;;) {
        if (filled == read.size()) {
            read.resize(std::min(limits.largest_bytes + 1, read.size() + 65536));
            if (filled == read.size()) {
                break;
            }
        }
        const ssize_t got = ::read(file.get(), read.data() + filled, read.size() - filled);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            *failure = {.message =
                            std::string("cannot read the file (") + std::strerror(errno) + ")"};
            return false;
        }
        if (got == 0) {
            break;
        }
        filled += static_cast<size_t>(got);
    }
    if (filled > limits.largest_bytes) {
        *failure = {.message = TooLarge(limits)};
        return false;
    }
    read.resize(filled);
    *text = std::move(read);
    return true;
}

bool ParseTomlText(std::string_view text, const std::string& source, const FileLimits& limits,
                   toml::table* root, TomlFailure* failure) {
    if (text.size() > limits.largest_bytes) {
        *failure = {.message = TooLarge(limits)};
        return false;
    }
    if (const std::optional<ShapeFault> fault = CheckShape(text, limits)) {
        *failure = {.line = fault->place.line,
                    .column = fault->place.column,
                    .message = fault->too_many
                                   ? "more than " + std::to_string(limits.most_values) +
                                         " keys, tables and array elements by here"
                                   : "keys, tables and arrays nest deeper than " +
                                         std::to_string(limits.deepest_nesting) + " levels here"};
        return false;
    }
    try {
        *root = toml::parse(text, source);
    } catch (const toml::parse_error& error) {
        *failure = {.line = static_cast<int>(error.source().begin.line),
                    .column = static_cast<int>(error.source().begin.column),
                    .message = std::string(error.description())};
        return false;
    }
    return true;
}

}  // namespace ehsi::world
