// bench_sql: SQL over a million movie records: an equality on the title through its tag against
// a scan, and the exports to SQLite and to PostgreSQL against GDAL's ogr2ogr on the same table.
// PostgreSQL runs as a private cluster on a Unix socket in the benchmark's folder; the
// PostgreSQL benchmarks skip when it cannot be started.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/movie_table.h"
#include "dates/date_settings.h"
#include "engine/dbf4.h"
#include "engine/lifecycle.h"
#include "engine/svcommon.h"
#include "index/svndx.h"
#include "sqlite/dbf_vtab.h"
#include "sqlite/export.h"

namespace sorvel::bench {
namespace {

constexpr uint32_t kRecords = 1'000'000;

// The table, with tags on the title, its upper case, the year and director+title.
const std::string& MovieTable() {
  static const std::string name = [] {
    StartSorvel();
    date_settings.DateFormatCode = 1;
    date_settings.CenturyOn = true;
    SetRaiseErrors(true);
    const std::string file = std::filesystem::absolute("sqlmovie.dbf").string();
    WriteMovieTable(file, kRecords, 0);
    Select(1);
    USE(file + " EXCLUSIVE");
    MakeIndex({{"TITLE", "TITLE", "", false, false},
               {"UTITLE", "UPPER(TITLE)", "", false, false},
               {"YEAR", "YEAR", "", false, false},
               {"BYDIR", "DIRECTOR+TITLE", "", false, false}},
              "");
    SetProductionIndexFlag(CurrentWorkarea()->dbf, true);
    CloseArea();
    return file;
  }();
  return name;
}

int Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A private PostgreSQL cluster, started once; empty conninfo when it cannot be.
struct Cluster {
  std::string folder, bin, conninfo, user_prefix;
  Cluster() {
    for (int version = 20; version >= 11 && bin.empty(); --version) {
      const std::string candidate = "/usr/lib/postgresql/" + std::to_string(version) + "/bin";
      if (std::filesystem::exists(candidate + "/initdb")) bin = candidate;
    }
    char name[] = "/tmp/sorvel-bench-pg-XXXXXX";
    if (bin.empty() || !mkdtemp(name)) return;
    folder = name;
    // The server refuses to run as root.
    if (geteuid() == 0) {
      if (Run("chown nobody " + folder) != 0) return;
      user_prefix = "runuser -u nobody -- ";
    }
    if (Run(user_prefix + bin + "/initdb -D " + folder + "/data -A trust -U postgres -E UTF8 --locale=C --no-sync") != 0 ||
        Run(user_prefix + bin + "/pg_ctl -D " + folder + "/data -l " + folder + "/log -w -o '-k " + folder +
            " -c listen_addresses= -F' start") != 0) {
      return;
    }
    conninfo = "host=" + folder + " dbname=postgres user=postgres";
  }
  ~Cluster() {
    if (!conninfo.empty()) Run(user_prefix + bin + "/pg_ctl -D " + folder + "/data -m immediate -w stop");
    if (!folder.empty()) std::filesystem::remove_all(folder);
  }
  void Drop(const std::string& table) const {
    Run(bin + "/psql -X -q -h " + folder + " -U postgres -d postgres -c 'DROP TABLE IF EXISTS " + table + "'");
  }
};

const Cluster& PrivateCluster() {
  static const Cluster cluster;
  return cluster;
}

void CountTitle(benchmark::State& state, const char* where) {
  const std::string& table = MovieTable();
  sqlite3* db = nullptr;
  sqlite3_open(":memory:", &db);
  sql::RegisterDbfModule(db);
  sqlite3_exec(db, ("CREATE VIRTUAL TABLE movie USING dbf('" + table + "')").c_str(), nullptr, nullptr, nullptr);
  const std::string query = std::string("SELECT count(*) FROM movie WHERE ") + where;
  for (auto _ : state) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, query.c_str(), -1, &statement, nullptr);
    sqlite3_step(statement);
    benchmark::DoNotOptimize(sqlite3_column_int(statement, 0));
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
}

void BM_SqlTitleEqualsThroughTag(benchmark::State& state) { CountTitle(state, "title = 'Alien'"); }
BENCHMARK(BM_SqlTitleEqualsThroughTag)->Unit(benchmark::kMillisecond);

void BM_SqlTitleEqualsByScan(benchmark::State& state) {
  CountTitle(state, "+title = 'Alien'");
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SqlTitleEqualsByScan)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void Rate(benchmark::State& state) {
  state.counters["records/s"] =
      benchmark::Counter(static_cast<double>(kRecords) * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_ExportToSqlite(benchmark::State& state) {
  const std::string& table = MovieTable();
  sql::ExportSettings settings;
  for (auto _ : state) {
    std::filesystem::remove("export.db");
    sql::ExportToSqlite(table, "export.db", settings);
  }
  Rate(state);
}
BENCHMARK(BM_ExportToSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Ogr2ogrToSqlite(benchmark::State& state) {
  const std::string& table = MovieTable();
  for (auto _ : state) {
    std::filesystem::remove("ogr.db");
    if (Run("ogr2ogr -f SQLite ogr.db " + table) != 0) state.SkipWithError("ogr2ogr failed or is missing (gdal-bin)");
  }
  Rate(state);
}
BENCHMARK(BM_Ogr2ogrToSqlite)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Copies the table into the private cluster's `target` table, afresh each time.
void IntoPostgresql(benchmark::State& state, const std::string& target,
                    const std::function<void(const std::string& table, const std::string& conninfo)>& copy) {
  const std::string& table = MovieTable();
  const Cluster& cluster = PrivateCluster();
  if (cluster.conninfo.empty()) {
    state.SkipWithError("no private PostgreSQL cluster (Debian package postgresql)");
    for (auto _ : state) {
    }
    return;
  }
  for (auto _ : state) {
    state.PauseTiming();
    cluster.Drop(target);
    state.ResumeTiming();
    copy(table, cluster.conninfo);
  }
  Rate(state);
}

void BM_ExportToPostgresql(benchmark::State& state) {
  IntoPostgresql(state, "sqlmovie", [](const std::string& table, const std::string& conninfo) {
    sql::ExportToPostgresql(table, conninfo, sql::ExportSettings{});
  });
}
BENCHMARK(BM_ExportToPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Ogr2ogrToPostgresql(benchmark::State& state) {
  IntoPostgresql(state, "ogrmovie", [&](const std::string& table, const std::string& conninfo) {
    if (Run("ogr2ogr -f PostgreSQL 'PG:" + conninfo + "' -nln ogrmovie " + table) != 0) {
      state.SkipWithError("ogr2ogr failed or is missing (gdal-bin)");
    }
  });
}
BENCHMARK(BM_Ogr2ogrToPostgresql)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace sorvel::bench
