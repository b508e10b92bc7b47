#pragma once
// Thrown by the host's libraries when a value is asked for as a type it does not have.

#include <exception>

namespace GS {

class ClassCastException : public std::exception {
public:
    const char* what() const noexcept override { return "Bad cast."; }
};

} // namespace GS
