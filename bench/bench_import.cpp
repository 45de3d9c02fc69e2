// bench_import: a million CSV rows of the movie table's columns put into a new table by
// `sorvel import`, against GDAL's ogr2ogr writing a DBF (its shapefile driver) from the same CSV,
// with the column types given in a .csvt file beside it. Both run in each iteration; rows per
// second of each and their ratio. Variants: the tool's table with a production index of one tag
// (on the year), and a plot memo column (no ogr2ogr there: a shapefile has no memos).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr uint32_t kRows = 1'000'000;
#ifdef SORVEL_TOOL_PATH
constexpr const char* kTool = SORVEL_TOOL_PATH;
#else
constexpr const char* kTool = "sorvel";  // a build without the tool: the one on PATH
#endif

const char* const kTitles[] = {"Amadeus", "Casablanca", "Brazil", "Ran", "La Strada", "Alien", "Vertigo", "M"};
const char* const kStars[] = {"F. Murray Abraham, Tom Hulce", "Humphrey Bogart", "Jonathan Pryce, \"Sam\" Lowry",
                              "Tatsuya Nakadai", "Giulietta Masina, Anthony Quinn", ""};
const char* const kDirectors[] = {"Miloš Forman", "Michael Curtiz", "Terry Gilliam", "Akira Kurosawa",
                                  "Federico Fellini", "Pedro Almodóvar"};
// Miloš has no š in code page 850: the table keeps the director in ANSI text instead.
constexpr const char* kEncoding = "cp1252";

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// The CSV quoting of a text, for the values that hold a comma or a quote.
std::string Quoted(const std::string& text) {
  if (text.find_first_of(",\"") == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Plot(uint32_t row) {
  return Quoted("Film " + std::to_string(row) + ": a young composer's rivalry with an older one, told, years later, "
                "by the older one to a priest.");
}

// movies.csv (and movies.csvt, the column types for ogr2ogr), or movies-plot.csv with a plot.
const std::string& Csv(bool with_plot) {
  static std::string files[2];
  std::string& name = files[with_plot];
  if (!name.empty()) return name;
  name = std::filesystem::absolute(with_plot ? "movies-plot.csv" : "movies.csv").string();
  std::ofstream out(name, std::ios::binary);
  out << "title,year,color,runtime,stars,director,premiere" << (with_plot ? ",plot" : "") << "\n";
  std::string line;
  for (uint32_t n = 0; n < kRows; ++n) {
    line = kTitles[n % 8];
    line += ',';
    if (n % 97 != 0) line += std::to_string(1900 + n % 120);
    line += n % 2 ? ",T," : ",F,";
    line += std::to_string(60 + n % 140);
    line += ',';
    line += Quoted(kStars[n % 6]);
    line += ',';
    line += kDirectors[n % 6];
    line += ',';
    char date[16];
    std::snprintf(date, sizeof date, "%04u-%02u-%02u", 1900 + n % 120, 1 + n % 12, 1 + n % 28);
    line += date;
    if (with_plot) line += "," + Plot(n);
    line += '\n';
    out << line;
  }
  if (!with_plot) std::ofstream("movies.csvt") << "String(20),Integer(4),String(1),Integer(3),String(50),String(20),Date\n";
  return name;
}

double Seconds(const std::string& command, bool& failed) {
  const auto start = std::chrono::steady_clock::now();
  failed = Run(command) != 0 || failed;
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A new table as ./dev demo makes it, then the import into it.
std::string SorvelImport(const std::string& csv, bool tag) {
  const std::string tool = kTool;
  std::filesystem::remove("movie.dbf");
  std::filesystem::remove("movie.dbt");
  std::filesystem::remove("movie.mdx");
  std::string create = tool + " create movie.dbf --encoding " + kEncoding +
                       " 'title, C, 20, 0' 'year, N, 4, 0' 'color, L, 1, 0' 'runtime, N, 3, 0'"
                       " 'stars, C, 50, 0' 'director, C, 20, 0' 'plot, M, 10, 0' 'premiere, D, 10, 0'";
  if (tag) create += " && " + tool + " index movie.dbf 'YEAR,F,F,YEAR' ''";
  return create + " && " + tool + " --quiet import movie.dbf " + csv;
}

void Rates(benchmark::State& state, double sorvel_seconds, double ogr_seconds) {
  const double rows = static_cast<double>(kRows) * static_cast<double>(state.iterations());
  state.counters["sorvel_rows/s"] = rows / sorvel_seconds;
  if (ogr_seconds > 0) {
    state.counters["ogr2ogr_rows/s"] = rows / ogr_seconds;
    state.counters["ratio"] = ogr_seconds / sorvel_seconds;
  }
}

void Import(benchmark::State& state, bool with_plot, bool tag) {
  const std::string& csv = Csv(with_plot);
  const bool against_ogr = !with_plot && !tag;
  double sorvel_seconds = 0, ogr_seconds = 0;
  bool failed = false;
  for (auto _ : state) {
    const double seconds = Seconds(SorvelImport(csv, tag), failed);
    sorvel_seconds += seconds;
    if (against_ogr) {
      std::filesystem::remove_all("ogr");
      ogr_seconds += Seconds("ogr2ogr -f 'ESRI Shapefile' ogr " + csv, failed);
    }
    state.SetIterationTime(seconds);
  }
  if (failed) state.SkipWithError("sorvel import or ogr2ogr failed (ogr2ogr needs gdal-bin)");
  Rates(state, sorvel_seconds, ogr_seconds);
}

void BM_ImportAgainstOgr2ogr(benchmark::State& state) { Import(state, false, false); }
BENCHMARK(BM_ImportAgainstOgr2ogr)->Unit(benchmark::kMillisecond)->Iterations(2)->UseManualTime();

void BM_ImportWithTag(benchmark::State& state) { Import(state, false, true); }
BENCHMARK(BM_ImportWithTag)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_ImportWithPlot(benchmark::State& state) { Import(state, true, false); }
BENCHMARK(BM_ImportWithPlot)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
