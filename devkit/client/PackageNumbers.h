// The "Sequence" and "SessionId" of the packages that the devkit's peers and
// tools make. Without a seed they keep the framework's own random numbers, as
// a real peer's; with one they are a fixed series drawn from it, so that two
// runs with the same seed number their packages alike and their traces can
// be compared line by line.
//
// Thread safe.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <random>
#include <string>

namespace RurazeDevkit {

class PackageNumbers
{
public:
    PackageNumbers() = default;
    explicit PackageNumbers(std::uint32_t seed) : m_engine(seed) {}

    bool Seeded() const { return m_engine.has_value(); }
    // Seeded: gives `package` the next "Sequence" ("SEQ" and six digits) and a
    // "SessionId" of its "Sender" and the same digits. Unseeded: nothing.
    void Number(Json::Value& package);
    // The next six digits of the series (100001 to 999999).
    std::string Next();

private:
    std::mutex m_mutex;
    // mt19937 is the same series on every standard library; a distribution
    // would not be.
    std::optional<std::mt19937> m_engine;
};

} // namespace RurazeDevkit
