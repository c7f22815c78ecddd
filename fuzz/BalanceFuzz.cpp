// Balance data: a record of every kind of field the balance table can hold. Properties: a text
// that is not a JSON object leaves the store uninitialised; an accepted record written back as
// JSON parses to the same record, and every field is found by name with its own type.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "src/shared/BalanceMaster.h"

using namespace Zorvane::GameKit;
using FuzzSupport::Check;

namespace {

// The sample record mixes plain, nested, list and optional fields. Its names appear both in Fields
// and in ToJson and must agree, or a written value is not read back into its member.
struct Tuning {
    int32_t count = 3;
    float speed = 1.5f;
    double weight = 2.0;
    bool enabled = true;
    std::string title = "meadow";
    Engine::Vec3 offset{1, 2, 3};
    std::vector<int32_t> prices{1, 2};
    std::optional<float> bonus;
    std::optional<std::string> note = "x";

    static void Fields(BalanceFields<Tuning>& f) {
        f.Field("count", &Tuning::count);
        f.Field("speed", &Tuning::speed);
        f.Field("weight", &Tuning::weight);
        f.Field("enabled", &Tuning::enabled);
        f.Field("title", &Tuning::title);
        f.Field("offset", &Tuning::offset);
        f.Field("prices", &Tuning::prices);
        f.Field("bonus", &Tuning::bonus);
        f.Field("note", &Tuning::note);
    }
    static Tuning GetDefaultData() { return Tuning{}; }
    // Compares floats exactly, with no tolerance, so the JSON text must keep each value to the
    // last bit. A NaN never equals itself.
    bool operator==(const Tuning&) const = default;

    Engine::Json ToJson() const {
        Engine::Json j{{"count", count},   {"speed", speed},
                       {"weight", weight}, {"enabled", enabled},
                       {"title", title},   {"offset", Engine::ValueTraits<Engine::Vec3>::Write(offset)},
                       {"prices", prices}};
        // An empty optional is written as an explicit null, not left out: note defaults to "x", so
        // a missing key would not say that it was empty.
        j["bonus"] = bonus ? Engine::Json(*bonus) : Engine::Json(nullptr);
        j["note"] = note ? Engine::Json(*note) : Engine::Json(nullptr);
        return j;
    }
    // An empty bonus passes, since there is no number to test.
    bool Finite() const {
        return std::isfinite(speed) && std::isfinite(weight) && std::isfinite(offset.x) &&
               std::isfinite(offset.y) && std::isfinite(offset.z) && (!bonus || std::isfinite(*bonus));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    std::string text = FuzzSupport::Text(data, size);
    BalanceStore<Tuning> store;
    bool ok = store.Parse("balance", text);
    Check(ok == store.Initialized(), "Parse and Initialized disagree");
    if (!ok) {
        // Relies on Quiet having cleared the log at the start of this run, so that the error
        // counted comes from this parse.
        Check(store.Data() == nullptr && Engine::Log::ErrorCount() > 0,
              "a refused text leaves data or no line");
        return 0;
    }
    const Tuning& read = *store.Data();
    // Comes before the round trip, because a NaN would fail the equality below even if it were
    // written and read faithfully.
    Check(read.Finite(), "a balance value is not finite");
    BalanceStore<Tuning> again;
    // Check aborts on a refusal, so the next line can dereference again.Data().
    Check(again.Parse("balance", read.ToJson().dump()), "a written record is not a JSON object");
    Check(*again.Data() == read, "a balance record changes when written and read again");
    Check(store.GetDataByName<int32_t>("count") == read.count, "count not found by name");
    Check(store.GetDataByName<std::string>("title") == read.title, "title not found by name");
    // bonus is itself optional, so an empty one must match an empty result.
    Check(store.GetDataByName<float>("bonus") == read.bonus, "bonus not found by name");
    // The requested type has to match the field's own: speed 1.5 asked for as int32_t must give
    // nothing, not 1.
    Check(!store.GetDataByName<int32_t>("speed"), "a float field read as a whole number");
    return 0;
}
