// Nrbf: the binary record stream of the save files, one class record of Int32, Boolean and
// string members, written and read back strictly.
// Sections: record names and UTF-8 · Writer · Reader · reading the stream (header, library,
// class info, member types, member values) · Write and Read.
#include "src/save/Nrbf.h"

#include <limits>
#include <set>
#include <stdexcept>
#include <utility>

namespace Zorvane::GameKit::Nrbf {

namespace {

// [MS-NRBF] 2.1.2.1 RecordTypeEnumeration (the values this codec uses).
constexpr uint8_t kRecordSerializedStreamHeader = 0;
constexpr uint8_t kRecordClassWithMembersAndTypes = 5;
constexpr uint8_t kRecordBinaryObjectString = 6;
constexpr uint8_t kRecordObjectNull = 10;
constexpr uint8_t kRecordMessageEnd = 11;
constexpr uint8_t kRecordBinaryLibrary = 12;

// [MS-NRBF] 2.1.2.2 BinaryTypeEnumeration.
constexpr uint8_t kBinaryTypePrimitive = 0;
constexpr uint8_t kBinaryTypeString = 1;

// [MS-NRBF] 2.1.2.3 PrimitiveTypeEnumeration.
constexpr uint8_t kPrimitiveBoolean = 1;
constexpr uint8_t kPrimitiveInt32 = 8;

// Ids this writer uses.
constexpr int32_t kRootObjectId = 1;
constexpr int32_t kLibraryId = 2;
constexpr int32_t kFirstStringObjectId = 3;

// [MS-NRBF] 2.6.1 SerializationHeaderRecord fields this writer uses (and the reader requires).
constexpr int32_t kHeaderId = -1;
constexpr int32_t kMajorVersion = 1;
constexpr int32_t kMinorVersion = 0;

std::string RecordName(uint8_t type) {
    switch (type) {
        case 0:
            return "SerializationHeaderRecord";
        case 1:
            return "ClassWithId";
        case 2:
            return "SystemClassWithMembers";
        case 3:
            return "ClassWithMembers";
        case 4:
            return "SystemClassWithMembersAndTypes";
        case 5:
            return "ClassWithMembersAndTypes";
        case 6:
            return "BinaryObjectString";
        case 7:
            return "BinaryArray";
        case 8:
            return "MemberPrimitiveTyped";
        case 9:
            return "MemberReference";
        case 10:
            return "ObjectNull";
        case 11:
            return "MessageEnd";
        case 12:
            return "BinaryLibrary";
        case 13:
            return "ObjectNullMultiple256";
        case 14:
            return "ObjectNullMultiple";
        case 15:
            return "ArraySinglePrimitive";
        case 16:
            return "ArraySingleObject";
        case 17:
            return "ArraySingleString";
        case 21:
            return "MethodCall";
        case 22:
            return "MethodReturn";
        default:
            return "unknown";
    }
}

std::string Describe(uint8_t type) {
    return std::to_string(type) + " (" + RecordName(type) + ")";
}

// Strict UTF-8 check (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s) {
    std::size_t i = 0;
    const std::size_t n = s.size();
    while (i < n) {
        const auto b0 = static_cast<uint8_t>(s[i]);
        if (b0 < 0x80) {
            ++i;
            continue;
        }
        std::size_t len = 0;
        uint8_t lo = 0x80, hi = 0xBF;  // allowed range of the second byte
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            if (b0 == 0xE0) lo = 0xA0;
            if (b0 == 0xED) hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            if (b0 == 0xF0) lo = 0x90;
            if (b0 == 0xF4) hi = 0x8F;
        } else {
            return false;
        }
        if (n - i < len) return false;
        const auto b1 = static_cast<uint8_t>(s[i + 1]);
        if (b1 < lo || b1 > hi) return false;
        for (std::size_t k = 2; k < len; ++k) {
            const auto bk = static_cast<uint8_t>(s[i + k]);
            if (bk < 0x80 || bk > 0xBF) return false;
        }
        i += len;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Writer

class Writer {
public:
    void Byte(uint8_t b) { out.push_back(b); }

    void Int32(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(u >> shift));
    }

