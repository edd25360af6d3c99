/*
 * Wraps a shared JSON value with setters and getters that catch the library's logic errors, so a
 * wrong kind leads to no change or a default result. IsMember and Clear let those errors through.
 * Changes go to the shared value, so other handles on it see them.
 */
#include "framework/message/Parameter.h"

#include "framework/message/JsonCodec.h"

namespace ZivovaZeruz {

Parameter::Parameter() : m_value(std::make_shared<Json::Value>()) {}

Parameter::Parameter(const Json::Value& value) : m_value(std::make_shared<Json::Value>(value)) {}

void Parameter::SetValue(const std::string& key, const std::string& text)
{
    try {
        (*m_value)[key] = text;
    } catch (const Json::LogicError&) {
    }
}

void Parameter::SetValue(const std::string& key, const char* text)
{
    // A null pointer is stored as empty text, not as a JSON null.
    SetValue(key, std::string(text ? text : ""));
}

void Parameter::SetValue(const std::string& key, int number)
{
    try {
        (*m_value)[key] = number;
    } catch (const Json::LogicError&) {
    }
}

void Parameter::SetValue(const std::string& key, const Parameter& other)
{
    try {
        // Copied before the member is looked up, so storing a parameter inside itself takes the
        // tree as it was before the key was added.
        Json::Value copy = *other.m_value;
        (*m_value)[key] = std::move(copy);
    } catch (const Json::LogicError&) {
    }
}

std::string Parameter::GetValueStr(const std::string& key) const
{
    try {
        const Json::Value& member = (*m_value)[key];
        if (member.isNull())
            return {};
        // Numbers and booleans convert, so 5 reads as "5"; an array or object raises and ends as
        // empty text.
        return member.asString();
    } catch (const Json::LogicError&) {
        return {};
    }
}

int Parameter::GetValueInt(const std::string& key) const
{
    try {
        const Json::Value& member = (*m_value)[key];
        if (member.isNull())
            return 0;
        // Text does not convert, so a member holding "5" gives 0, as does a number outside the int
        // range.
        return member.asInt();
    } catch (const Json::LogicError&) {
        return 0;
    }
}

Parameter Parameter::GetValueParam(const std::string& key) const
{
    try {
        // An absent key is no failure here: it yields a parameter holding null.
        return Parameter((*m_value)[key]);
    } catch (const Json::LogicError&) {
        return Parameter();
    }
}

Json::Value Parameter::GetJson() const
{
    return *m_value;
}

std::string Parameter::ToString() const
{
    return JsonCodec::Write(*m_value);
}

bool Parameter::IsEmpty() const
{
    // Only null and an object or array without members count as empty; a scalar, even empty text,
    // does not.
    return m_value->empty();
}

bool Parameter::IsMember(const std::string& key) const
{
    if (m_value->isNull())
        return false;
    return m_value->isMember(key);
}

unsigned Parameter::Size() const
{
    if (m_value->isObject() || m_value->isArray())
        return m_value->size();
    return 0;
}

void Parameter::Clear()
{
    m_value->clear();
}

} // namespace ZivovaZeruz
