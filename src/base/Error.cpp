#include "base/Error.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fmt/core.h>

namespace tovrel::inline base {

namespace {

struct Errno {
    int code;
};

ErrorKind KindOfSystemCode(int code) {
    switch (code) {
        case ENOENT: return ErrorKind::NotExist;
        case EEXIST: return ErrorKind::Exist;
        default: return ErrorKind::Other;
    }
}

}  // namespace

struct Error::State {
    std::string text;
    ErrorKind kind;
    std::any detail;
    std::optional<Error> cause;
};

Error::Error(std::string text, ErrorKind kind) : Error(std::move(text), kind, {}) {}

Error::Error(std::string text, ErrorKind kind, std::any detail)
    : state_(new State{std::move(text), kind, std::move(detail), std::nullopt}) {}

Error::Error(std::string text, Error cause)
    : state_(new State{std::move(text), ErrorKind::Other, std::any(), std::move(cause)}) {}

Error Error::Canceled() {
    return Error("context canceled", ErrorKind::Canceled);
}

Error Error::DeadlineExceeded() {
    return Error("context deadline exceeded", ErrorKind::DeadlineExceeded);
}

Error Error::NotExist() {
    return Error("file does not exist", ErrorKind::NotExist);
}

Error Error::UnexpectedEnd() {
    return Error("unexpected EOF", ErrorKind::UnexpectedEnd);
}

Error Error::System(int code, std::string_view operation, std::string_view subject) {
    const std::string reason = std::generic_category().message(code);
    return Error(fmt::format("{}{}{}: {}", operation, subject.empty() ? "" : " ", subject, reason),
                 KindOfSystemCode(code), Errno{code});
}

const std::string& Error::text() const {
    return state_->text;
}

bool Error::Is(ErrorKind kind) const {
    return state_->kind == kind || (state_->cause && state_->cause->Is(kind));
}

int Error::SystemCode() const {
    const auto* found = As<Errno>();
    return found ? found->code : 0;
}

Error Error::Wrap(std::string_view prefix) const {
    return Error(std::string(prefix) + text(), *this);
}

const Error* Error::cause() const {
    return state_->cause ? &*state_->cause : nullptr;
}

const std::any& Error::detail() const {
    return state_->detail;
}

}  // namespace tovrel::inline base
