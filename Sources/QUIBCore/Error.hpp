#pragma once

// The base of every typed error, whose description is the sentence the user reads.

#include <exception>
#include <string>

namespace quib {

// Base of every typed error: description() is the sentence the user reads,
// and what() returns the same text.
class Error : public std::exception {
public:
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& description() const noexcept { return message_; }

protected:
    explicit Error(std::string message) : message_(std::move(message)) {}

private:
    std::string message_;
};

} // namespace quib
