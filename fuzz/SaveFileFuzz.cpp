// The save-file reader: any bytes are refused with a message or read as a record that the writer
// encodes canonically (a second encode gives the same bytes) and that decodes back equal.
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "src/save/Nrbf.h"
#include "src/save/SaveLoad.h"

namespace Nrbf = Zorvane::GameKit::Nrbf;
using FuzzSupport::Check;
using Zorvane::GameKit::SaveLoad;

namespace {

template <typename T>
void SaveRecordRoundTrip(std::span<const uint8_t> bytes) {
    auto decoded = SaveLoad::Decode<T>(bytes);
    if (decoded.status == SaveLoad::DecodeStatus::Bad) {
        Check(!decoded.error.empty(), "a refused save file names no reason");
        return;
    }
    if (decoded.status != SaveLoad::DecodeStatus::Ok) return;
    std::vector<uint8_t> encoded;
    try {
        encoded = SaveLoad::Encode(decoded.record);
    } catch (const std::invalid_argument& e) {
        Check(false, std::string("an accepted save record cannot be written again: ") + e.what());
    }
    auto again = SaveLoad::Decode<T>(encoded);
    Check(again.status == SaveLoad::DecodeStatus::Ok, "a written save record is refused: " + again.error);
    Check(again.record == decoded.record, "a save record changes when written and read again");
    Check(SaveLoad::Encode(again.record) == encoded, "a save record re-encodes to other bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    std::span<const uint8_t> bytes(data, size);
    Nrbf::ReadResult read = Nrbf::Read(bytes);
    if (!read.ok) {
        Check(!read.error.empty() && read.errorOffset <= size, "a refused stream has no reason or place");
    } else {
        std::vector<uint8_t> canonical;
        try {
            canonical = Nrbf::Write(read.record);
        } catch (const std::invalid_argument& e) {
            Check(false, std::string("an accepted stream cannot be written again: ") + e.what());
        }
        Nrbf::ReadResult back = Nrbf::Read(canonical);
        Check(back.ok && back.record == read.record, "a record does not survive write and read");
        Check(Nrbf::Write(back.record) == canonical, "a record re-encodes to other bytes");
        // Only the object ids may differ from the canonical form, and they are fixed-width.
        Check(canonical.size() == size, "an accepted stream is not the length of its canonical form");
    }
    SaveRecordRoundTrip<Zorvane::GameKit::ProgressData>(bytes);
    SaveRecordRoundTrip<Zorvane::GameKit::SettingsData>(bytes);
    return 0;
}
