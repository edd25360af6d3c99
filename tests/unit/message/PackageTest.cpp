/*
 * Pins down how Package reads JSON text, answers its typed getters and writes its framed record.
 * Parsed turns a JSON literal into a package, on which a test calls getters or setters; ToString
 * then shows the whole state, including members that a mere read has added. Copies of a package
 * share one value, while Clone, GetParameter and SetParameter copy it, and several expectations
 * rest on that difference. The getters raise Json::LogicError on members they cannot convert,
 * whereas Parse reports bad text in the pair it returns. GenSequence and OrvaneException are
 * checked on their own.
 */
#include "framework/message/OrvaneException.h"
#include "framework/message/Package.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

using ZivovaZeruz::OrvaneException;
using ZivovaZeruz::Package;
using ZivovaZeruz::Parameter;

namespace {

// Hands the package back even when the parse failed, since EXPECT_TRUE only records the failure;
// the test then goes on with whatever was read.
Package Parsed(const std::string& text)
{
    Package p;
    auto [ok, errors] = p.Parse(text);
    EXPECT_TRUE(ok) << text << ": " << errors;
    return p;
}

struct Getter
{
    const char* key;
    std::function<void(const Package&)> call;
};

// Pairs a getter with the member it reads, so that a test can put a bad value under exactly that
// key. A new text getter has to be added here to be covered; GetNeedResponse yields a bool and is
// checked apart.
const std::vector<Getter> kTextGetters = {
    {"SessionId", [](const Package& p) { p.GetSessionId(); }},
    {"Sequence", [](const Package& p) { p.GetSequence(); }},
    {"Sender", [](const Package& p) { p.GetSender(); }},
    {"Receiver", [](const Package& p) { p.GetReceiver(); }},
    {"MsgType", [](const Package& p) { p.GetMsgType(); }},
    {"ReqType", [](const Package& p) { p.GetReqType(); }},
    {"Result", [](const Package& p) { p.GetResult(); }},
    {"ErrCode", [](const Package& p) { p.GetErrCode(); }},
    {"ErrMsg", [](const Package& p) { p.GetErrMsg(); }},
};

} // namespace

TEST(Package, DefaultIsEmptyNull)
{
    Package p;
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_EQ(p.ToString(), "null");
    // A record is a line feed, the byte count in decimal, another line feed and the text, so null
    // is framed with a 4.
    EXPECT_EQ(p.Serialize(), std::string("\x0a\x34\x0a", 3) + "null");
    EXPECT_EQ(p.GetChannelId(), 0);
}

TEST(Package, EachTextGetterReadsItsOwnMember)
{
    Package p = Parsed(R"({"SessionId":"s1","Sequence":"SEQ123456","Sender":"A","Receiver":"All",
        "MsgType":"Request","ReqType":"Event","Result":"Success","ErrCode":"999","ErrMsg":"bad"})");
    EXPECT_EQ(p.GetSessionId(), "s1");
    EXPECT_EQ(p.GetSequence(), "SEQ123456");
    EXPECT_EQ(p.GetSender(), "A");
    EXPECT_EQ(p.GetReceiver(), "All");
    EXPECT_EQ(p.GetMsgType(), "Request");
    EXPECT_EQ(p.GetReqType(), "Event");
    EXPECT_EQ(p.GetResult(), "Success");
    EXPECT_EQ(p.GetErrCode(), "999");
    EXPECT_EQ(p.GetErrMsg(), "bad");
    EXPECT_FALSE(p.GetNeedResponse());
    EXPECT_EQ(p.Size(), 10u); // "NeedResponse" was added as null
}

TEST(Package, AbsentMembersReadAsEmptyAndAreAdded)
{
    Package p = Parsed("{}");
    Package copy = p; // NOLINT(performance-unnecessary-copy-initialization): the copy shares the value
    // This read is what creates the member, and the copy shows it because both hold the same
    // value.
    EXPECT_EQ(p.GetReceiver(), "");
    EXPECT_EQ(copy.ToString(), R"({"Receiver":null})");
    EXPECT_FALSE(p.GetNeedResponse());
    EXPECT_EQ(copy.ToString(), R"({"NeedResponse":null,"Receiver":null})");

    // A null value turns into an object as soon as a member is read from it.
    Package null;
    EXPECT_EQ(null.GetSender(), "");
    EXPECT_EQ(null.ToString(), R"({"Sender":null})");
}

