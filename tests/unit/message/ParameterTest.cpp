/*
 * Fixes the contract of Parameter, a handle on a JSON value that its copies share: how members
 * convert, the exact text it writes, what is shared and what is copied, and how values that are
 * not objects behave. Small helpers build the input, and ToString shows the outcome, including
 * members added by a read. One conversion table feeds both Parameter and Package, since the first
 * answers a failed conversion with empty text or 0 while the second raises Json::LogicError.
 */
#include "framework/message/Package.h"
#include "framework/message/Parameter.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;

namespace {

// Uses jsoncpp directly, so the expected values do not depend on Package::Parse. A failed parse is
// recorded, but the value is still returned.
Json::Value ParseJson(const std::string& text)
{
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text << errors;
    return value;
}

// One member kind of the conversion table. An empty optional means the
// conversion fails: the Parameter getters then answer like an absent member,
// the Package getters let Json::LogicError through.
struct ConversionRow
{
    const char* member; // JSON text of the member under "K"; nullptr: absent
    // The text is checked through both classes, the number only through Parameter and the flag
    // only through Package.
    std::optional<std::string> text;
    std::optional<int> number;
    std::optional<bool> flag;
};

// Numbers convert to int by cutting off the fraction, 3.9 to 3 and -3.9 to -3, and fail outside
// the int range, as 2147483648 does. A number is true unless it is zero, so 0.5 gives int 0 but
// true. Text converts to neither number nor bool. Reals are written with up to 17 significant
// digits, hence 3.8999999999999999. The least int is spelled -2147483647 - 1 because 2147483648
// alone does not fit an int.
const std::vector<ConversionRow> kConversions = {
    {nullptr, "", 0, false},
    {"null", "", 0, false},
    {"\"abc\"", "abc", std::nullopt, std::nullopt},
    {"\"5\"", "5", std::nullopt, std::nullopt}, // no parsing of digits
    {"\"true\"", "true", std::nullopt, std::nullopt},
    {"\"\"", "", std::nullopt, std::nullopt},
    {"true", "true", 1, true},
    {"false", "false", 0, false},
    {"5", "5", 5, true},
    {"0", "0", 0, false},
    {"-7", "-7", -7, true},
    {"2147483647", "2147483647", 2147483647, true},
    {"-2147483648", "-2147483648", -2147483647 - 1, true},
    {"-2147483649", "-2147483649", std::nullopt, true},
    {"2147483648", "2147483648", std::nullopt, true}, // read as unsigned
    {"4294967295", "4294967295", std::nullopt, true},
    {"18446744073709551615", "18446744073709551615", std::nullopt, true},
    {"3.9", "3.8999999999999999", 3, true},
    {"-3.9", "-3.8999999999999999", -3, true},
    {"0.0", "0.0", 0, false},
    {"0.5", "0.5", 0, true},
    {"2147483647.0", "2147483647.0", 2147483647, true},
    {"3e9", "3000000000.0", std::nullopt, true},
    {"[]", std::nullopt, std::nullopt, std::nullopt},
    {"[1]", std::nullopt, std::nullopt, std::nullopt},
    {"{}", std::nullopt, std::nullopt, std::nullopt},
    {"{\"a\":1}", std::nullopt, std::nullopt, std::nullopt},
};

Json::Value Envelope(const ConversionRow& row, const char* key)
{
    Json::Value root(Json::objectValue);
    // An absent member leaves an empty object, which is a different case from a member holding
    // null.
    if (row.member)
        root[key] = ParseJson(row.member);
    return root;
}

} // namespace

TEST(ParameterConversion, TableOfMemberKinds)
{
    for (const auto& row : kConversions) {
        SCOPED_TRACE(row.member ? row.member : "(absent)");

        Parameter asText(Envelope(row, "K"));
        EXPECT_EQ(asText.GetValueStr("K"), row.text.value_or(""));
        // A new Parameter for this getter, so that the text read above cannot affect it.
        Parameter asNumber(Envelope(row, "K"));
        EXPECT_EQ(asNumber.GetValueInt("K"), row.number.value_or(0));

        Package envelope;
        envelope.Value() = Envelope(row, "Sender");
        if (row.text)
            EXPECT_EQ(envelope.GetSender(), *row.text);
        else
            EXPECT_THROW(envelope.GetSender(), Json::LogicError);

        Package needResponse;
        needResponse.Value() = Envelope(row, "NeedResponse");
        if (row.flag)
            EXPECT_EQ(needResponse.GetNeedResponse(), *row.flag);
        else
            EXPECT_THROW(needResponse.GetNeedResponse(), Json::LogicError);
    }
}

