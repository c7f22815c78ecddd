#include "src/save/Nrbf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "src/save/SaveLoad.h"
#include "tests/save/SaveStreams.h"

namespace Zorvane::GameKit {
namespace {

using namespace std::string_literals;
using Testing::Bytes;
using Testing::ProgressStream;
using Testing::SettingsStream;

// The input goes into a heap block of exactly its size, so that the sanitizer build reports any read
// past the end instead of it landing in spare vector capacity.
Nrbf::ReadResult ReadExact(const std::vector<uint8_t>& bytes) {
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), block.get());
    return Nrbf::Read(std::span<const uint8_t>(block.get(), bytes.size()));
}

// ---------------------------------------------------------------------------------------------------
// Exact bytes of the two save records

TEST(NrbfWire, ProgressRecordIsTheHandAssembledStream) {
    struct Case {
        int32_t level, coins;
    };
    for (const Case& c : {Case{0, 0}, Case{7, 30}, Case{-5, INT32_MIN}, Case{INT32_MAX, 256}}) {
        SCOPED_TRACE(std::to_string(c.level) + " / " + std::to_string(c.coins));
        EXPECT_EQ(SaveLoad::Encode(ProgressData(c.level, c.coins)), ProgressStream(1, c.level, c.coins).data);
    }
}

TEST(NrbfWire, SettingsRecordIsTheHandAssembledStream) {
    struct Case {
        bool sounds, vibration;
        std::optional<std::string> langCode;
    };
    const Case cases[] = {
        {true, true, "en"},          {false, true, "de"},
        {true, false, std::nullopt},  // no value: ObjectNull in place of the string record
        {false, false, ""},           // empty is a value: a string record of length 0
        {true, true, "zh-Hans"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.langCode.value_or("<none>"));
        EXPECT_EQ(SaveLoad::Encode(SettingsData(c.sounds, c.vibration, c.langCode)),
                  SettingsStream(1, c.sounds, c.vibration, c.langCode).data);
    }
}

// The count before a string is 7 bits a byte, low group first, high bit on every byte but the last.
TEST(NrbfWire, StringLengthUsesSevenBitGroups) {
    struct Case {
        std::size_t length;
        std::string prefix;
    };
    const Case cases[] = {
        {0, "\x00"s},      {127, "\x7F"},       {128, "\x80\x01"},
        {200, "\xC8\x01"}, {16383, "\xFF\x7F"}, {16384, "\x80\x80\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'x');
        const Nrbf::ClassRecord record{"C", "L", {{"s", Nrbf::Value::String(text)}}};
        Bytes expected;
        expected.U8(0).I32(1).I32(-1).I32(1).I32(0);
        expected.U8(12).I32(2).Str("L");
        expected.U8(5).I32(1).Str("C").I32(1).Str("s").U8(1).I32(2);
        expected.U8(6).I32(3).Raw(c.prefix).Raw(text);
        expected.U8(11);
        const std::vector<uint8_t> written = Nrbf::Write(record);
        EXPECT_EQ(written, expected.data);

        const Nrbf::ReadResult read = ReadExact(written);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.record, record);
    }
}

// ---------------------------------------------------------------------------------------------------
// Read-back

TEST(NrbfRoundTrip, WhatIsWrittenReadsBackEqual) {
    using Nrbf::Value;
    const Nrbf::ClassRecord records[] = {
        {std::string(Testing::kProgressClass),
         std::string(Testing::kLibrary),
         {{"Version", Value::Int32(1)}, {"Level", Value::Int32(7)}, {"Coins", Value::Int32(30)}}},
        {std::string(Testing::kSettingsClass),
         std::string(Testing::kLibrary),
         {{"Version", Value::Int32(1)},
          {"Sounds", Value::Boolean(false)},
          {"Vibration", Value::Boolean(true)},
          {"LangCode", Value::NullString()}}},
        {"Empty", "", {}},
        // Several strings get ids 3, 4, ...; nulls take no id.
        {"Many",
         "Lib",
         {{"a", Value::String("one")},
          {"b", Value::NullString()},
          {"c", Value::String("日本語")},
          {"d", Value::Boolean(true)},
          {"e", Value::String("")},
          {"", Value::Int32(-1)}}},
    };
    for (const Nrbf::ClassRecord& record : records) {
        SCOPED_TRACE(record.className);
        const Nrbf::ReadResult read = ReadExact(Nrbf::Write(record));
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.record, record);
        EXPECT_TRUE(read.error.empty());
    }
}

