#include "src/language/CSVReader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace Zorvane::GameKit {
namespace {

using Fields = std::vector<std::string>;
using Rows = std::vector<Fields>;

struct ParseCase {
    const char* name;
    std::string_view line;
    Fields fields;
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class CSVReaderParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CSVReaderParse, SplitsLineIntoFields) {
    EXPECT_EQ(CSVReader::Parse(GetParam().line), GetParam().fields) << "line: " << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CSVReaderParse,
    ::testing::Values(ParseCase{"Plain", "a,b,c", {"a", "b", "c"}},
                      ParseCase{"QuotedFieldKeepsItsComma", "\"x,y\",z", {"x,y", "z"}},
                      ParseCase{"QuotedLastFieldLosesClosingQuote", "a,\"b\"", {"a", "b"}},
                      ParseCase{"QuotedFieldsBackToBack", "\"a\"\"b\",c", {"a", "b", "c"}},
                      ParseCase{"QuotedFieldWithoutCommaAfterIt", "\"a\"b,c", {"a", "b", "c"}},
                      ParseCase{"EmptyMiddleFieldFoldsIntoNext", "a,,b", {"a", ",b"}},
                      ParseCase{"TwoEmptyFieldsBecomeALoneComma", "a,,,b", {"a", ",", "b"}},
                      ParseCase{"LeadingCommaStaysInFirstField", ",a,b", {",a", "b"}},
                      ParseCase{"TrailingCommaStaysInLastField", "a,b,", {"a", "b,"}},
                      ParseCase{"QuotedEmptyFieldIsEmpty", "\"\",b", {"", "b"}},
                      ParseCase{"TrailingCommaAfterQuotedFieldGivesEmptyField", "\"a\",", {"a", ""}},
                      ParseCase{
                          "QuoteInsideUnquotedFieldStartsAQuotedField", "ab\"cd\"e,f", {"cd", "e", "f"}},
                      ParseCase{"LoneQuoteAtEndIsText", "a,\"", {"a", "\""}},
                      ParseCase{"UnterminatedQuoteDropsLastCharacter", "a,\"bc", {"a", "b"}},
                      ParseCase{"UnterminatedQuoteHoldsCommas", "\"b,cd", {"b,c"}},
                      ParseCase{"BlanksAreNotTrimmed", " a , b ", {" a ", " b "}},
                      ParseCase{"SingleCharacter", "x", {"x"}}, ParseCase{"Empty", "", {}},
                      ParseCase{"MultiByteTextInQuotes", "\"да,нет\",日本語", {"да,нет", "日本語"}},
                      ParseCase{"UnterminatedQuoteDropsWholeMultiByteCharacter", "k,\"日本", {"k", "日"}}),
    [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.name); });

struct RowsCase {
    const char* name;
    std::string_view data;
    Rows rows;
};

void PrintTo(const RowsCase& c, std::ostream* os) {
    *os << c.name;
}

class CSVReaderReadRows : public ::testing::TestWithParam<RowsCase> {};

TEST_P(CSVReaderReadRows, SplitsDataIntoRows) {
    EXPECT_EQ(CSVReader::ReadRows(GetParam().data), GetParam().rows);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CSVReaderReadRows,
    ::testing::Values(RowsCase{"Empty", "", {}}, RowsCase{"OnlyLineBreaks", "\n\r\n\n", {}},
                      RowsCase{"HeaderAndRow", "id,en,ru\nplay,Play", {{"id", "en", "ru"}, {"play", "Play"}}},
                      RowsCase{"CarriageReturnLineFeedLosesBoth",
                               "id,en\r\nplay,Play\r\n",
                               {{"id", "en"}, {"play", "Play"}}},
                      RowsCase{"TextAfterCarriageReturnIsCut", "a,b\rc,d\nx,y", {{"a", "b"}, {"x", "y"}}},
                      RowsCase{"CarriageReturnInsideQuotesStillCuts", "k,\"ab\rc\"", {{"k", "a"}}},
                      RowsCase{"LinesShorterThanThreeCharactersAreSkipped", "ab\nabc\nx\n", {{"abc"}}},
                      RowsCase{"LineShortOnlyAfterCarriageReturnIsSkipped", "ab\r,cd\nabc", {{"abc"}}},
                      RowsCase{"ShortnessCountsCharactersNotBytes", "да\nдаа", {{"даа"}}},
                      RowsCase{"EscapedLineFeedBecomesLineBreak", "k,one\\ntwo\\n", {{"k", "one\ntwo\n"}}},
                      RowsCase{"EscapedLineFeedInsideQuotes", "k,\"a,\\nb\"", {{"k", "a,\nb"}}},
                      RowsCase{"BackslashBeforeEscapeStays", "k,a\\\\nb", {{"k", "a\\\nb"}}},
                      RowsCase{"EscapeIsReplacedOnlyInsideFields", "k\\,n,v", {{"k\\", "n", "v"}}},
                      RowsCase{"RowsMayBeShorterThanHeader",
                               "id,en,ru\nplay,Play\nquit,Quit,Выйти",
                               {{"id", "en", "ru"}, {"play", "Play"}, {"quit", "Quit", "Выйти"}}}),
    [](const ::testing::TestParamInfo<RowsCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace Zorvane::GameKit