    // [MS-NRBF] 2.1.1.6 LengthPrefixedString: 7-bit variable-length byte count, then UTF-8 bytes.
    void String(std::string_view s, const char* what) {
        if (!IsValidUtf8(s))
            throw std::invalid_argument(std::string("Nrbf: ") + what + " is not valid UTF-8");
        if (s.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
            throw std::invalid_argument(std::string("Nrbf: ") + what + " is longer than 2147483647 bytes");
        auto len = static_cast<uint32_t>(s.size());
        do {
            uint8_t b = len & 0x7F;
            len >>= 7;
            if (len != 0) b |= 0x80;
            out.push_back(b);
        } while (len != 0);
        out.insert(out.end(), s.begin(), s.end());
    }

    std::vector<uint8_t> out;
};

// ---------------------------------------------------------------------------------------------------
// Reader

class Reader {
public:
    explicit Reader(std::span<const uint8_t> bytes) : data(bytes) {}

    std::size_t Offset() const { return pos; }
    std::size_t Remaining() const { return data.size() - pos; }

    // Records the first error only; always returns false so callers can `return Fail(...)`.
    bool Fail(std::size_t at, std::string what) {
        if (error.empty()) {
            error = "Nrbf: " + std::move(what) + " at byte offset " + std::to_string(at);
            errorOffset = at;
        }
        return false;
    }

    bool Need(std::size_t count, const std::string& what) {
        if (Remaining() >= count) return true;
        return Fail(pos, "truncated data: " + what + " needs " + std::to_string(count) + " byte(s), " +
                             std::to_string(Remaining()) + " left");
    }

    bool Byte(uint8_t& v, const std::string& what) {
        if (!Need(1, what)) return false;
        v = data[pos++];
        return true;
    }

    bool Int32(int32_t& v, const std::string& what) {
        if (!Need(4, what)) return false;
        uint32_t u = 0;
        for (int k = 0; k < 4; ++k) u |= static_cast<uint32_t>(data[pos + k]) << (8 * k);
        pos += 4;
        v = static_cast<int32_t>(u);
        return true;
    }

    // Reads a record type byte and requires it to be `expected`.
    bool RecordType(uint8_t expected) {
        const std::size_t at = pos;
        uint8_t type = 0;
        if (!Byte(type, "record type of " + RecordName(expected))) return false;
        if (type != expected)
            return Fail(at, "unexpected record type " + Describe(type) + ", expected " + Describe(expected));
        return true;
    }

    // [MS-NRBF] 2.1.1.6 LengthPrefixedString. The length is 1 to 5 bytes of 7 bits each, low group first,
    // high bit set on every byte but the last; its value is at most 2147483647. A longer form than the
    // value needs (a last group of 0 after the first byte) is refused: such a file was not written by
    // any serialiser, and every accepted stream must have one encoding.
    bool String(std::string& s, const std::string& what) {
        const std::size_t at = pos;
        uint32_t len = 0;
        for (int k = 0;; ++k) {
            uint8_t b = 0;
            if (!Byte(b, "length prefix of " + what)) return false;
            if (k == 4 && b > 0x07) return Fail(at, "length prefix of " + what + " exceeds 2147483647");
            len |= static_cast<uint32_t>(b & 0x7F) << (7 * k);
            if ((b & 0x80) == 0) {
                if (k > 0 && b == 0)
                    return Fail(at, "length prefix of " + what + " is longer than its value needs");
                break;
            }
        }
        if (len > Remaining())
            return Fail(at, "length " + std::to_string(len) + " of " + what + " runs past the end (" +
                                std::to_string(Remaining()) + " byte(s) left after the prefix)");
        const std::size_t textAt = pos;
        s.assign(reinterpret_cast<const char*>(data.data() + pos), len);
        pos += len;
        if (!IsValidUtf8(s)) return Fail(textAt, what + " is not valid UTF-8");
        return true;
    }