TEST(ParameterConversion, FailedConversionLeavesTheMemberAsItWas)
{
    Parameter p(ParseJson(R"({"t":"12","o":{"q":1}})"));
    EXPECT_EQ(p.GetValueInt("t"), 0);
    EXPECT_EQ(p.GetValueStr("o"), "");
    // Both members keep their kind and content. Keys come out sorted, so o stands before t
    // although it was given second.
    EXPECT_EQ(p.ToString(), R"({"o":{"q":1},"t":"12"})");
}

namespace {

struct TextRow
{
    const char* name;
    // Called only when its row runs, so the value is built inside the loop and not with the table.
    std::function<Parameter()> build;
    std::string expected;
};

Parameter WithText(const std::string& text)
{
    Parameter p;
    p.SetValue("s", text);
    return p;
}

Parameter WithReal(double value)
{
    Json::Value root(Json::objectValue);
    root["r"] = value;
    return Parameter(root);
}

} // namespace

TEST(ParameterText, Table)
{
    // Control characters and characters outside ASCII are escaped with lower-case hex digits,
    // while slash, tilde and 0x7f stay raw; a character beyond the basic plane takes two escapes,
    // a surrogate pair. Reals get up to 17 significant digits, so 0.1 becomes 0.10000000000000001,
    // and a whole real such as 100.0 keeps its .0, which tells it from an integer.
    const std::vector<TextRow> rows = {
        {"default is null", [] { return Parameter(); }, "null"},
        {"empty object", [] { return Parameter(Json::Value(Json::objectValue)); }, "{}"},
        {"integer",
         [] {
             Parameter p;
             p.SetValue("a", 1);
             return p;
         },
         R"({"a":1})"},
        {"replaced by text",
         [] {
             Parameter p;
             p.SetValue("a", 1);
             // The second call replaces the member along with its kind, from number to text.
             p.SetValue("a", "x");
             return p;
         },
         R"({"a":"x"})"},
        {"keys in byte order, set one way",
         [] {
             Parameter p;
             p.SetValue("B", "1");
             p.SetValue("a", "2");
             return p;
         },
         R"({"B":"1","a":"2"})"},
        {"keys in byte order, set the other way",
         [] {
             Parameter p;
             p.SetValue("a", "2");
             p.SetValue("B", "1");
             return p;
         },
         R"({"B":"1","a":"2"})"},
        {"envelope keys",
         [] {
             Parameter p;
             // Set in mixed order; the output is sorted by bytes: capitals, underscore, small
             // letters, a before ab, and 0xc3 last because bytes compare as unsigned.
             for (const char* key :
                  {"Timeout", "Result", "Receiver", "MsgType", "_", "ab", "a", "z", "\xc3\xa9"})
                 p.SetValue(key, 0);
             return p;
         },
         R"({"MsgType":0,"Receiver":0,"Result":0,"Timeout":0,"_":0,"a":0,"ab":0,"z":0,"\u00e9":0})"},
        {"nested object",
         [] {
             Parameter inner;
             inner.SetValue("Action", "Show");
             Parameter p;
             p.SetValue("Parameter", inner);
             p.SetValue("MsgType", "Request");
             return p;
         },
         R"({"MsgType":"Request","Parameter":{"Action":"Show"}})"},
        {"null member", [] { return Parameter(ParseJson(R"({"x":null})")); }, R"({"x":null})"},
        {"two-character escapes", [] { return WithText("\"\\\b\f\n\r\t"); }, R"({"s":"\"\\\b\f\n\r\t"})"},
        {"other control characters", [] { return WithText(std::string("\x01\x1f\0", 3)); },
         R"({"s":"\u0001\u001f\u0000"})"},
        {"printable ASCII is raw", [] { return WithText("/ ~\x7f"); }, "{\"s\":\"/ ~\x7f\"}"},
        {"two-byte character", [] { return WithText("caf\xc3\xa9"); }, R"({"s":"caf\u00e9"})"},
        {"three-byte character", [] { return WithText("\xe4\xbc\x9a"); }, R"({"s":"\u4f1a"})"},
        {"beyond the basic plane", [] { return WithText("\xf0\x9f\x98\x80"); }, R"({"s":"\ud83d\ude00"})"},
        {"real 0.1", [] { return WithReal(0.1); }, R"({"r":0.10000000000000001})"},
        {"real 1/3", [] { return WithReal(1.0 / 3.0); }, R"({"r":0.33333333333333331})"},
        {"real 2.5", [] { return WithReal(2.5); }, R"({"r":2.5})"},
        {"whole real", [] { return WithReal(100.0); }, R"({"r":100.0})"},
        {"negative zero", [] { return WithReal(-0.0); }, R"({"r":-0.0})"},
        {"large real", [] { return WithReal(123456789012345678.0); }, R"({"r":1.2345678901234568e+17})"},
        {"huge real", [] { return WithReal(1e300); }, R"({"r":1.0000000000000001e+300})"},
        {"array root", [] { return Parameter(ParseJson("[1,\"a\",true,null]")); }, R"([1,"a",true,null])"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.build().ToString(), row.expected);
    }
}