TEST(Package, GettersRaiseOnArraysAndObjects)
{
    for (const auto& getter : kTextGetters) {
        SCOPED_TRACE(getter.key);
        for (const char* member : {"{}", "[]", "{\"a\":1}", "[\"x\"]"}) {
            Package p = Parsed(std::string("{\"") + getter.key + "\":" + member + "}");
            EXPECT_THROW(getter.call(p), Json::LogicError) << member;
        }
    }
    EXPECT_THROW(Parsed(R"({"NeedResponse":{}})").GetNeedResponse(), Json::LogicError);
    EXPECT_THROW(Parsed(R"({"NeedResponse":[]})").GetNeedResponse(), Json::LogicError);
    // Text is not converted to a bool, even when it spells one.
    EXPECT_THROW(Parsed(R"({"NeedResponse":"true"})").GetNeedResponse(), Json::LogicError);
}

TEST(Package, GettersRaiseOnNonObjectRoots)
{
    for (const char* root : {"[1,2]", "\"text\"", "5", "true", "[]"}) {
        SCOPED_TRACE(root);
        Package p = Parsed(root);
        for (const auto& getter : kTextGetters)
            EXPECT_THROW(getter.call(p), Json::LogicError) << getter.key;
        EXPECT_THROW(p.GetNeedResponse(), Json::LogicError);
        // The payload getter copies like GetValueParam and answers null.
        EXPECT_EQ(p.GetParameter().ToString(), "null");
        EXPECT_EQ(p.ToString(), Parsed(root).ToString()); // nothing was added
    }
}

TEST(Package, ScalarMembersAsText)
{
    // Numbers and bools read as their JSON text. The other way round, a number counts as true
    // unless it is zero, so 0.25 gives true.
    EXPECT_EQ(Parsed(R"({"Sender":12})").GetSender(), "12");
    EXPECT_EQ(Parsed(R"({"Sender":true})").GetSender(), "true");
    EXPECT_EQ(Parsed(R"({"Sender":-1.5})").GetSender(), "-1.5");
    EXPECT_TRUE(Parsed(R"({"NeedResponse":1})").GetNeedResponse());
    EXPECT_FALSE(Parsed(R"({"NeedResponse":0})").GetNeedResponse());
    EXPECT_TRUE(Parsed(R"({"NeedResponse":0.25})").GetNeedResponse());
}

TEST(Package, ParameterIsADeepCopyBothWays)
{
    Package p = Parsed(R"({"Parameter":{"Action":"Show"}})");
    Parameter out = p.GetParameter();
    out.SetValue("Action", "Hide");
    EXPECT_EQ(p.ToString(), R"({"Parameter":{"Action":"Show"}})");

    Parameter in;
    in.SetValue("Status", "On");
    p.SetParameter(in);
    // Changed after SetParameter, so it would show up in p if the value were shared and not
    // copied.
    in.SetValue("Status", "Off");
    EXPECT_EQ(p.ToString(), R"({"Parameter":{"Status":"On"}})");

    // An empty Parameter is stored as null; it does not remove the member.
    p.SetParameter(Parameter());
    EXPECT_EQ(p.ToString(), R"({"Parameter":null})");

    Package none = Parsed("{}");
    EXPECT_EQ(none.GetParameter().ToString(), "null");
    EXPECT_EQ(none.ToString(), R"({"Parameter":null})");
}

