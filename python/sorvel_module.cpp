// sorvel_module: the Python module `sorvel`, a thin layer over <sorvel/table.h>.
//   t = sorvel.open("movie.dbf")            Table; also a context manager
//   for rec in t: rec["TITLE"]              dict-like records in natural order
//   t.order("TITLE").seek("STAR")           records from the first key beginning with STAR
//   t.append({"TITLE": "x"}); t[5]          new record's number; record 5
//   with t.lock(5): t[5]["TITLE"] = "x"     a record lock held by the block
//   t.index({"TITLE": "UPPER(TITLE)"}); t.pack()
// Failures raise sorvel.Error with .code and the engine's full text. Calls that may wait (locks,
// writes, index builds, packing) let other Python threads run meanwhile.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>

#include "api/table.h"
#include "python/values.h"

namespace sorvel::python {
namespace py = pybind11;
namespace {

using Release = py::call_guard<py::gil_scoped_release>;

// A record as Python sees it: a read-only mapping of field names to values, except that
// assigning to a field writes it to the table at once (under the record's lock).
struct PyRecord {
  std::shared_ptr<Table> table;
  Record record;

  int number(const py::handle& key) const {
    if (py::isinstance<py::int_>(key)) return table->field_number(key.cast<int>());
    if (!py::isinstance<py::str>(key)) throw py::type_error("a field is named by str or numbered by int");
    try {
      return table->field_number(key.cast<std::string>());
    } catch (const Error&) {
      throw py::key_error(key.cast<std::string>());
    }
  }
  py::object get(const py::handle& key) const {
    const int field = number(key);
    return ToPython(record.value(field), table->fields()[field - 1]);
  }
  void set(const py::handle& key, const py::handle& value) {
    const int field = number(key);
    Value converted = FromPython(value);
    {
      py::gil_scoped_release release;
      table->update(record.recno(), {{field, converted}});
      record = table->read(record.recno());
    }
  }
  py::list keys() const {
    py::list names;
    for (const FieldInfo& field : table->fields()) names.append(field.name);
    return names;
  }
};

struct PyCursor {
  std::shared_ptr<Table> table;
  Cursor cursor;
  bool started = false;

  PyRecord next() {
    if (started && !cursor.at_end()) ++cursor;
    started = true;
    if (cursor.at_end()) throw py::stop_iteration();
    return {table, *cursor};
  }
};

struct PyOrder {
  std::shared_ptr<Table> table;
  Order order;
};

// A lock held while the with-block runs.
struct PyLock {
  std::shared_ptr<Table> table;
  std::optional<uint32_t> recno;  // none: the append lock
  std::optional<LockGuard> guard;

