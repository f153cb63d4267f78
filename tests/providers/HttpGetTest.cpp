/*
 * Tests the JSON path lookup on its own, then the HTTPGET item end to end against a local test
 * server. A fixture builds an item from a source URL and optional json-keys, runs its Proc and
 * returns it. The tests then check the titles and the single row the item produces for plain text,
 * a redirect to JSON, a 404, a refused connection and an empty source.
 */
#include "ProviderTestHelpers.h"

#include "providers/JsonPath.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonPath, LooksUpPathsInTheReply)
{
    // The reply mixes number forms, string escapes, nested arrays, a key that itself contains a
    // dot and a repeated key, so each case below exercises one lookup rule.
    const QByteArray json = R"({"a": {"b": 5, "big": 12345678901234567890, "f": 1.50, "e": 1e3},
        "c": "x", "n": null, "t": true, "s": "tab\tq\"\u00e9",
        "list": [10, {"name": "two"}, [7, 8]], "obj": {"k": [1, 2]}, "a.b": "dotted", "dup": 1, "dup": 2})";
    // Paths that step into a scalar, past an array's end, or use a dot on an array give no value.
    // The path a.b reaches 5 through the nested object, not the literal "a.b" key. A repeated key
    // yields its first value, and null yields empty text.
    const struct
    {
        const char *path;
        const char *text; // nullptr: no value
    } cases[] = {
        {"a.b", "5"},
        {"a.big", "12345678901234567890"}, // numbers keep the reply's literal text
        {"a.f", "1.50"},
        {"a.e", "1e3"},
        {"c", "x"},
        {"n", ""},
        {"t", "true"},
        {"s", "tab\tq\"\u00e9"},
        {"list[0]", "10"},
        {"list[1].name", "two"},
        {"list[2][1]", "8"},
        {"list[3]", nullptr},
        {"obj", R"({"k":[1,2]})"},
        {"a.x", nullptr},
        {"c.d", nullptr},
        {"list.name", nullptr},
        {"list[", nullptr},
        {"dup", "1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::optional<QString> v = JsonPathText(json, QString::fromUtf8(c.path));
        if (!c.text) {
            EXPECT_FALSE(v.has_value());
        } else {
            ASSERT_TRUE(v.has_value());
            EXPECT_EQ(*v, QString::fromUtf8(c.text));
        }
    }
    // A truncated or non-JSON reply gives no value. A path may start with an index when the top
    // level is an array: [1] takes [2, 3] and [0] then takes 2.
    EXPECT_FALSE(JsonPathText("{\"a\": ", QStringLiteral("a")));
    EXPECT_FALSE(JsonPathText("not json", QStringLiteral("a")));
    EXPECT_EQ(JsonPathText("[1, [2, 3]]", QStringLiteral("[1][0]")), std::optional<QString>(QStringLiteral("2")));
}

class HttpGetItem : public ::testing::Test
{
protected:
    // Builds an HTTPGET item with a 3000 timeout and runs it at once through its own Proc. Keys,
    // when given, become the space-separated json-keys option, which switches the result from the
    // whole body to one column per path.
    TConfigItem Fetch(const QString &source, const char *keys = nullptr)
    {
        TConfigItem item = MakeItem(QStringLiteral("HTTPGET"), {{"source", source}, {"timeout", "3000"}});
        if (keys)
            SetOption(item, QStringLiteral("json-keys"), Variant(keys));
        item.Proc(&item);
        return item;
    }
    // Each test gets its own server, and the 404 test relies on a route that was never registered.
    TTestHttpServer server;
};

TEST_F(HttpGetItem, WholeReplyOrJsonValues)
{
    server.route("/data", {200, "Content-Type: application/json\r\n", R"({"a": {"b": 5}, "c": "x", "n": null})", 0});
    server.route("/moved", {302, "Location: /data\r\n", "", 0});
    server.route("/text", {200, "", "hello world", 0});

    // The source is padded with spaces, which the item must trim before fetching. Without keys the
    // only title is result.
    TConfigItem whole = Fetch(QStringLiteral("  ") + server.url(QStringLiteral("/text")) + QStringLiteral(" "));
    EXPECT_EQ(whole.RawData.Titles, QStringList{QStringLiteral("result")});
    EXPECT_EQ(Column(whole, 0), QStringList{QStringLiteral("hello world")});

    // The request goes through the 302 to /data, so redirects are followed. A null value and a
    // missing path both land as empty text in the one row.
    TConfigItem json = Fetch(server.url(QStringLiteral("/moved")), "a.b c n missing");
    EXPECT_EQ(json.RawData.Titles, (QStringList{"a.b", "c", "n", "missing"}));
    ASSERT_EQ(json.RawData.RawValues.size(), 1);
    EXPECT_EQ(json.RawData.RawValues.at(0), (TVarArray{Variant("5"), Variant("x"), Variant(""), Variant("")}));
}

TEST_F(HttpGetItem, FailuresGiveEmptyResultOrNoValues)
{
    // A 404 is an answer: its body is the result, and JSON paths find nothing in it.
    TConfigItem notFound = Fetch(server.url(QStringLiteral("/nothing")));
    ASSERT_EQ(notFound.RawData.RawValues.size(), 1);
    TConfigItem notFoundJson = Fetch(server.url(QStringLiteral("/nothing")), "a");
    EXPECT_EQ(notFoundJson.RawData.RawValues, TDataArray{TVarArray{Variant("")}});

    // Nothing listens on this port, so the connection is refused. Without keys the item still
    // yields one empty row; with keys it keeps the titles but yields no row, unlike the 404, which
    // still gives a row.
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(UnusedLocalPort());
    TConfigItem plain = Fetch(refused);
    EXPECT_EQ(Column(plain, 0), QStringList{QString()});
    TConfigItem keyed = Fetch(refused, "a b");
    EXPECT_EQ(keyed.RawData.Titles, (QStringList{"a", "b"}));
    EXPECT_TRUE(keyed.RawData.RawValues.isEmpty());

    TConfigItem noSource = Fetch(QString());
    EXPECT_EQ(Column(noSource, 0), QStringList{QString()});
}

} // namespace
