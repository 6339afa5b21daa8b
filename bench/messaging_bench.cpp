// Rendering a communication: a 20 KB Markdown body with placeholders turned
// into the framed, sanitised e-mail, beside a plain cmark render of the same
// text. Prints renders per second for both and the ratio, which shows what
// placeholder filling, sanitising, link rewriting and the frame cost.

#include <benchmark/benchmark.h>
#include <cmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "internal/infrastructure/templates/email_renderer.hpp"

namespace {

// Whole blocks are appended until the text reaches 20 * 1024 bytes, so it overshoots by less than
// one block and never ends inside a placeholder or a link.
std::string Communication() {
  const std::string block =
      "## Aviso para la casa {{house}}\n\n"
      "Estimado **{{name}}**, le recordamos que la cuota de *{{month}}* es de {{amount}} y vence el "
      "{{dueDate}}. Puede consultar el [reglamento](https://example.com/reglamento?casa={{house}}) o "
      "escribir a [la administración](mailto:admin@example.com).\n\n"
      "- Piscina: cerrada por mantenimiento el sábado.\n"
      "- Seguridad: el portón principal se abre con la nueva tarjeta.\n"
      "- Áreas comunes: reserve con 48 horas de anticipación.\n\n"
      "> Gracias por mantener sus pagos al día, {{name}}.\n\n"
      "1. Pague en línea.\n2. Envíe el comprobante.\n3. Conserve su recibo.\n\n"
      "Atentamente,  \nLa administración de {{tenantName}}\n\n---\n\n";
  std::string text;
  while (text.size() < 20 * 1024) text += block;
  return text;
}

// Keys carry their braces, matching the text literally. The name holds <, > and & so that filling
// it in also meets characters special to HTML. The map is built on the first call and then shared
// by reference, so later iterations don't pay for it.
const std::map<std::string, std::string>& Values() {
  static const std::map<std::string, std::string> kValues = {
      {"{{name}}", "María <Admin> & Co."}, {"{{house}}", "12B"},         {"{{month}}", "marzo 2025"},
      {"{{amount}}", "$50.00"},            {"{{dueDate}}", "2025-03-05"}, {"{{tenantName}}", "Villa Sol"},
  };
  return kValues;
}

void BM_RenderCommunication(benchmark::State& state) {
  const std::string text = Communication();
  auto renderer = tolvia::infrastructure::templates::NewEmailRenderer();
  std::size_t out = 0;
  for (auto _ : state) {
    auto html = renderer->RenderCommunication(text, Values());
    if (!html) {
      // SkipWithError only marks the run as failed; the break is what leaves the timing loop.
      state.SkipWithError(html.error().Text().c_str());
      break;
    }
    out = html->size();
    benchmark::DoNotOptimize(out);
  }
  // kIsRate divides the count by the run's elapsed time, which is CPU time by default, whereas the
  // closing ratio is taken from wall time; the two can differ slightly.
  state.counters["renders/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
  state.counters["input_bytes"] = static_cast<double>(text.size());
  state.counters["output_bytes"] = static_cast<double>(out);
}

// The baseline gets the same text with its placeholders unfilled, so cmark parses them as ordinary
// characters.
void BM_PlainCmark(benchmark::State& state) {
  const std::string text = Communication();
  for (auto _ : state) {
    char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(html);
    // cmark allocates the result and the caller owns it. Freeing it inside the loop keeps memory
    // flat and counts towards the measured time.
    std::free(html);
  }
  state.counters["renders/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

BENCHMARK(BM_RenderCommunication)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainCmark)->Unit(benchmark::kMicrosecond);

// The console report, keeping each benchmark's time per render for the ratio.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs) {
      // Aggregate rows such as mean or median are not single measurements, and zero iterations
      // would divide by zero below.
      if (run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
      // The accumulated time is in seconds whatever display unit is set: 0.5 s over 1000
      // iterations gives 0.0005 s per render.
      double seconds = run.real_accumulated_time / static_cast<double>(run.iterations);
      // With repetitions, the last one reported replaces the earlier ones.
      seconds_[run.run_name.function_name] = seconds;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void PrintRatio() const {
    auto full = seconds_.find("BM_RenderCommunication");
    auto plain = seconds_.find("BM_PlainCmark");
    // A benchmark filter can leave either entry out; then no ratio is printed.
    if (full == seconds_.end() || plain == seconds_.end() || plain->second <= 0) return;
    // For example, 0.002 s against 0.0005 s prints 500 and 2000 renders/s and a ratio of 4.00x.
    std::printf("\nframed, sanitised e-mail: %.0f renders/s; plain cmark: %.0f renders/s; "
                "ratio (e-mail time / cmark time): %.2fx\n",
                1.0 / full->second, 1.0 / plain->second, full->second / plain->second);
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Initialize has removed the flags it knows from argv, so whatever remains is an error.
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatio();
  benchmark::Shutdown();
  return 0;
}
