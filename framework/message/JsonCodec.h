// Reading and writing JSON text the way every package and parameter is read
// and written: jsoncpp's reader without comments, its writer without
// indentation. Building a reader or a writer costs more than most messages
// take to read or write, so they are built once and kept in a pool for
// reuse; each call takes one for itself, so any number of threads may call
// at once. The pool is a plain object of the library, freed when it is
// unloaded (no thread-local state that would outlive it).
#pragma once

#include <json/value.h>

#include <string>

namespace ZivovaZeruz {

class JsonCodec
{
public:
    // Reads `length` bytes of JSON text into `value` (cleared first by the
    // caller). False with the reader's messages in `errors` for bad text,
    // also when the text nests too deep; never raises for bad text.
    static bool Read(const char* text, std::size_t length, Json::Value& value, std::string& errors);

    // The compact text of `value`.
    static std::string Write(const Json::Value& value);
};

} // namespace ZivovaZeruz
