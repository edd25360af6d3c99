// The framework's exception type: a logic error with a text. A handler may
// raise it to fail a request; the framework catches it around sends, receives
// and handler calls and logs what().
#pragma once

#include <stdexcept>
#include <string>

namespace ZivovaZeruz {

class OrvaneException : public std::logic_error
{
public:
    explicit OrvaneException(const std::string& message) : std::logic_error(message) {}

    // Carried for whoever raises the exception; nothing in the system reads them.
    std::string m_sstrFile;
    std::string m_sstrFunction;
    std::string m_sstrDetail;
    std::string m_sstrExtra;
    int m_iCode = -1;
};

} // namespace ZivovaZeruz