TEST(Parameter, DefaultIsNullAndEmpty)
{
    const Parameter p;
    EXPECT_EQ(p.ToString(), "null");
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.Size(), 0u);
    // Asking a null value for a member answers false and does not turn it into an object.
    EXPECT_FALSE(p.IsMember("a"));
    EXPECT_TRUE(p.GetJson().isNull());
}

TEST(Parameter, EmptinessAndSizeByKind)
{
    struct Row
    {
        const char* json;
        bool empty;
        unsigned size;
    };
    // Only null and empty containers count as empty; an empty text, 0 and false do not, although
    // their size is 0 as well.
    const Row rows[] = {
        {"null", true, 0},     {"{}", true, 0},    {"[]", true, 0},       {"{\"a\":1,\"b\":2}", false, 2},
        {"[1,2,3]", false, 3}, {"\"\"", false, 0}, {"\"abc\"", false, 0}, {"0", false, 0},
        {"false", false, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        const Parameter p(ParseJson(row.json));
        EXPECT_EQ(p.IsEmpty(), row.empty);
        EXPECT_EQ(p.Size(), row.size);
    }
}

TEST(Parameter, ReadingAnAbsentKeyAddsItThroughEveryCopy)
{
    Parameter original;
    // Reading through a const reference shows that const does not keep a getter from adding the
    // member to the shared value.
    const Parameter& reader = original;
    Parameter other = original; // NOLINT(performance-unnecessary-copy-initialization): shares the value

    EXPECT_EQ(reader.GetValueStr("X"), "");
    EXPECT_EQ(other.ToString(), R"({"X":null})");
    EXPECT_EQ(other.Size(), 1u);
    EXPECT_FALSE(other.IsEmpty());
    EXPECT_TRUE(other.IsMember("X"));

    EXPECT_EQ(reader.GetValueInt("Y"), 0);
    // Returns a null Parameter and still adds Z to the shared value.
    Parameter missing = reader.GetValueParam("Z");
    EXPECT_EQ(missing.ToString(), "null");
    EXPECT_EQ(other.ToString(), R"({"X":null,"Y":null,"Z":null})");
}

TEST(Parameter, IsMemberAndSizeAddNothing)
{
    Parameter p(ParseJson(R"({"a":1})"));
    // IsMember can probe a key without the side effect that GetValueStr shows at the end of this
    // test.
    EXPECT_FALSE(p.IsMember("missing"));
    EXPECT_TRUE(p.IsMember("a"));
    EXPECT_FALSE(p.IsMember("A")); // case matters
    EXPECT_EQ(p.Size(), 1u);
    EXPECT_EQ(p.ToString(), R"({"a":1})");

    EXPECT_EQ(p.GetValueStr("missing"), "");
    EXPECT_EQ(p.ToString(), R"({"a":1,"missing":null})");
}

TEST(Parameter, CopiesShareOneValue)
{
    Parameter first;
    Parameter second = first;
    first.SetValue("n", 1);
    EXPECT_EQ(second.GetValueInt("n"), 1);

    // Assignment gives up the value third had and joins the shared one, so a write through it
    // reaches first as well.
    Parameter third;
    third = second;
    third.SetValue("t", "x");
    EXPECT_EQ(first.GetValueStr("t"), "x");
    EXPECT_EQ(&first.Value(), &third.Value());
}

TEST(Parameter, ValueOutlivesTheCopyThatMadeIt)
{
    // By the time the text is read, maker is gone, so the value has to be kept alive by whichever
    // copy remains.
    auto kept = std::make_unique<Parameter>();
    {
        Parameter maker;
        maker.SetValue("a", 1);
        *kept = maker;
    }
    EXPECT_EQ(kept->ToString(), R"({"a":1})");
}

TEST(Parameter, DeepCopies)
{
    // Copies are made at four places, and one side is changed after each to prove it: the
    // constructor, GetJson, SetValue with a Parameter, and GetValueParam.
    Json::Value source(Json::objectValue);
    source["a"] = 1;
    Parameter fromJson(source);
    source["a"] = 2;
    EXPECT_EQ(fromJson.GetValueInt("a"), 1);

    Json::Value out = fromJson.GetJson();
    out["a"] = 3;
    EXPECT_EQ(fromJson.GetValueInt("a"), 1);

    Parameter other;
    other.SetValue("x", "before");
    Parameter holder;
    holder.SetValue("o", other);
    other.SetValue("x", "after");
    other.SetValue("y", 1);
    EXPECT_EQ(holder.ToString(), R"({"o":{"x":"before"}})");

    Parameter nested = holder.GetValueParam("o");
    EXPECT_EQ(nested.ToString(), R"({"x":"before"})");
    nested.SetValue("x", "changed");
    EXPECT_EQ(holder.ToString(), R"({"o":{"x":"before"}})");

    Parameter empty;
    // Storing a Parameter that has no value gives a null member.
    holder.SetValue("n", empty);
    EXPECT_EQ(holder.ToString(), R"({"n":null,"o":{"x":"before"}})");
}

TEST(Parameter, SetValueIntoItselfCopiesTheOldValue)
{
    Parameter p;
    p.SetValue("a", 1);
    // The value is copied before the member goes in, so self holds {"a":1} and does not contain
    // itself.
    p.SetValue("self", p);
    EXPECT_EQ(p.ToString(), R"({"a":1,"self":{"a":1}})");
}

TEST(Parameter, NonObjectValuesIgnoreSettersAndGetters)
{
    // On these roots setters do nothing and getters give their defaults, with no member added;
    // IsMember is the exception and raises.
    for (const char* json : {"\"text\"", "[1,2]", "7", "true"}) {
        SCOPED_TRACE(json);
        Parameter p(ParseJson(json));
        const std::string before = p.ToString();
        Parameter other;
        other.SetValue("q", 1);
        EXPECT_NO_THROW(p.SetValue("a", "x"));
        EXPECT_NO_THROW(p.SetValue("a", 1));
        EXPECT_NO_THROW(p.SetValue("a", other));
        EXPECT_EQ(p.ToString(), before);

        EXPECT_EQ(p.GetValueStr("a"), "");
        EXPECT_EQ(p.GetValueInt("a"), 0);
        EXPECT_EQ(p.GetValueParam("a").ToString(), "null");
        EXPECT_EQ(p.ToString(), before);
        EXPECT_THROW(p.IsMember("a"), Json::LogicError);
    }
}

TEST(Parameter, ClearByKind)
{
    // Clear empties a container but keeps its kind, leaves null as it is, and raises on text and
    // numbers.
    Parameter object(ParseJson(R"({"a":1,"b":2})"));
    object.Clear();
    EXPECT_EQ(object.ToString(), "{}");

    Parameter array(ParseJson("[1,2]"));
    array.Clear();
    EXPECT_EQ(array.ToString(), "[]");

    Parameter null;
    null.Clear();
    EXPECT_EQ(null.ToString(), "null");

    Parameter text(ParseJson("\"abc\""));
    EXPECT_THROW(text.Clear(), Json::LogicError);
    Parameter number(ParseJson("5"));
    EXPECT_THROW(number.Clear(), Json::LogicError);
}

TEST(Parameter, GetValueParamOfAScalarMember)
{
    Parameter p(ParseJson(R"({"t":"abc","n":5})"));
    // The root of the returned Parameter is the scalar itself, so a setter on it is ignored
    // without an error, as for the other values that are not objects.
    Parameter text = p.GetValueParam("t");
    EXPECT_EQ(text.ToString(), R"("abc")");
    text.SetValue("a", 1); // a text value takes no members
    EXPECT_EQ(text.ToString(), R"("abc")");
    EXPECT_EQ(p.GetValueParam("n").ToString(), "5");
}
