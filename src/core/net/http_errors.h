#pragma once

#include <QString>

#include <exception>
#include <stdexcept>

// A connection failure at socket level: no network, connection refused,
// host not found or unreachable.
class SocketException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An HTTP protocol error of the client: a dropped connection, a broken or
// truncated reply, a TLS failure, an undecodable body.
class HttpException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A reply that is not the JSON it should be.
class FormatException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text shown to the user for a failed request.
QString getErrorMessage(const std::exception &error);
QString getErrorMessage(std::exception_ptr error);