TEST(PackageParse, Table)
{
    // The after text is checked for failed rows too, because Parse leaves what it had read so far:
    // input that breaks off behind "MsgType": leaves an object with that member set to null.
    struct Row
    {
        const char* name;
        std::string text;
        bool ok;
        std::string after; // ToString() after the parse
    };
    // Exactly at the nesting limit of 1000, so this must still parse.
    const std::string deepOk = std::string(1000, '[') + std::string(1000, ']');
    const std::string deepBad = std::string(1001, '[') + std::string(1001, ']');
    // Reading stops after the first complete value, which is why trailing text or a second object
    // is ignored. Comments are skipped, while NaN, Infinity, single quotes, numeric keys and a
    // missing array element are errors. The row with a NUL gives its length, 11, as the string
    // would otherwise end at that byte: 7 bytes up to the a, then NUL, b, quote and brace.
    const std::vector<Row> rows = {
        {"object", R"({"MsgType":"Request"})", true, R"({"MsgType":"Request"})"},
        {"trailing text", R"({"MsgType":"Request"} and then some)", true, R"({"MsgType":"Request"})"},
        {"trailing second value", R"({"MsgType":"Request"}{"B":2})", true, R"({"MsgType":"Request"})"},
        {"block and line comments", "/* a */ {\"A\":1, /* b */ \"B\":2} // c\n", true, R"({"A":1,"B":2})"},
        {"spaces and line breaks", " {\n\t\"A\" :\r\n 1 }\n", true, R"({"A":1})"},
        {"duplicate keys, later wins", R"({"A":1,"A":2})", true, R"({"A":2})"},
        {"array root", "[1,2]", true, "[1,2]"},
        {"text root", R"("abc")", true, R"("abc")"},
        {"number root", "42", true, "42"},
        {"escaped text", R"({"s":"\u00e9\ud83d\ude00\n"})", true, R"({"s":"\u00e9\ud83d\ude00\n"})"},
        {"raw UTF-8 text", "{\"s\":\"caf\xc3\xa9\"}", true, R"({"s":"caf\u00e9"})"},
        {"NUL inside a text, read by length", std::string("{\"s\":\"a\0b\"}", 11), true,
         R"({"s":"a\u0000b"})"},
        {"1000 levels", deepOk, true, deepOk},
        {"truncated", R"({"MsgType":)", false, R"({"MsgType":null})"},
        {"truncated text", R"({"MsgType":"Req)", false, R"({"MsgType":null})"},
        {"empty", "", false, "null"},
        {"only a comment", "// nothing\n", false, "null"},
        {"single quotes", "{'A':1}", false, "{}"},
        {"numeric key", "{1:2}", false, "{}"},
        {"dropped null placeholder", "[1,,2]", false, "[1,null]"},
        {"NaN", R"({"A":NaN})", false, R"({"A":null})"},
        {"Infinity", R"({"A":Infinity})", false, R"({"A":null})"},
        {"number out of range", R"({"A":1e400})", false, R"({"A":null})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Package p;
        std::pair<bool, std::string> result;
        ASSERT_NO_THROW(result = p.Parse(row.text));
        EXPECT_EQ(result.first, row.ok);
        EXPECT_EQ(result.second.empty(), row.ok) << result.second;
        EXPECT_EQ(p.ToString(), row.after);
    }
}

TEST(PackageParse, NestingPastTheLimitFailsWithoutRaising)
{
    const std::string deep = std::string(1001, '[') + std::string(1001, ']');
    Package p;
    std::pair<bool, std::string> result;
    // One level past the limit. The JSON reader raises for this, and Parse has to turn it into a
    // failed result.
    ASSERT_NO_THROW(result = p.Parse(deep));
    EXPECT_FALSE(result.first);
    EXPECT_FALSE(result.second.empty());

    // The same package still parses afterwards.
    auto [ok, errors] = p.Parse(R"({"A":1})");
    EXPECT_TRUE(ok) << errors;
    EXPECT_EQ(p.ToString(), R"({"A":1})");
}

TEST(PackageParse, ReadsExactlyTheGivenBytes)
{
    const std::string text = R"({"A":1}{"B":2})";
    Package p;
    EXPECT_FALSE(p.Parse(text.data(), 5).first); // {"A": only
    // Seven bytes end with the first closing brace, so the second object lies outside the given
    // range.
    EXPECT_TRUE(p.Parse(text.data(), 7).first);
    EXPECT_EQ(p.ToString(), R"({"A":1})");
}

TEST(PackageParse, ReplacesTheSharedValueInPlace)
{
    Package p = Parsed(R"({"A":1})");
    Package copy = p;
    // A Parameter made from a Package shares the value too, so the Parse below changes what all
    // three show.
    Parameter base = p;
    EXPECT_TRUE(p.Parse(R"({"B":2})").first);
    EXPECT_EQ(p.ToString(), R"({"B":2})");
    EXPECT_EQ(copy.ToString(), R"({"B":2})");
    EXPECT_EQ(base.ToString(), R"({"B":2})");

    EXPECT_TRUE(p.Parse("[3]").first);
    EXPECT_EQ(copy.ToString(), "[3]");
    EXPECT_TRUE(p.Parse(R"("scalar")").first);
    EXPECT_TRUE(p.Parse(R"({"C":3})").first); // a scalar envelope starts again
    EXPECT_EQ(copy.ToString(), R"({"C":3})");
}

TEST(PackageSerialize, Table)
{
    struct Row
    {
        const char* name;
        std::string json;
        std::string record;
    };
    // The two quotes are part of the text: 97 + 2 = 99 and 98 + 2 = 100, the step where the length
    // grows from two digits to three.
    const std::string ninetyNine = "\"" + std::string(97, 'x') + "\"";
    const std::string hundred = "\"" + std::string(98, 'x') + "\"";
    // The length counts the bytes of the written text, not of the source: the two-byte character
    // becomes a six-character escape, and with the 8 characters around it that makes 14.
    const std::vector<Row> rows = {
        {"seven bytes", R"({"A":1})", std::string("\x0a\x37\x0a\x7b\x22\x41\x22\x3a\x31\x7d", 10)},
        {"null", "null", "\n4\nnull"},
        {"empty object", "{}", "\n2\n{}"},
        {"ten bytes", R"({"AB":"c"})", "\n10\n{\"AB\":\"c\"}"},
        {"99 bytes", ninetyNine, "\n99\n" + ninetyNine},
        {"100 bytes", hundred, "\n100\n" + hundred},
        {"escapes count as written", "{\"s\":\"\xc3\xa9\"}", "\n14\n{\"s\":\"\\u00e9\"}"},
        {"keys sorted in the record", R"({"b":1,"a":2})", "\n13\n{\"a\":2,\"b\":1}"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Parsed(row.json).Serialize(), row.record);
    }
}

TEST(PackageSerialize, LargePayloadLengthInDecimal)
{
    Package p;
    p.SetValue("s", std::string(123450, 'y'));
    const std::string text = p.ToString();
    // The wrapping {"s":""} adds 8 characters to the 123450.
    ASSERT_EQ(text.size(), 123458u);
    EXPECT_EQ(p.Serialize(), "\n123458\n" + text);
}

TEST(Package, GenSequenceIsSixDigitsInRange)
{
    // A set drops repeats, so its size is the number of distinct draws; the limit at the end
    // allows up to 19 repeats.
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        const std::string s = Package::GenSequence();
        ASSERT_EQ(s.size(), 6u) << s;
        ASSERT_EQ(s.find_first_not_of("0123456789"), std::string::npos) << s;
        const int n = std::stoi(s);
        ASSERT_GE(n, 100001) << s;
        ASSERT_LE(n, 999999) << s;
        seen.insert(s);
    }
    // Drawn from the random source: 2000 draws from 899999 values are almost
    // all distinct (about two repeats are expected).
    EXPECT_GT(seen.size(), 1980u);
}

