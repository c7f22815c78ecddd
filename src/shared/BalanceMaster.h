// BalanceMaster: tuning values that designers change in the shipped JSON asset "balance" without touching
// code. The values are the fields of BalanceData, filled from the JSON object by field name; code asks for a
// value by the field's name:
//   if (auto speed = BalanceMaster::GetDataByName<float>("mowerSpeed")) ...
//
// The game's BalanceData declares no fields yet, so at present the facility only loads the asset at start-up.
// The machinery (BalanceFields, BalanceStore) works on any record that lists its fields, which is how the
// look-up is exercised before the first real tuning value exists.
//
// Nothing here throws: a missing asset, a text that is not a JSON object, an unknown name or a value of
// another type is logged as an error and the caller gets none.
#pragma once

#include <any>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/core/JsonText.h"
#include "engine/core/Log.h"
#include "engine/scene/Registry.h"

namespace Zorvane::GameKit {

// One field of a balance record: how to set it from a JSON value and how to read it back.
template <typename R>
struct BalanceField {
    std::string name;
    // Sets the field from `value`; empty on success, else what was wrong with the value.
    std::function<std::string(R&, const Engine::Json&)> read;
    // The field's value; an empty std::any when the value is none (an unset optional field).
    std::function<std::any(const R&)> get;
};

// The field table of a balance record. A record lists its fields once:
//   static void Fields(BalanceFields<MyRecord>& f) { f.Field("speed", &MyRecord::speed); }
// Field types: anything scene data can hold (bool, numbers, text, vectors, colours, lists), and
// std::optional of those, whose unset state is the "none" a look-up passes on.
template <typename R>
class BalanceFields {
public:
    template <typename M>
    BalanceFields& Field(std::string name, M R::*member) {
        BalanceField<R> f;
        f.name = std::move(name);
        f.read = [member](R& r, const Engine::Json& v) { return ReadValue(r.*member, v); };
        f.get = [member](const R& r) { return ToAny(r.*member); };
        fields.push_back(std::move(f));
        return *this;
    }

    // Exact, case-sensitive; the first field of that name.
    const BalanceField<R>* Find(std::string_view name) const {
        for (const auto& f : fields)
            if (f.name == name) return &f;
        return nullptr;
    }
    const std::vector<BalanceField<R>>& All() const { return fields; }

    // The table of R, built once from R::Fields.
    static const BalanceFields& Of() {
        static const BalanceFields table = [] {
            BalanceFields t;
            R::Fields(t);
            return t;
        }();
        return table;
    }

private:
    template <typename T>
    struct IsOptional : std::false_type {};
    template <typename T>
    struct IsOptional<std::optional<T>> : std::true_type {};

    template <typename M>
    static std::string ReadValue(M& out, const Engine::Json& v) {
        if constexpr (IsOptional<M>::value) {
            if (v.is_null()) {
                out.reset();
                return {};
            }
            typename M::value_type inner{};
            std::string err = ReadValue(inner, v);
            if (err.empty()) out = std::move(inner);
            return err;
        } else {
            // Read into a copy so that a rejected value leaves the field at its default.
            M value = out;
            std::string err = Engine::ValueTraits<M>::Read(value, v, Engine::LoadContext{});
            if (err.empty()) out = std::move(value);
            return err;
        }
    }

    template <typename M>
    static std::any ToAny(const M& value) {
        if constexpr (IsOptional<M>::value) {
            return value ? std::any(*value) : std::any();
        } else {
            return std::any(value);
        }
    }

    std::vector<BalanceField<R>> fields;
};

// The state behind BalanceMaster, for any record type R with `static void Fields(BalanceFields<R>&)` and
// `static R GetDefaultData()`.
template <typename R>
class BalanceStore {
public:
    // Parses `text` (the content of the asset `assetName`) into a fresh record. Members named like a field
    // set it, other members are ignored, missing ones leave the default. A text that is not a JSON object
    // leaves the store uninitialised; a member whose value does not fit its field leaves that field at its
    // default. Both are logged with the asset's name. True when the store is initialised afterwards.
    bool Parse(std::string_view assetName, std::string_view text) {
        Clear();
        Engine::Json json;
        if (std::string error; !Engine::ParseJsonText(text, std::string(assetName), json, error)) {
            Engine::Log::Error(Describe(assetName) + " is not valid JSON: " + error);
            return false;
        }
        if (!json.is_object()) {
            Engine::Log::Error(Describe(assetName) + " does not hold a JSON object but " +
                               Engine::DescribeJson(json));
            return false;
        }
        R record = R::GetDefaultData();
        const auto& table = BalanceFields<R>::Of();
        for (auto it = json.begin(); it != json.end(); ++it) {
            const BalanceField<R>* f = table.Find(it.key());
            if (!f) continue;
            std::string err = f->read(record, it.value());
            if (!err.empty()) Engine::Log::Error(Describe(assetName) + ", field '" + it.key() + "': " + err);
        }
        data = std::move(record);
        initialized = true;
        return true;
    }

    template <typename T>
    std::optional<T> GetDataByName(std::string_view name) {
        if (!initialized || !data) {
            Engine::Log::Error("Balance data is not initialized!");
            return std::nullopt;
        }
        const BalanceField<R>* field = nullptr;
        if (auto it = hashtable.find(std::string(name)); it != hashtable.end()) {
            field = it->second;
        } else {
            field = BalanceFields<R>::Of().Find(name);
            if (!field) {
                // Not cached, so every later request for the name logs again.
                Engine::Log::Error("Field with name " + std::string(name) + " not found!");
                return std::nullopt;
            }
            hashtable.emplace(std::string(name), field);
        }
        std::any value = field->get(*data);
        if (!value.has_value()) return std::nullopt;
        if (const T* typed = std::any_cast<T>(&value)) return *typed;
        Engine::Log::Error("Field with name " + std::string(name) + " holds a value of another type!");
        return std::nullopt;
    }

    bool Initialized() const { return initialized; }
    // The parsed record, or null before a successful Parse.
    const R* Data() const { return data ? &*data : nullptr; }
    // How many names the look-up has cached.
    size_t CachedNames() const { return hashtable.size(); }

    // Back to the state before any Parse.
    void Clear() {
        initialized = false;
        data.reset();
        hashtable.clear();
    }

private:
    static std::string Describe(std::string_view assetName) {
        return "Balance file '" + std::string(assetName) + "'";
    }

    bool initialized = false;
    std::optional<R> data;
    std::unordered_map<std::string, const BalanceField<R>*> hashtable;
};

// The game's tuning values. None are declared yet; a field joins by a member with its default here and a
// line in Fields.
struct BalanceData {
    static void Fields(BalanceFields<BalanceData>&) {}
    static BalanceData GetDefaultData() { return BalanceData{}; }
};

class BalanceMaster {
public:
    BalanceMaster() = delete;

    static constexpr std::string_view AssetPath = "balance";

    // Start-up entry, right after the code is loaded: loads and parses the asset. Each call starts afresh.
    static void Init();
    // Init on a given text instead of the shipped asset (null: the asset is missing).
    static void InitFromText(const std::optional<std::string>& text);

    // The value of the field `name` of the parsed record, or none.
    template <typename T>
    static std::optional<T> GetDataByName(std::string_view name) {
        return Store().template GetDataByName<T>(name);
    }

    static bool Initialized() { return Store().Initialized(); }
    static const BalanceData* Data() { return Store().Data(); }
    // Back to the state before Init, for tests.
    static void Reset() { Store().Clear(); }

private:
    static BalanceStore<BalanceData>& Store();
};

}  // namespace Zorvane::GameKit