// Another conforming writer may number its objects differently; only consistency matters.
TEST(NrbfRoundTrip, AcceptsOtherConsistentObjectIds) {
    Bytes b;
    b.U8(0).I32(9).I32(-1).I32(1).I32(0);
    b.U8(12).I32(4).Str("Other, Version=2.0.0.0");
    b.U8(5).I32(9).Str("K").I32(2).Str("LangCode").Str("Level").U8(1).U8(0).U8(8).I32(4);
    b.U8(6).I32(12).Str("fr").I32(3);
    b.U8(11);
    const Nrbf::ReadResult read = ReadExact(b.data);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.record.className, "K");
    EXPECT_EQ(read.record.libraryName, "Other, Version=2.0.0.0");
    ASSERT_NE(read.record.Find("LangCode"), nullptr);
    EXPECT_EQ(read.record.Find("LangCode")->value, Nrbf::Value::String("fr"));
    ASSERT_NE(read.record.Find("Level"), nullptr);
    EXPECT_EQ(read.record.Find("Level")->value, Nrbf::Value::Int32(3));
    EXPECT_EQ(read.record.Find("level"), nullptr);  // names are case-sensitive
}

// ---------------------------------------------------------------------------------------------------
// Refusal

void ExpectRefused(const Nrbf::ReadResult& read, std::size_t offset, const std::string& fragment) {
    EXPECT_FALSE(read.ok);
    EXPECT_EQ(read.errorOffset, offset) << read.error;
    EXPECT_NE(read.error.find(fragment), std::string::npos) << read.error;
    EXPECT_NE(read.error.find("at byte offset " + std::to_string(read.errorOffset)), std::string::npos)
        << read.error;
    EXPECT_EQ(read.record, Nrbf::ClassRecord{});
}

TEST(NrbfRefusal, TruncationAtEveryLength) {
    for (const Bytes& whole : {ProgressStream(1, 7, 30), SettingsStream(1, true, false, "en"),
                               SettingsStream(1, false, true, std::nullopt)}) {
        for (std::size_t length = 0; length < whole.data.size(); ++length) {
            SCOPED_TRACE("length " + std::to_string(length));
            const std::vector<uint8_t> cut(whole.data.begin(), whole.data.begin() + length);
            const Nrbf::ReadResult read = ReadExact(cut);
            EXPECT_FALSE(read.ok);
            EXPECT_LE(read.errorOffset, length) << read.error;
            const bool saysWhy = read.error.find("truncated") != std::string::npos ||
                                 read.error.find("past the end") != std::string::npos;
            EXPECT_TRUE(saysWhy) << read.error;
        }
    }
}

void Put(std::vector<uint8_t>& v, std::size_t at, uint8_t b) {
    v.at(at) = b;
}

void PutI32(std::vector<uint8_t>& v, std::size_t at, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k) v.at(at + k) = static_cast<uint8_t>(u >> (8 * k));
}

void Splice(std::vector<uint8_t>& v, std::size_t at, std::size_t remove, std::vector<uint8_t> insert) {
    v.erase(v.begin() + static_cast<std::ptrdiff_t>(at),
            v.begin() + static_cast<std::ptrdiff_t>(at + remove));
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(at), insert.begin(), insert.end());
}

