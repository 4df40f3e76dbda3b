#pragma once

#include <any>
#include <memory>
#include <string>
#include <string_view>

// `base` is an inline namespace: its vocabulary needs no prefix anywhere in `tovrel`.
namespace tovrel::inline base {

/// The failures that callers tell apart. Code tests kinds, never texts.
enum class ErrorKind {
    Other,
    Canceled,
    DeadlineExceeded,
    NotExist,
    Exist,
    UnexpectedEnd,
    /// A service of the system that does not run here.
    Unavailable,
};

/// A failure: a text fit to show to the user, a kind, and perhaps a cause. Immutable and cheap to copy.
class Error {
public:
    explicit Error(std::string text, ErrorKind kind = ErrorKind::Other);
    Error(std::string text, Error cause);

    /// "context canceled"
    static Error Canceled();
    /// "context deadline exceeded"
    static Error DeadlineExceeded();
    /// "file does not exist"
    static Error NotExist();
    /// "unexpected EOF"
    static Error UnexpectedEnd();
    /// A failed system call, such as "open /tmp/x: No such file or directory". `subject` may be empty.
    static Error System(int code, std::string_view operation, std::string_view subject = {});

    /// An error that carries a record for the caller to find with `As`.
    template <typename Detail>
    static Error WithDetail(std::string text, Detail detail) {
        return Error(std::move(text), ErrorKind::Other, std::any(std::move(detail)));
    }

    const std::string& text() const;

    /// Whether this error or one of its causes is of that kind.
    bool Is(ErrorKind kind) const;
    /// The `errno` value behind this error or one of its causes, else 0.
    int SystemCode() const;

    /// The record of that type in this error or one of its causes, else null.
    template <typename Detail>
    const Detail* As() const {
        for (const Error* error = this; error; error = error->cause()) {
            if (const auto* found = std::any_cast<Detail>(&error->detail())) {
                return found;
            }
        }
        return nullptr;
    }

    /// An error with the text `prefix` + this text, and this error as its cause.
    Error Wrap(std::string_view prefix) const;

private:
    struct State;

    Error(std::string text, ErrorKind kind, std::any detail);
    const Error* cause() const;
    const std::any& detail() const;

    std::shared_ptr<const State> state_;
};

}  // namespace tovrel::inline base
