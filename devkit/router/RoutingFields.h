// The members a router routes a package by, each as FeedRecord::Text reads
// it ("" for a member that is missing or null).
#pragma once

#include <string>

namespace RurazeDevkit {

struct RoutingFields
{
    std::string sender;
    std::string receiver;
    std::string msgType;
    std::string reqType;
    std::string sequence;
};

} // namespace RurazeDevkit
