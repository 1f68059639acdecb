// A value or the error that prevented it: its text, and what kind of failure it was.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quillmoor::platform::sys {

/// What kind of failure an error is, so that a caller can tell what trying again could mend.
enum class ErrorKind {
    Other,         ///< none of the kinds below: a local failure, input refused before anything was sent
    Connection,    ///< no connection could be made, or the one in use broke
    LoginRefused,  ///< the server asked for a password and then refused the connection
    Timeout,       ///< the time allowed ran out
    Cancelled,     ///< whoever asked gave up
    Server,        ///< the server refused the statement; the SQLSTATE says why
    Decoding,      ///< what came back could not be read as expected
};

/// One error: its kind, its text (shown and recorded as it stands) and, for server errors, the
/// five-character SQLSTATE the server gave (empty when it gave none).
struct Error {
    ErrorKind kind = ErrorKind::Other;
    std::string text;
    std::string sqlstate;
};

/// Either a value or an error; errors a caller handles come back this way.
template <typename T>
class Result {
public:
    static Result success(T value) { return Result(std::move(value), {}); }
    /// An error of kind Other.
    static Result failure(std::string error) {
        return failure(Error{ErrorKind::Other, std::move(error), {}});
    }
    static Result failure(ErrorKind kind, std::string error) {
        return failure(Error{kind, std::move(error), {}});
    }
    static Result failure(Error error) { return Result(std::nullopt, std::move(error)); }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    /// The error's text; empty on success.
    const std::string& error() const { return error_.text; }
    /// The whole error, to hand on with its kind.
    const Error& fault() const { return error_; }
    ErrorKind errorKind() const { return error_.kind; }

private:
    Result(std::optional<T> value, Error error) : value_(std::move(value)), error_(std::move(error)) {}
    std::optional<T> value_;
    Error error_;
};

/// Success without a value, or an error.
template <>
class Result<void> {
public:
    static Result success() { return Result(true, {}); }
    /// An error of kind Other.
    static Result failure(std::string error) {
        return failure(Error{ErrorKind::Other, std::move(error), {}});
    }
    static Result failure(ErrorKind kind, std::string error) {
        return failure(Error{kind, std::move(error), {}});
    }
    static Result failure(Error error) { return Result(false, std::move(error)); }

    bool ok() const { return ok_; }
    explicit operator bool() const { return ok(); }
    /// The error's text; empty on success.
    const std::string& error() const { return error_.text; }
    /// The whole error, to hand on with its kind.
    const Error& fault() const { return error_; }
    ErrorKind errorKind() const { return error_.kind; }

private:
    Result(bool ok, Error error) : ok_(ok), error_(std::move(error)) {}
    bool ok_;
    Error error_;
};

}  // namespace quillmoor::platform::sys