  PyLock& enter() {
    py::gil_scoped_release release;
    guard.emplace(recno ? table->lock(*recno) : table->lock_append());
    return *this;
  }
  void exit(const py::args&) { guard.reset(); }
};

OpenOptions Options(bool exclusive, bool read_only, const std::string& encoding, bool production_index,
                    double lock_timeout) {
  OpenOptions options;
  options.exclusive = exclusive;
  options.read_only = read_only;
  options.production_index = production_index;
  options.lock_timeout = std::chrono::milliseconds(static_cast<int64_t>(lock_timeout * 1000));
  if (encoding == "cp850" || encoding == "oem") {
    options.encoding = Encoding::kOem850;
  } else if (encoding == "cp1252" || encoding == "ansi") {
    options.encoding = Encoding::kAnsi1252;
  } else {
    throw py::value_error("encoding is cp850 (oem) or cp1252 (ansi), not " + encoding);
  }
  return options;
}

std::vector<TagInfo> TagsOf(const py::handle& tags) {
  std::vector<TagInfo> result;
  if (py::isinstance<py::dict>(tags)) {
    for (const auto& [name, key] : tags.cast<py::dict>()) {
      result.push_back({name.cast<std::string>(), key.cast<std::string>()});
    }
    return result;
  }
  for (const py::handle& tag : tags) result.push_back(tag.cast<TagInfo>());
  return result;
}

// The keyword arguments of open and create.
auto OpenArguments() {
  return std::make_tuple(py::kw_only(), py::arg("exclusive") = false, py::arg("read_only") = false,
                         py::arg("encoding") = "cp850", py::arg("production_index") = true,
                         py::arg("lock_timeout") = 10.0);
}

}  // namespace

PYBIND11_MODULE(sorvel, m) {
  m.doc() = "Reads and writes dBase tables (.dbf with .dbt/.fpt memos and .mdx indexes).";

  static py::exception<Error> error_type(m, "Error");
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      if (raised) std::rethrow_exception(raised);
    } catch (const Error& error) {
      py::object exception = py::reinterpret_borrow<py::object>(error_type.ptr())(error.what());
      exception.attr("code") = error.code();
      PyErr_SetObject(error_type.ptr(), exception.ptr());
    }
  });

  py::class_<FieldInfo>(m, "Field")
      .def_readonly("name", &FieldInfo::name)
      .def_property_readonly("type", [](const FieldInfo& f) { return std::string(1, f.type); })
      .def_readonly("length", &FieldInfo::length)
      .def_readonly("decimals", &FieldInfo::decimals)
      .def("__repr__", [](const FieldInfo& f) {
        return "Field(" + f.name + ", " + f.type + ", " + std::to_string(f.length) + ", " +
               std::to_string(f.decimals) + ")";
      });

  py::class_<TagInfo>(m, "Tag")
      .def(py::init([](std::string name, std::string key, std::string condition, bool descending, bool unique) {
             return TagInfo{std::move(name), std::move(key), std::move(condition), descending, unique};
           }),
           py::arg("name"), py::arg("key"), py::arg("condition") = "", py::arg("descending") = false,
           py::arg("unique") = false)
      .def_readonly("name", &TagInfo::name)
      .def_readonly("key", &TagInfo::key)
      .def_readonly("condition", &TagInfo::condition)
      .def_readonly("descending", &TagInfo::descending)
      .def_readonly("unique", &TagInfo::unique)
      .def("__repr__", [](const TagInfo& t) { return "Tag(" + t.name + ", " + t.key + ")"; });

  py::class_<PyRecord>(m, "Record")
      .def_property_readonly("recno", [](const PyRecord& r) { return r.record.recno(); })
      .def_property_readonly("deleted", [](const PyRecord& r) { return r.record.deleted(); })
      .def("__getitem__", &PyRecord::get)
      .def("__setitem__", &PyRecord::set)
      .def("__len__", [](const PyRecord& r) { return r.record.size(); })
      .def("__contains__", [](const PyRecord& r, const py::str& name) {
        try {
          r.table->field_number(name.cast<std::string>());
          return true;
        } catch (const Error&) {
          return false;
        }
      })
      .def("__iter__", [](const PyRecord& r) { return py::iter(r.keys()); })
      .def("keys", &PyRecord::keys)
      .def("values", [](const PyRecord& r) {
        py::list values;
        for (int n = 1; n <= r.record.size(); ++n) values.append(r.get(py::int_(n)));
        return values;
      })
      .def("items", [](const PyRecord& r) {
        py::list items;
        for (int n = 1; n <= r.record.size(); ++n) {
          items.append(py::make_tuple(r.table->fields()[n - 1].name, r.get(py::int_(n))));
        }
        return items;
      })
      .def("get", [](const PyRecord& r, const py::str& name, const py::object& otherwise) {
        try {
          return r.get(name);
        } catch (const py::key_error&) {
          return otherwise;
        }
      }, py::arg("name"), py::arg("default") = py::none())
      .def("__repr__", [](const PyRecord& r) {
        return "<sorvel.Record " + std::to_string(r.record.recno()) + ">";
      });

  py::class_<PyCursor>(m, "Cursor")
      .def("__iter__", [](PyCursor& c) -> PyCursor& { return c; })
      .def("__next__", &PyCursor::next)
      .def_property_readonly("found", [](const PyCursor& c) { return !c.cursor.at_end(); });

  py::class_<PyOrder>(m, "Order")
      .def_property_readonly("tag", [](const PyOrder& o) { return o.order.tag(); })
      .def("__iter__", [](const PyOrder& o) { return PyCursor{o.table, o.order.begin()}; })
      .def("seek", [](const PyOrder& o, const std::string& key, bool exact) {
        return PyCursor{o.table, o.order.seek(key, exact)};
      }, py::arg("key"), py::arg("exact") = false)
      .def("find", [](const PyOrder& o, const std::string& key, bool exact) -> std::optional<PyRecord> {
        std::optional<Record> found = o.order.find(key, exact);
        if (!found) return std::nullopt;
        return PyRecord{o.table, *found};
      }, py::arg("key"), py::arg("exact") = false);

  py::class_<PyLock>(m, "Lock")
      .def("__enter__", &PyLock::enter, py::return_value_policy::reference)
      .def("__exit__", &PyLock::exit);

  py::class_<Table, std::shared_ptr<Table>>(m, "Table")
      .def_property_readonly("path", &Table::path)
      .def_property_readonly("fields", &Table::fields)
      .def_property_readonly("tags", &Table::tags)
      .def("__len__", &Table::size)
      .def("__getitem__", [](const std::shared_ptr<Table>& t, uint32_t recno) {
        return PyRecord{t, t->read(recno)};
      })
      .def("__iter__", [](const std::shared_ptr<Table>& t) { return PyCursor{t, t->begin()}; })
      .def("order", [](const std::shared_ptr<Table>& t, const std::string& tag) {
        return PyOrder{t, t->order(tag)};
      })
      .def("natural", [](const std::shared_ptr<Table>& t) { return PyOrder{t, t->natural()}; })
      .def("append", [](Table& t, const py::dict& values) {
        Assignments assignments = AssignmentsOf(values);
        py::gil_scoped_release release;
        return t.append(assignments);
      }, py::arg("values") = py::dict())
      .def("update", [](Table& t, uint32_t recno, const py::dict& values) {
        Assignments assignments = AssignmentsOf(values);
        py::gil_scoped_release release;
        t.update(recno, assignments);
      })
      .def("delete", &Table::remove, Release())
      .def("recall", &Table::recall, Release())
      .def("lock", [](const std::shared_ptr<Table>& t, std::optional<uint32_t> recno) {
        return PyLock{t, recno, std::nullopt};
      }, py::arg("recno") = py::none(), "the record lock of recno, or the append lock")
      .def("memo_bytes", [](const Table& t, uint32_t recno, const std::string& field) {
        const Bytes bytes = t.memo_bytes(recno, field);
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      })
      .def("index", [](Table& t, const py::object& tags) {
        std::vector<TagInfo> definitions = TagsOf(tags);
        py::gil_scoped_release release;
        t.build_index(definitions);
      })
      .def("open_index", &Table::open_index, Release())
      .def("pack", &Table::pack, Release())
      .def("__enter__", [](const std::shared_ptr<Table>& t) { return t; })
      .def("__exit__", [](Table& t, const py::args&) { t.close(); })
      .def("close", &Table::close)
      .def("__repr__", [](const Table& t) { return "<sorvel.Table " + t.path() + ">"; });

  std::apply([&](auto... options) {
  m.def("open", [](const std::string& path, bool exclusive, bool read_only, const std::string& encoding,
                   bool production_index, double lock_timeout) {
    const OpenOptions options = Options(exclusive, read_only, encoding, production_index, lock_timeout);
    py::gil_scoped_release release;
    return std::make_shared<Table>(path, options);
  }, py::arg("path"), options...);

  m.def("create", [](const std::string& path, const std::vector<std::tuple<std::string, std::string, int, int>>& fields,
                     bool exclusive, bool read_only, const std::string& encoding, bool production_index,
                     double lock_timeout) {
    std::vector<FieldInfo> definitions;
    for (const auto& [name, type, length, decimals] : fields) {
      if (type.size() != 1) throw py::value_error("a field type is one letter: " + type);
      definitions.push_back({name, type[0], length, decimals});
    }
    const OpenOptions options = Options(exclusive, read_only, encoding, production_index, lock_timeout);
    py::gil_scoped_release release;
    return std::make_shared<Table>(Table::create(path, definitions, options));
  }, py::arg("path"), py::arg("fields"), options...);
  }, OpenArguments());
}

}  // namespace sorvel::python
