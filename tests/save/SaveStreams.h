// Save-file streams assembled by hand, field by field, from the [MS-NRBF] record layout, so that the
// tests hold the codec against the format and not against itself. Marks name the offsets of the
// records and fields that the refusal tests break.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Zorvane::GameKit::Testing {

inline constexpr std::string_view kLibrary =
    "Verdalith, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";
inline constexpr std::string_view kProgressClass = "Zorvane.GameKit.GameController+ProgressData";
inline constexpr std::string_view kSettingsClass = "Zorvane.GameKit.Settings+SettingsData";

class Bytes {
public:
    Bytes& U8(uint8_t b) {
        data.push_back(b);
        return *this;
    }
    Bytes& I32(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return U8(u & 0xFF).U8((u >> 8) & 0xFF).U8((u >> 16) & 0xFF).U8((u >> 24) & 0xFF);
    }
    Bytes& Raw(std::string_view s) {
        data.insert(data.end(), s.begin(), s.end());
        return *this;
    }
    // LengthPrefixedString for texts under 128 bytes: one length byte. Longer ones are spelt out with
    // Raw by the test that checks the variable-length count.
    Bytes& Str(std::string_view s) {
        if (s.size() >= 128) throw std::logic_error("Bytes::Str: spell out long strings with Raw");
        return U8(static_cast<uint8_t>(s.size())).Raw(s);
    }
    Bytes& Mark(const std::string& name) {
        marks[name] = data.size();
        return *this;
    }
    std::size_t At(const std::string& name) const { return marks.at(name); }

    std::vector<uint8_t> data;
    std::map<std::string, std::size_t> marks;
};

// Records 1 and 2, and the start of record 3, as every save file has them.
inline Bytes StreamStart(std::string_view className) {
    Bytes b;
    b.Mark("header").U8(0).I32(1).I32(-1).I32(1).I32(0);  // SerializationHeaderRecord
    b.Mark("library").U8(12).I32(2).Str(kLibrary);        // BinaryLibrary
    b.Mark("class").U8(5).I32(1).Str(className);          // ClassWithMembersAndTypes: ObjectId, Name
    return b;
}

inline Bytes ProgressStream(int32_t version, int32_t level, int32_t coins) {
    Bytes b = StreamStart(kProgressClass);
    b.Mark("memberCount").I32(3);
    b.Mark("names").Str("Version").Str("Level").Mark("coinsName").Str("Coins");
    b.Mark("binaryTypes").U8(0).U8(0).U8(0);     // Primitive x3
    b.Mark("additionalInfo").U8(8).U8(8).U8(8);  // Int32 x3
    b.Mark("classLibraryId").I32(2);
    b.Mark("values").I32(version).I32(level).I32(coins);
    b.Mark("end").U8(11);  // MessageEnd
    return b;
}

inline Bytes SettingsStream(int32_t version, bool sounds, bool vibration,
                            std::optional<std::string> langCode) {
    Bytes b = StreamStart(kSettingsClass);
    b.Mark("memberCount").I32(4);
    b.Mark("names").Str("Version").Str("Sounds").Str("Vibration").Str("LangCode");
    b.Mark("binaryTypes").U8(0).U8(0).U8(0).U8(1);  // Primitive x3, String
    b.Mark("additionalInfo").U8(8).U8(1).U8(1);     // Int32, Boolean, Boolean; none for the String
    b.Mark("classLibraryId").I32(2);
    b.Mark("values").I32(version).Mark("sounds").U8(sounds ? 1 : 0).U8(vibration ? 1 : 0);
    b.Mark("string");
    if (langCode)
        b.U8(6).I32(3).Mark("text").Str(*langCode);  // BinaryObjectString, ObjectId 3
    else
        b.U8(10);  // ObjectNull
    b.Mark("end").U8(11);
    return b;
}

// The settings record with the later fifth member, the hints already shown.
inline Bytes SettingsStreamWithHints(int32_t version, bool sounds, bool vibration, std::string_view langCode,
                                     std::string_view seenHints) {
    Bytes b = StreamStart(kSettingsClass);
    b.Mark("memberCount").I32(5);
    b.Mark("names").Str("Version").Str("Sounds").Str("Vibration").Str("LangCode").Str("SeenHints");
    b.Mark("binaryTypes").U8(0).U8(0).U8(0).U8(1).U8(1);  // Primitive x3, String x2
    b.Mark("additionalInfo").U8(8).U8(1).U8(1);           // Int32, Boolean, Boolean
    b.Mark("classLibraryId").I32(2);
    b.Mark("values").I32(version).U8(sounds ? 1 : 0).U8(vibration ? 1 : 0);
    b.U8(6).I32(3).Str(langCode);                 // BinaryObjectString, ObjectId 3
    b.Mark("hints").U8(6).I32(4).Str(seenHints);  // BinaryObjectString, ObjectId 4
    b.Mark("end").U8(11);
    return b;
}

}  // namespace Zorvane::GameKit::Testing
