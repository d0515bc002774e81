#pragma once
// The one exception type that the model, the file formats and the comparison throw.
// Its message is written for the user: it names what is wrong and where.

#include <stdexcept>
#include <string>

class QuendalError : public std::runtime_error
{
public:
    explicit QuendalError(const std::string& message) : std::runtime_error(message) {}
};

// Input refused before any work was done: the message alone is the answer to the user,
// and nothing changed.
class input_refused : public QuendalError
{
public:
    using QuendalError::QuendalError;
};
