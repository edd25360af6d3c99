/*
 * Numbers packages from a seeded random engine, one locked draw per package.
 */
#include "devkit/client/PackageNumbers.h"

namespace RurazeDevkit {

std::string PackageNumbers::Next()
{
    std::lock_guard lock(m_mutex);
    if (!m_engine)
        return {};
    // Remainders 0 to 899998 give 100001 to 999999, always six digits.
    return std::to_string((*m_engine)() % 899999u + 100001u);
}

void PackageNumbers::Number(Json::Value& package)
{
    if (!Seeded() || !package.isObject())
        return;
    const std::string digits = Next();
    package["Sequence"] = "SEQ" + digits;
    package["SessionId"] = package.get("Sender", "").asString() + digits;
}

} // namespace RurazeDevkit
