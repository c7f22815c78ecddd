// Shaping one interface line, as the draw list does whenever a text or the language changes:
// a left-to-right line, an Arabic one (bidirectional levels, right-to-left shaping, visual
// order) and an Arabic one holding digits and a Latin name, each fitted into a button's box.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/ui/Fonts.h"
#include "engine/ui/TextShaper.h"

namespace {

void Shape(benchmark::State& state, const std::string& text, const std::string& language) {
    Engine::TextSettings s;
    s.fontSize = 40;
    s.language = language;
    s.alignment = Engine::TextAlignment::MiddleCenter;
    s.box = {320, 90};
    Engine::TextShaper::Shape(text, s);  // faces loaded before timing
    for (auto _ : state) benchmark::DoNotOptimize(Engine::TextShaper::ShapeToFit(text, s, 20));
    state.SetItemsProcessed(state.iterations());
}

void BM_ShapeEnglishLine(benchmark::State& state) {
    Shape(state, "Upgrade capacity", "en");
}
void BM_ShapeArabicLine(benchmark::State& state) {
    Shape(state, "زيادة السعة", "ar");
}
void BM_ShapeMixedArabicLine(benchmark::State& state) {
    Shape(state, "المستوى 12 في Verdalith", "ar");
}

}  // namespace

BENCHMARK(BM_ShapeEnglishLine);
BENCHMARK(BM_ShapeArabicLine);
BENCHMARK(BM_ShapeMixedArabicLine);
