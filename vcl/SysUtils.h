// The class library's exception class.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : Message(std::move(message)) {}
    const char* what() const noexcept override { return Message.c_str(); }

    std::string Message;
};

// A stored layout that cannot be loaded: a syntax error, an unknown class, property or handler.
class EResNotFound : public Exception {
  public:
    using Exception::Exception;
};
