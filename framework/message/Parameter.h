// The system's JSON object: a handle to a shared jsoncpp value. Copies share
// the value; only the operations that say so make deep copies.
//
// Reading an absent key with GetValueStr, GetValueInt or GetValueParam adds it
// with a null value (the library's inserting access), also through a constant
// Parameter: every copy sharing the value sees the new member.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

namespace ZivovaZeruz {

class Parameter
{
public:
    Parameter();
    explicit Parameter(const Json::Value& value); // deep copy
    Parameter(const Parameter&) = default;
    Parameter& operator=(const Parameter&) = default;
    virtual ~Parameter() = default;

    // Each replaces the member; on a value that is neither object nor null
    // they change nothing.
    void SetValue(const std::string& key, const std::string& text);
    void SetValue(const std::string& key, const char* text);
    void SetValue(const std::string& key, int number);
    void SetValue(const std::string& key, const Parameter& other); // deep copy of other

    // "" / 0 / null for an absent or null member, and when the conversion fails.
    std::string GetValueStr(const std::string& key) const;
    int GetValueInt(const std::string& key) const;
    Parameter GetValueParam(const std::string& key) const; // deep copy

    Json::Value GetJson() const;  // deep copy
    std::string ToString() const; // compact JSON text
    bool IsEmpty() const;
    bool IsMember(const std::string& key) const; // raises Json::LogicError on a non-object, non-null value
    unsigned Size() const;
    void Clear(); // raises Json::LogicError on a value that is neither object, array nor null

    // The shared value itself, for the framework's direct member access.
    Json::Value& Value() const { return *m_value; }

protected:
    // Moves the value into a new shared value freed by `deleter` (which
    // deletes it, and may do more after); copies made before keep the old
    // one. Should an allocation fail, the deleter has run (on the new value,
    // when that was made) and the exception leaves with what is left of the
    // value: the caller drops the package.
    template <typename Deleter> void AdoptValue(Deleter deleter)
    {
        auto* fresh = new Json::Value(std::move(*m_value));
        m_value = std::shared_ptr<Json::Value>(fresh, std::move(deleter));
    }

private:
    std::shared_ptr<Json::Value> m_value;
};

} // namespace ZivovaZeruz
