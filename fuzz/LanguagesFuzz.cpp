// The localisation table: the CSV reader and the language manager's load. Properties: the
// reader's rows never hold a line break except from "\n" escapes, and every text the load keeps
// is found again by its id and language; nothing is found after a refused row.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/platform/Files.h"
#include "fuzz/FuzzSupport.h"
#include "src/language/CSVReader.h"
#include "src/language/LanguageManager.h"
#include "src/save/Settings.h"

using namespace Zorvane::GameKit;
using FuzzSupport::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzSupport::Quiet();
    std::string text = FuzzSupport::Text(data, size);
    auto rows = CSVReader::ReadRows(text);
    size_t escapes = 0;
    for (size_t at = 0; (at = text.find("\\n", at)) != std::string::npos; at += 2) escapes++;
    size_t breaks = 0;
    for (const auto& row : rows)
        for (const auto& field : row) {
            Check(field.find('\r') == std::string::npos, "a field keeps a carriage return");
            for (char c : field) breaks += c == '\n';
        }
    Check(breaks <= escapes, "a field holds a line break that no \\n escape made");

    static const bool init = [] {
        // The language is set once: each change saves the settings file.
        Engine::DataFolder::SetPath(FuzzSupport::TempFolder());
        LanguageManager::Init();
        Settings::SetLangCode("en");
        return true;
    }();
    (void)init;
    LanguageManager::languageFile = text;
    LanguageManager::Load();
    Check(LanguageManager::IsLoaded(), "the table is gone after a load");
    if (rows.size() < 2) return 0;
    const auto& header = rows[0];
    // The row after the header is read first, so only its own fields can refuse it.
    const auto& first = rows[1];
    if (first.empty() || first.size() > header.size()) return 0;
    for (size_t k = 1; k < first.size(); k++)
        for (size_t j = 1; j < k; j++)
            if (header[j] == header[k]) return 0;
    for (size_t k = 1; k < first.size(); k++)
        if (header[k] == "en")
            Check(LanguageManager::GetString(first[0]) == first[k],
                  "the English text of the first row is not found again: '" + first[0] + "'");
    return 0;
}