    std::string error;
    std::size_t errorOffset = 0;

private:
    std::span<const uint8_t> data;
    std::size_t pos = 0;
};

std::string Quoted(std::string_view s) {
    return "'" + std::string(s) + "'";
}

// ---- reading the stream -----------------------------------------------------------------

// [MS-NRBF] 2.6.1 SerializationHeaderRecord: the root id (which must name the class record
// read later) and the one header and version this codec writes.
bool ReadHeader(Reader& in, int32_t& rootId, std::size_t& rootIdAt) {
    if (!in.RecordType(kRecordSerializedStreamHeader)) return false;
    int32_t headerId = 0, major = 0, minor = 0;
    rootIdAt = in.Offset();
    if (!in.Int32(rootId, "RootId")) return false;
    std::size_t at = in.Offset();
    if (!in.Int32(headerId, "HeaderId")) return false;
    if (headerId != kHeaderId)
        return in.Fail(at, "HeaderId " + std::to_string(headerId) +
                               " is not -1 (streams with headers are not supported)");
    at = in.Offset();
    if (!in.Int32(major, "MajorVersion")) return false;
    if (major != kMajorVersion) return in.Fail(at, "MajorVersion " + std::to_string(major) + " is not 1");
    at = in.Offset();
    if (!in.Int32(minor, "MinorVersion")) return false;
    if (minor != kMinorVersion) return in.Fail(at, "MinorVersion " + std::to_string(minor) + " is not 0");
    return true;
}

// [MS-NRBF] 2.6.2 BinaryLibrary.
bool ReadLibrary(Reader& in, ClassRecord& record, int32_t& libraryId) {
    if (!in.RecordType(kRecordBinaryLibrary)) return false;
    const std::size_t at = in.Offset();
    if (!in.Int32(libraryId, "LibraryId")) return false;
    if (libraryId <= 0) return in.Fail(at, "LibraryId " + std::to_string(libraryId) + " is not positive");
    return in.String(record.libraryName, "LibraryName");
}

// [MS-NRBF] 2.3.2.1 ClassWithMembersAndTypes, its ClassInfo: the object id, the class name and
// the member names, each name once.
bool ReadClassInfo(Reader& in, ClassRecord& record, int32_t rootId, std::size_t rootIdAt, int32_t& objectId,
                   std::vector<std::string>& names) {
    if (!in.RecordType(kRecordClassWithMembersAndTypes)) return false;
    std::size_t at = in.Offset();
    if (!in.Int32(objectId, "ObjectId of the class")) return false;
    if (objectId == 0) return in.Fail(at, "class ObjectId is 0");
    if (objectId != rootId)
        return in.Fail(rootIdAt, "RootId " + std::to_string(rootId) +
                                     " does not name the class record (ObjectId " + std::to_string(objectId) +
                                     ")");
    if (!in.String(record.className, "class Name")) return false;
    int32_t memberCount = 0;
    at = in.Offset();
    if (!in.Int32(memberCount, "MemberCount")) return false;
    if (memberCount < 0) return in.Fail(at, "MemberCount " + std::to_string(memberCount) + " is negative");
    // Every member takes at least 2 bytes (a name prefix and a type byte), so a count beyond that is
    // truncated data; checking first keeps allocations bounded by the input size.
    if (static_cast<std::size_t>(memberCount) > in.Remaining() / 2)
        return in.Fail(at, "MemberCount " + std::to_string(memberCount) + " runs past the end");

    const auto count = static_cast<std::size_t>(memberCount);
    names.assign(count, {});
    std::set<std::string> seen;
    for (std::size_t i = 0; i < count; ++i) {
        at = in.Offset();
        if (!in.String(names[i], "MemberName #" + std::to_string(i + 1))) return false;
        if (!seen.insert(names[i]).second) return in.Fail(at, "duplicate member name " + Quoted(names[i]));
    }
    return true;
}

// MemberTypeInfo: BinaryTypeEnums, then AdditionalInfos of the primitive members; then the
// class's library id, which must name the BinaryLibrary read before.
bool ReadMemberTypes(Reader& in, const std::vector<std::string>& names, int32_t libraryId,
                     std::vector<ValueKind>& kinds) {
    const std::size_t count = names.size();
    std::vector<uint8_t> binaryTypes(count);
    std::vector<std::size_t> binaryTypeAt(count);
    for (std::size_t i = 0; i < count; ++i) {
        binaryTypeAt[i] = in.Offset();
        if (!in.Byte(binaryTypes[i], "BinaryTypeEnum of member " + Quoted(names[i]))) return false;
    }
    kinds.assign(count, ValueKind::Int32);
    for (std::size_t i = 0; i < count; ++i) {
        if (binaryTypes[i] == kBinaryTypeString) {
            kinds[i] = ValueKind::String;
        } else if (binaryTypes[i] == kBinaryTypePrimitive) {
            const std::size_t at = in.Offset();
            uint8_t primitive = 0;
            if (!in.Byte(primitive, "PrimitiveTypeEnum of member " + Quoted(names[i]))) return false;
            if (primitive == kPrimitiveInt32) {
                kinds[i] = ValueKind::Int32;
            } else if (primitive == kPrimitiveBoolean) {
                kinds[i] = ValueKind::Boolean;
            } else {
                return in.Fail(at, "unsupported PrimitiveTypeEnum " + std::to_string(primitive) +
                                       " of member " + Quoted(names[i]) +
                                       " (only Int32 (8) and Boolean (1))");
            }
        } else {
            return in.Fail(binaryTypeAt[i], "unsupported BinaryTypeEnum " + std::to_string(binaryTypes[i]) +
                                                " of member " + Quoted(names[i]) +
                                                " (only Primitive (0) and String (1))");
        }
    }
    int32_t classLibraryId = 0;
    const std::size_t at = in.Offset();
    if (!in.Int32(classLibraryId, "LibraryId of the class")) return false;
    if (classLibraryId != libraryId)
        return in.Fail(at, "class LibraryId " + std::to_string(classLibraryId) +
                               " does not name the BinaryLibrary (LibraryId " + std::to_string(libraryId) +
                               ")");
    return true;
}

// A string member: a BinaryObjectString with an id of its own, or ObjectNull.
bool ReadStringValue(Reader& in, const std::string& valueOf, std::set<int32_t>& objectIds, Value& value) {
    const std::size_t at = in.Offset();
    uint8_t type = 0;
    if (!in.Byte(type, "record type of " + valueOf)) return false;
    if (type == kRecordObjectNull) {
        value = Value::NullString();
        return true;
    }
    if (type != kRecordBinaryObjectString)
        return in.Fail(at, "unsupported record type " + Describe(type) + " for String " + valueOf +
                               " (only BinaryObjectString (6) and ObjectNull (10))");
    const std::size_t idAt = in.Offset();
    int32_t stringId = 0;
    if (!in.Int32(stringId, "ObjectId of " + valueOf)) return false;
    if (stringId == 0) return in.Fail(idAt, "ObjectId of " + valueOf + " is 0");
    if (!objectIds.insert(stringId).second)
        return in.Fail(idAt, "ObjectId " + std::to_string(stringId) + " of " + valueOf + " is already used");
    std::string s;
    if (!in.String(s, valueOf)) return false;
    value = Value::String(std::move(s));
    return true;
}

// The member values, in member order; string ids differ from each other and from the class's.
bool ReadMemberValues(Reader& in, const std::vector<std::string>& names, const std::vector<ValueKind>& kinds,
                      int32_t objectId, ClassRecord& record) {
    std::set<int32_t> objectIds{objectId};
    record.members.clear();
    record.members.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string valueOf = "value of member " + Quoted(names[i]);
        switch (kinds[i]) {
            case ValueKind::Int32: {
                int32_t v = 0;
                if (!in.Int32(v, valueOf)) return false;
                record.members.push_back({names[i], Value::Int32(v)});
                break;
            }
            case ValueKind::Boolean: {
                const std::size_t at = in.Offset();
                uint8_t b = 0;
                if (!in.Byte(b, valueOf)) return false;
                if (b > 1)
                    return in.Fail(at, "Boolean " + valueOf + " is " + std::to_string(b) + ", not 0 or 1");
                record.members.push_back({names[i], Value::Boolean(b == 1)});
                break;
            }
            case ValueKind::String:
            case ValueKind::NullString: {
                Value v = Value::NullString();
                if (!ReadStringValue(in, valueOf, objectIds, v)) return false;
                record.members.push_back({names[i], std::move(v)});
                break;
            }
        }
    }
    return true;
}

// The one class record this codec writes, framed by the header and MessageEnd, with nothing after.
bool ReadStream(Reader& in, ClassRecord& record) {
    int32_t rootId = 0, libraryId = 0, objectId = 0;
    std::size_t rootIdAt = 0;
    std::vector<std::string> names;
    std::vector<ValueKind> kinds;
    if (!ReadHeader(in, rootId, rootIdAt) || !ReadLibrary(in, record, libraryId) ||
        !ReadClassInfo(in, record, rootId, rootIdAt, objectId, names) ||
        !ReadMemberTypes(in, names, libraryId, kinds) ||
        !ReadMemberValues(in, names, kinds, objectId, record))
        return false;
    if (!in.RecordType(kRecordMessageEnd)) return false;
    if (in.Remaining() != 0)
        return in.Fail(in.Offset(), std::to_string(in.Remaining()) + " trailing byte(s) after MessageEnd");
    return true;
}

}  // namespace

