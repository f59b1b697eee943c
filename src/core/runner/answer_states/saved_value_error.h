#pragma once

#include <stdexcept>

// A pause record's value that does not fit the answer state it is meant for.
class SavedValueError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