TEST(Package, CloneIsDeepAndLocal)
{
    Package received = Parsed(R"({"A":1})");
    // An id other than the default 0, so that the 0 read from the clone proves it was not taken
    // over.
    received.SetChannelId(7);

    Package clone = received.Clone();
    EXPECT_EQ(clone.GetChannelId(), 0);
    EXPECT_EQ(clone.ToString(), R"({"A":1})");
    clone.SetValue("A", 2);
    clone.SetValue("B", 3);
    EXPECT_EQ(received.ToString(), R"({"A":1})");

    Package copy = received;
    EXPECT_EQ(copy.GetChannelId(), 7);
    copy.SetValue("C", "x");
    EXPECT_EQ(received.GetValueStr("C"), "x");
    received.SetValue("D", 4);
    EXPECT_EQ(copy.GetValueInt("D"), 4);

    Package assigned;
    assigned = received;
    EXPECT_EQ(assigned.GetChannelId(), 7);
    // Compares addresses, because equal contents would not prove that assignment shares the value.
    EXPECT_EQ(&assigned.Value(), &received.Value());

    copy.SetChannelId(9); // the id is the copy's own
    EXPECT_EQ(received.GetChannelId(), 7);
}

TEST(Package, CloneOfNullIsNull)
{
    Package p;
    // Clone must give a null its own storage as well, or the member set below would appear in p.
    Package clone = p.Clone();
    EXPECT_EQ(clone.ToString(), "null");
    clone.SetValue("A", 1);
    EXPECT_EQ(p.ToString(), "null");
}

TEST(OrvaneException, CarriesItsMessage)
{
    try {
        throw OrvaneException("handler failed");
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "handler failed");
        // Catching std::logic_error shows the base class; the cast gets back the type whose own
        // fields can then be read.
        const auto* own = dynamic_cast<const OrvaneException*>(&error);
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->m_iCode, -1);
        EXPECT_TRUE(own->m_sstrFile.empty());
    }
}