// ---- Write and Read ---------------------------------------------------------------------

const Member* ClassRecord::Find(std::string_view name) const {
    for (const Member& m : members)
        if (m.name == name) return &m;
    return nullptr;
}

std::vector<uint8_t> Write(const ClassRecord& record) {
    if (record.members.size() >
        static_cast<std::size_t>(std::numeric_limits<int32_t>::max() - kFirstStringObjectId))
        throw std::invalid_argument("Nrbf: too many members");
    std::set<std::string_view> seen;
    for (const Member& m : record.members)
        if (!seen.insert(m.name).second)
            throw std::invalid_argument("Nrbf: duplicate member name '" + m.name + "'");

    Writer out;
    // 1. SerializationHeaderRecord
    out.Byte(kRecordSerializedStreamHeader);
    out.Int32(kRootObjectId);
    out.Int32(kHeaderId);
    out.Int32(kMajorVersion);
    out.Int32(kMinorVersion);

    // 2. BinaryLibrary
    out.Byte(kRecordBinaryLibrary);
    out.Int32(kLibraryId);
    out.String(record.libraryName, "library name");

    // 3. ClassWithMembersAndTypes
    out.Byte(kRecordClassWithMembersAndTypes);
    out.Int32(kRootObjectId);
    out.String(record.className, "class name");
    out.Int32(static_cast<int32_t>(record.members.size()));
    for (const Member& m : record.members) out.String(m.name, "member name");
    for (const Member& m : record.members)
        out.Byte(m.value.IsString() ? kBinaryTypeString : kBinaryTypePrimitive);
    for (const Member& m : record.members) {
        if (m.value.Kind() == ValueKind::Int32) out.Byte(kPrimitiveInt32);
        if (m.value.Kind() == ValueKind::Boolean) out.Byte(kPrimitiveBoolean);
    }
    out.Int32(kLibraryId);

    // 4. Member values
    int32_t nextStringId = kFirstStringObjectId;
    for (const Member& m : record.members) {
        switch (m.value.Kind()) {
            case ValueKind::Int32:
                out.Int32(m.value.AsInt32());
                break;
            case ValueKind::Boolean:
                out.Byte(m.value.AsBoolean() ? 1 : 0);
                break;
            case ValueKind::String:
                out.Byte(kRecordBinaryObjectString);
                out.Int32(nextStringId++);
                out.String(m.value.AsString(), "string value");
                break;
            case ValueKind::NullString:
                out.Byte(kRecordObjectNull);
                break;
        }
    }

    // 5. MessageEnd
    out.Byte(kRecordMessageEnd);
    return std::move(out.out);
}

ReadResult Read(std::span<const uint8_t> bytes) {
    ReadResult result;
    Reader in(bytes);
    if (ReadStream(in, result.record)) {
        result.ok = true;
    } else {
        result.error = in.error;
        result.errorOffset = in.errorOffset;
        result.record = ClassRecord{};
    }
    return result;
}

}  // namespace Zorvane::GameKit::Nrbf
