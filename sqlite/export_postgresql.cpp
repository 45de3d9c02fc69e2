// export_postgresql: the PostgreSQL writer: one transaction, the records through COPY in text
// form, each index under a savepoint so that one the server refuses is skipped alone.
#include <libpq-fe.h>

#include <cstdio>
#include <memory>

#include "sqlite/export.h"

namespace sorvel::sql {
namespace {

// Carries out the export steps as libpq calls on one connection. Begin opens the transaction,
// creates the table and puts the connection into COPY mode; Row gathers lines in a buffer that
// Flush sends once it holds 65536 bytes; EndRows sends the rest and ends the COPY. Only then can
// the connection take the ordinary commands of CreateIndex and Commit, so the calls must come in
// this order. Failures throw ExportError, and closing the connection without a COMMIT makes the
// server roll back.
constexpr size_t kCopyChunk = 1 << 16;

using Result = std::unique_ptr<PGresult, decltype(&PQclear)>;

// A value as COPY's text form writes it.
void AppendCopyText(std::string& out, const std::string& text) {
  // Tab separates columns, a line end closes the row and a backslash starts an escape, so none may
  // appear bare. The text \N is sent as \\N and so is not read as null.
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out.push_back(c);
    }
  }
}

// libpq's complaint about a connection string it cannot read quotes the string, which may hold a
// password: such a string is refused with a message of our own.
PGconn* Connect(const std::string& conninfo) {
  char* error = nullptr;
  // Parsed only as a check: PQconnectdb reads the string again, so the options are freed at once.
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  PQfreemem(error);
  if (!options) throw ExportError("cannot read the PostgreSQL connection string");
  PQconninfoFree(options);
  return PQconnectdb(conninfo.c_str());
}

class PostgresqlWriter : public ExportWriter {
 public:
  // owned_ is complete before the body runs, so PQfinish is called even when the constructor
  // throws.
  explicit PostgresqlWriter(const std::string& conninfo) : owned_(Connect(conninfo), PQfinish) {
    connection_ = owned_.get();
    if (!connection_ || PQstatus(connection_) != CONNECTION_OK) {
      throw ExportError("cannot connect to PostgreSQL: " + Message());
    }
    Run("SET client_encoding TO 'UTF8'");
  }

  Target target() const override { return Target::kPostgresql; }

  void Begin(const std::string& create_table, const std::string& table, const std::vector<Column>& columns,
             bool with_deleted) override {
    with_deleted_ = with_deleted;
    Run("BEGIN");
    Run(create_table);
    columns_ = columns;
    // No column list is given, so each row must supply its values in the table's column order, the
    // deletion flag last.
    Result result(PQexec(connection_, ("COPY " + QuoteIdentifier(table) + " FROM STDIN").c_str()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_COPY_IN) throw ExportError(Message());
  }

  void Row(const std::vector<Value>& values, bool deleted) override {
    for (size_t n = 0; n < values.size(); ++n) {
      if (n) buffer_.push_back('\t');
      const Value& value = values[n];
      switch (value.kind) {
        case Value::Kind::kNull:
          // COPY's default null mark; an empty text adds nothing between the tabs and stays
          // distinct from null.
          buffer_ += "\\N";
          break;
        case Value::Kind::kInteger:
          if (columns_[n].kind == ColumnKind::kLogical) buffer_ += value.integer ? "t" : "f";
          else buffer_ += std::to_string(value.integer);
          break;
        case Value::Kind::kReal: {
          char text[32];
          // 17 significant digits bring a double back exactly: 0.1 goes out as
          // 0.10000000000000001.
          std::snprintf(text, sizeof text, "%.17g", value.real);
          buffer_ += text;
          break;
        }
        case Value::Kind::kText:
          AppendCopyText(buffer_, value.text);
          break;
      }
    }
    if (with_deleted_) buffer_ += deleted ? "\tt" : "\tf";
    buffer_.push_back('\n');
    if (buffer_.size() >= kCopyChunk) Flush();
  }

  void EndRows() override {
    Flush();
    if (PQputCopyEnd(connection_, nullptr) != 1) throw ExportError(Message());
    Result result(PQgetResult(connection_), PQclear);
    // A value the server rejects is reported here, since PQputCopyData only tells whether data
    // could be sent.
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) throw ExportError(Message());
    while (PGresult* rest = PQgetResult(connection_)) PQclear(rest);
  }

  bool CreateIndex(const std::string& create_index, std::string& problem) override {
    // After an error PostgreSQL refuses further commands in the transaction until it is rolled
    // back, here only to this point.
    Run("SAVEPOINT tag_index");
    Result result(PQexec(connection_, create_index.c_str()), PQclear);
    if (PQresultStatus(result.get()) == PGRES_COMMAND_OK) {
      Run("RELEASE SAVEPOINT tag_index");
      return true;
    }
    // Taken before the next command replaces the connection's error text.
    problem = Message();
    Run("ROLLBACK TO SAVEPOINT tag_index");
    return false;
  }

  void Commit() override { Run("COMMIT"); }

 private:
  std::string Message() const {
    std::string message = connection_ ? PQerrorMessage(connection_) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    return message;
  }
  void Run(const std::string& sql) {
    Result result(PQexec(connection_, sql.c_str()), PQclear);
    if (PQresultStatus(result.get()) != PGRES_COMMAND_OK) throw ExportError(Message());
  }
  void Flush() {
    if (buffer_.empty()) return;
    if (PQputCopyData(connection_, buffer_.data(), static_cast<int>(buffer_.size())) != 1) {
      throw ExportError(Message());
    }
    buffer_.clear();
  }

  std::unique_ptr<PGconn, decltype(&PQfinish)> owned_;
  // Borrowed from owned_, which closes it.
  PGconn* connection_ = nullptr;
  std::vector<Column> columns_;
  std::string buffer_;
  bool with_deleted_ = false;
};

}  // namespace

ExportResult ExportToPostgresql(const std::string& table, const std::string& conninfo,
                                const ExportSettings& settings) {
  PostgresqlWriter writer(conninfo);
  return Export(table, writer, settings);
}

}  // namespace sorvel::sql
