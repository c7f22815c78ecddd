// Nrbf: a small reader and writer of the [MS-NRBF] binary format (.NET Remoting: Binary Format Data
// Structure) for exactly the record sequence of the save files:
//
//   SerializationHeaderRecord (0)   RootId = root ObjectId, HeaderId -1, MajorVersion 1, MinorVersion 0
//   BinaryLibrary (12)              LibraryId, LibraryName
//   ClassWithMembersAndTypes (5)    ObjectId, Name, MemberCount, MemberNames, BinaryTypeEnums,
//                                   AdditionalInfos (one PrimitiveTypeEnum per primitive member), LibraryId
//   member values, in member order  Int32: 4 bytes little-endian; Boolean: 1 byte 0 or 1;
//                                   String: BinaryObjectString (6) with its ObjectId, or ObjectNull (10)
//   MessageEnd (11)
//
// Supported member types: Primitive (0) with Int32 (8) or Boolean (1), and String (1). Nothing else of the
// standard is understood (no arrays, references, nested classes, headers or method calls).
//
// Error reporting:
//   - Read() never throws for any input and never reads past the end of the buffer. It returns a
//     ReadResult: `ok` true and `record` filled, or `ok` false with `error` (a message naming what was
//     wrong and the byte offset, e.g. "Nrbf: unsupported record type 7 at byte offset 17") and
//     `errorOffset` (the same offset as a number). It refuses every deviation from the sequence above:
//     unknown or unexpected record types, unsupported member type enums, lengths or counts that run past
//     the end, truncation, invalid UTF-8, duplicate member names or object ids, mismatched RootId or
//     LibraryId, and any byte after MessageEnd.
//   - Write() throws std::invalid_argument for a record it cannot encode faithfully (a string that is not
//     valid UTF-8, duplicate member names); every record it accepts is read back equal by Read().
//
// Object ids written: root class 1, library 2, non-null string values 3, 4, ... in member order (the
// settings record's single string member therefore gets id 3). Read() accepts any ids that are consistent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace Zorvane::GameKit::Nrbf {

// The kind of a member value; it fixes the member's BinaryTypeEnum and additional info on the wire.
enum class ValueKind {
    Int32,       // Primitive (0) / Int32 (8)
    Boolean,     // Primitive (0) / Boolean (1)
    String,      // String (1), value as BinaryObjectString (6)
    NullString,  // String (1), value as ObjectNull (10)
};

// A typed member value. Built only through the named factories, so that a literal never silently picks
// the wrong alternative. The As* accessors throw std::bad_variant_access when the kind differs.
class Value {
public:
    static Value Int32(int32_t v) { return Value(Storage(std::in_place_index<0>, v)); }
    static Value Boolean(bool v) { return Value(Storage(std::in_place_index<1>, v)); }
    static Value String(std::string v) { return Value(Storage(std::in_place_index<2>, std::move(v))); }
    static Value NullString() { return Value(Storage(std::in_place_index<3>)); }

    ValueKind Kind() const { return static_cast<ValueKind>(storage.index()); }
    bool IsString() const { return Kind() == ValueKind::String || Kind() == ValueKind::NullString; }
    int32_t AsInt32() const { return std::get<0>(storage); }
    bool AsBoolean() const { return std::get<1>(storage); }
    const std::string& AsString() const { return std::get<2>(storage); }

    bool operator==(const Value&) const = default;

private:
    struct Null {
        bool operator==(const Null&) const = default;
    };
    using Storage = std::variant<int32_t, bool, std::string, Null>;
    explicit Value(Storage s) : storage(std::move(s)) {}
    Storage storage;
};

struct Member {
    std::string name;
    Value value;

    bool operator==(const Member&) const = default;
};

// One class record: the root object of a stream.
struct ClassRecord {
    std::string className;        // e.g. "Zorvane.GameKit.GameController+ProgressData"
    std::string libraryName;      // the BinaryLibrary's name
    std::vector<Member> members;  // in stream order

    // The member with this exact (case-sensitive) name, or nullptr.
    const Member* Find(std::string_view name) const;

    bool operator==(const ClassRecord&) const = default;
};

struct ReadResult {
    bool ok = false;
    std::string error;            // empty when ok
    std::size_t errorOffset = 0;  // byte offset the error refers to; 0 when ok
    ClassRecord record;           // filled when ok; empty otherwise
};

// Encodes `record` as the record sequence above. Throws std::invalid_argument (see the opening lines).
std::vector<uint8_t> Write(const ClassRecord& record);

// Decodes one stream holding exactly the record sequence above. Never throws.
ReadResult Read(std::span<const uint8_t> bytes);

}  // namespace Zorvane::GameKit::Nrbf
