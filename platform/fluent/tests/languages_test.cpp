/*
 * Tests requested_languages, which turns locale environment variables into language tags, and
 * negotiate, which orders the available languages by the request and ends the list with a
 * fallback. The environment is faked by a lookup callback over a map, so no real variable is read
 * or changed.
 */
#include "platform/fluent/languages.h"

#include <gtest/gtest.h>

#include <map>

namespace {

using platform::fluent::negotiate;
using platform::fluent::requested_languages;
using Strings = std::vector<std::string>;

struct RequestCase {
    const char* name;
    // The fake environment; expected holds the tags in priority order.
    std::map<std::string, std::string> env;
    Strings expected;
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class Requested : public testing::TestWithParam<RequestCase> {};

TEST_P(Requested, ReadFromTheLocaleEnvironment) {
    const auto& env = GetParam().env;
    // A name absent from the map gives nullopt, while an empty value is passed through as an empty
    // string, which EmptyIsUnset expects to be treated as unset.
    auto tags = requested_languages([&](const char* name) -> std::optional<std::string> {
        auto it = env.find(name);
        if (it == env.end()) return std::nullopt;
        return it->second;
    });
    EXPECT_EQ(tags, GetParam().expected);
}

// The cases show the encoding (".UTF-8") and modifier ("@euro") being dropped and "_" becoming
// "-"; C or POSIX giving no tags even when LANG is set; LC_ALL and LC_MESSAGES winning over LANG;
// and LANGUAGE split on ":" with empty, C and repeated entries dropped.
INSTANTIATE_TEST_SUITE_P(
    Environments, Requested,
    testing::Values(RequestCase{"Nothing", {}, {}}, RequestCase{"Lang", {{"LANG", "de_DE.UTF-8"}}, {"de-DE"}},
                    RequestCase{"Modifier", {{"LANG", "de_DE@euro"}}, {"de-DE"}},
                    RequestCase{"CLocale", {{"LANG", "C.UTF-8"}}, {}},
                    RequestCase{"Posix", {{"LC_ALL", "POSIX"}, {"LANG", "de_DE.UTF-8"}}, {}},
                    RequestCase{"LcAllBeforeLang", {{"LC_ALL", "fr_FR.UTF-8"}, {"LANG", "de_DE.UTF-8"}}, {"fr-FR"}},
                    RequestCase{"LcMessagesBeforeLang", {{"LC_MESSAGES", "de_AT"}, {"LANG", "en_US"}}, {"de-AT"}},
                    RequestCase{"EmptyIsUnset", {{"LANGUAGE", ""}, {"LC_ALL", ""}, {"LANG", "de"}}, {"de"}},
                    RequestCase{"LanguageList",
                                {{"LANGUAGE", "fr_FR:de_DE::C:de_DE"}, {"LANG", "en_US.UTF-8"}},
                                {"fr-FR", "de-DE"}}),
    [](const auto& info) { return std::string(info.param.name); });

struct NegotiateCase {
    const char* name;
    Strings requested;
    Strings available;
    Strings expected;
};
void PrintTo(const NegotiateCase& c, std::ostream* os) { *os << c.name; }

class Negotiate : public testing::TestWithParam<NegotiateCase> {};

TEST_P(Negotiate, KeepsRequestedOrderAndEndsWithTheFallback) {
    const auto& c = GetParam();
    EXPECT_EQ(negotiate(c.requested, c.available, "en"), c.expected);
}

// "de-DE" matches the available "de"; case and "_" versus "-" are ignored but the available
// spelling is returned; an exact match comes before a same-language one; "d" does not match "de";
// and "en" requested first stays first and is not repeated.
INSTANTIATE_TEST_SUITE_P(
    Requests, Negotiate,
    testing::Values(NegotiateCase{"NoRequest", {}, {"de", "en"}, {"en"}},
                    NegotiateCase{"RegionMatchesLanguage", {"de-DE"}, {"de", "en"}, {"de", "en"}},
                    NegotiateCase{"CaseAndUnderscoreIgnored", {"DE_at"}, {"de-AT", "en"}, {"de-AT", "en"}},
                    NegotiateCase{"ExactBeforeSameLanguage", {"de-AT"}, {"de", "de-AT", "en"}, {"de-AT", "de", "en"}},
                    NegotiateCase{"UnknownLanguage", {"fr-FR"}, {"de", "en"}, {"en"}},
                    NegotiateCase{"RequestedOrder", {"fr", "de", "en"}, {"en", "de", "fr"}, {"fr", "de", "en"}},
                    NegotiateCase{"EnglishRequestedFirst", {"en-GB", "de"}, {"de", "en"}, {"en", "de"}},
                    NegotiateCase{"PrimaryNotPrefix", {"d"}, {"de", "en"}, {"en"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