TEST(NrbfRefusal, BrokenStreamsAreRefusedWhereTheyBreak) {
    const Bytes P = ProgressStream(1, 7, 30);
    const Bytes S = SettingsStream(1, true, false, "en");
    using Mutate = std::function<void(std::vector<uint8_t>&)>;
    struct Case {
        const char* name;
        Bytes base;
        Mutate mutate;
        std::size_t offset;
        const char* fragment;
    };
    const std::size_t lib = P.At("library");
    const Case cases[] = {
        // Record types
        {"empty input", S, [](auto& v) { v.clear(); }, 0, "truncated"},
        {"header record type", S, [&](auto& v) { Put(v, S.At("header"), 1); }, 0,
         "record type 1 (ClassWithId)"},
        {"library record type", S, [&](auto& v) { Put(v, S.At("library"), 13); }, S.At("library"),
         "record type 13"},
        {"class record type", S, [&](auto& v) { Put(v, S.At("class"), 4); }, S.At("class"),
         "record type 4 (SystemClassWithMembersAndTypes)"},
        {"string value record type", S, [&](auto& v) { Put(v, S.At("string"), 9); }, S.At("string"),
         "record type 9 (MemberReference)"},
        {"message end record type", S, [&](auto& v) { Put(v, S.At("end"), 0); }, S.At("end"),
         "expected 11 (MessageEnd)"},
        // Header and ids
        {"header id", P, [](auto& v) { PutI32(v, 5, 0); }, 5, "HeaderId"},
        {"major version", P, [](auto& v) { PutI32(v, 9, 2); }, 9, "MajorVersion"},
        {"minor version", P, [](auto& v) { PutI32(v, 13, 1); }, 13, "MinorVersion"},
        {"root id names no object", P, [](auto& v) { PutI32(v, 1, 2); }, 1, "RootId 2"},
        {"library id zero", P, [&](auto& v) { PutI32(v, lib + 1, 0); }, lib + 1, "LibraryId 0"},
        {"class names another library", P, [&](auto& v) { PutI32(v, P.At("classLibraryId"), 3); },
         P.At("classLibraryId"), "class LibraryId 3"},
        {"class object id zero", P, [&](auto& v) { PutI32(v, P.At("class") + 1, 0); }, P.At("class") + 1,
         "ObjectId is 0"},
        {"string object id zero", S, [&](auto& v) { PutI32(v, S.At("string") + 1, 0); }, S.At("string") + 1,
         "is 0"},
        {"string object id of the class", S, [&](auto& v) { PutI32(v, S.At("string") + 1, 1); },
         S.At("string") + 1, "already used"},
        // Member types and values
        {"member of type Object", P, [&](auto& v) { Put(v, P.At("binaryTypes"), 2); }, P.At("binaryTypes"),
         "BinaryTypeEnum 2"},
        {"member of type Double", P, [&](auto& v) { Put(v, P.At("additionalInfo") + 1, 6); },
         P.At("additionalInfo") + 1, "PrimitiveTypeEnum 6"},
        {"boolean neither 0 nor 1", S, [&](auto& v) { Put(v, S.At("sounds"), 2); }, S.At("sounds"),
         "not 0 or 1"},
        {"duplicate member name", P,
         [&](auto& v) {
             std::copy_n("Level", 5, v.begin() + static_cast<std::ptrdiff_t>(P.At("coinsName") + 1));
         },
         P.At("coinsName"), "duplicate member name 'Level'"},
        {"member count one short", P, [&](auto& v) { PutI32(v, P.At("memberCount"), 2); }, P.At("coinsName"),
         "BinaryTypeEnum 5"},
        // Lengths
        {"member count beyond the stream", P, [&](auto& v) { PutI32(v, P.At("memberCount"), INT32_MAX); },
         P.At("memberCount"), "runs past the end"},
        {"negative member count", P, [&](auto& v) { PutI32(v, P.At("memberCount"), -1); },
         P.At("memberCount"), "negative"},
        {"library name longer than the stream", P,
         [&](auto& v) {
             Splice(v, lib + 5, 1, {0xFF, 0xFF, 0x03});
         },
         lib + 5, "runs past the end"},
        {"length over 31 bits", P,
         [&](auto& v) {
             Splice(v, lib + 5, 1, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
         },
         lib + 5, "exceeds 2147483647"},
        {"length in more groups than it needs", P,
         [&](auto& v) {
             const uint8_t len = v[lib + 5];
             Splice(v, lib + 5, 1, {static_cast<uint8_t>(len | 0x80), 0x00});
         },
         lib + 5, "longer than its value needs"},
        {"length of six groups", P,
         [&](auto& v) {
             Splice(v, lib + 5, 1, {0x80, 0x80, 0x80, 0x80, 0x80, 0x01});
         },
         lib + 5, "exceeds 2147483647"},
        // Texts
        {"member name not UTF-8", P, [&](auto& v) { Put(v, P.At("coinsName") + 1, 0xFF); },
         P.At("coinsName") + 1, "not valid UTF-8"},
        {"overlong UTF-8 value", SettingsStream(1, true, true, "\xC0\x80"), [](auto&) {},
         SettingsStream(1, true, true, "\xC0\x80").At("text") + 1, "not valid UTF-8"},
        {"surrogate in UTF-8 value", SettingsStream(1, true, true, "\xED\xA0\x80"), [](auto&) {},
         SettingsStream(1, true, true, "\xED\xA0\x80").At("text") + 1, "not valid UTF-8"},
        // After the end
        {"trailing byte", S, [](auto& v) { v.push_back(0); }, S.data.size(), "1 trailing byte(s)"},
        {"second stream appended", S, [&](auto& v) { v.insert(v.end(), S.data.begin(), S.data.end()); },
         S.data.size(), "trailing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.base.data;
        c.mutate(bytes);
        ExpectRefused(ReadExact(bytes), c.offset, c.fragment);
    }
}

TEST(NrbfRefusal, RandomBytesAreRefusedWithoutOverread) {
    std::mt19937 rng(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<std::size_t> length(0, 96);
    for (int i = 0; i < 3000; ++i) {
        std::vector<uint8_t> bytes(length(rng));
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(rng));
        // Half of them open with a valid header, so that the deeper records get noise too.
        if (i % 2 == 1) {
            const std::vector<uint8_t>& head = ProgressStream(1, 0, 0).data;
            const std::size_t n = std::min<std::size_t>(bytes.size(), 17 + static_cast<std::size_t>(i % 40));
            std::copy_n(head.begin(), n, bytes.begin());
        }
        const Nrbf::ReadResult read = ReadExact(bytes);
        ASSERT_FALSE(read.ok) << "iteration " << i;
        ASSERT_LE(read.errorOffset, bytes.size()) << read.error;
        ASSERT_FALSE(read.error.empty());
    }
}

// Flipping bytes of a real file must never crash the reader, and whatever it does accept must be a
// record the writer can reproduce.
TEST(NrbfRefusal, MutatedFilesAreRefusedOrReadConsistently) {
    std::mt19937 rng(77);
    const std::vector<uint8_t> base = SettingsStream(1, true, false, "en").data;
    std::uniform_int_distribution<std::size_t> where(0, base.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255), flips(1, 3);
    int accepted = 0;
    for (int i = 0; i < 4000; ++i) {
        std::vector<uint8_t> bytes = base;
        for (int k = flips(rng); k > 0; --k) bytes[where(rng)] = static_cast<uint8_t>(byte(rng));
        const Nrbf::ReadResult read = ReadExact(bytes);
        if (!read.ok) {
            ASSERT_LE(read.errorOffset, bytes.size()) << read.error;
            continue;
        }
        ++accepted;
        const Nrbf::ReadResult again = ReadExact(Nrbf::Write(read.record));
        ASSERT_TRUE(again.ok) << again.error;
        ASSERT_EQ(again.record, read.record);
    }
    // Value bytes (version, booleans, text) are free to change, so some mutants are valid files.
    EXPECT_GT(accepted, 0);
}

// ---------------------------------------------------------------------------------------------------
// Writer refusal

TEST(NrbfWrite, RefusesRecordsItCannotEncodeFaithfully) {
    using Nrbf::Value;
    const Nrbf::ClassRecord records[] = {
        {"C\xFF", "L", {}},
        {"C", "L\xC3", {}},
        {"C", "L", {{"n\x80", Value::Int32(0)}}},
        {"C", "L", {{"s", Value::String("\xED\xB0\x80")}}},
        {"C", "L", {{"same", Value::Int32(0)}, {"same", Value::Boolean(true)}}},
    };
    for (const Nrbf::ClassRecord& record : records) {
        SCOPED_TRACE(record.className + " / " + record.libraryName);
        EXPECT_THROW(Nrbf::Write(record), std::invalid_argument);
    }
}

}  // namespace
}  // namespace Zorvane::GameKit
