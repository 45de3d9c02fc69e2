// sorvel_module: the Python module `sorvel`, a thin layer over <sorvel/table.h>.
//   t = sorvel.open("movie.dbf")            Table; also a context manager
//   for rec in t: rec["TITLE"]              records (dicts) in natural order, read in batches
//   t.order("TITLE").seek("STAR")           records from the first key beginning with STAR
//   t.append({"TITLE": "x"}); t[5]          new record's number; record 5
//   with t.lock(5): t[5]["TITLE"] = "x"     a record lock held by the block
//   t.index({"TITLE": "UPPER(TITLE)"}); t.pack()
// Failures raise sorvel.Error with .code and the engine's full text. Calls that may wait (locks,
// writes, index builds, packing) let other Python threads run meanwhile.
#include <pybind11/eval.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <optional>

#include "api/internal/table_state.h"
#include "api/table.h"
#include "python/values.h"

namespace sorvel::python {
namespace py = pybind11;
namespace {

using Release = py::call_guard<py::gil_scoped_release>;

// The Python side of a Table: the table and its field names as Python strings, made once.
struct PyTable {
  std::shared_ptr<Table> table;
  // In field order: names[n] belongs to field number n + 1. The strings are interned and shared as
  // dict keys by all records of the table.
  std::vector<py::object> names;

  // Creates Python strings, so the caller must hold the GIL.
  explicit PyTable(std::shared_ptr<Table> opened) : table(std::move(opened)) {
    for (const FieldInfo& field : table->fields()) {
      names.push_back(py::reinterpret_steal<py::object>(PyUnicode_InternFromString(field.name.c_str())));
    }
  }
  // The field's number from its name (any case) or number; KeyError for none.
  int number(const py::handle& key) const {
    // Integers go straight to the table's own lookup, outside the try block, so an Error from it
    // is not turned into a KeyError.
    if (py::isinstance<py::int_>(key)) return table->field_number(key.cast<int>());
    if (!py::isinstance<py::str>(key)) throw py::type_error("a field is named by str or numbered by int");
    try {
      // An Error for a name becomes KeyError, which is what dict users expect and what
      // Record.__contains__ catches to answer False.
      return table->field_number(key.cast<std::string>());
    } catch (const Error&) {
      throw py::key_error(key.cast<std::string>());
    }
  }
};
using TableRef = std::shared_ptr<PyTable>;

// Records are instances of sorvel.Record, a dict subclass defined below in Python, filled here in
// one step: reading a field is a plain dict lookup.
py::object& RecordType() {
  // Allocated once and never freed, so that no Python reference is dropped by static destructors
  // after the interpreter has shut down. It is empty until the module's initialisation stores the
  // class in it.
  static py::object* type = new py::object();
  return *type;
}

// Attribute names made once.
PyObject* Interned(const char* name) { return PyUnicode_InternFromString(name); }

// Makes the dict through the type's tp_new, then fills it with PyDict_SetItem. That call bypasses
// Record.__setitem__, which would write every value back to the table. The caller must hold the
// GIL.
py::object MakeRecord(const py::object& table_object, const PyTable& table, const Record& record) {
  static PyObject* const recno_name = Interned("recno");
  static PyObject* const deleted_name = Interned("deleted");
  static PyObject* const table_name = Interned("_table");
  static const py::tuple no_arguments;
  auto* type = reinterpret_cast<PyTypeObject*>(RecordType().ptr());
  // A new dict of the Record type without running __init__, which adds nothing.
  auto made = py::reinterpret_steal<py::object>(type->tp_new(type, no_arguments.ptr(), nullptr));
  // A null result means Python has already set an exception; error_already_set carries it on.
  if (!made) throw py::error_already_set();
  PyObject* dict = made.ptr();
  const std::vector<FieldInfo>& fields = table.table->fields();
  const std::vector<Value>& values = api::Access::values(record);
  // Fields, values and names run in parallel from 0, while record.value takes field numbers from
  // 1, hence n + 1 for memos.
  for (size_t n = 0; n < fields.size(); ++n) {
    // A memo's value is its block number until read.
    py::object value = fields[n].type == 'M' ? ToPython(record.value(static_cast<int>(n + 1)), fields[n])
                                             : ToPython(values[n], fields[n]);
    if (PyDict_SetItem(dict, table.names[n].ptr(), value.ptr()) != 0) throw py::error_already_set();
  }
  // These land in the slots the Record class declares. The _table reference keeps the Python table
  // alive as long as the record, which needs it to resolve names and to write.
  if (PyObject_SetAttr(dict, recno_name, py::int_(record.recno()).ptr()) != 0 ||
      PyObject_SetAttr(dict, deleted_name, record.deleted() ? Py_True : Py_False) != 0 ||
      PyObject_SetAttr(dict, table_name, table_object.ptr()) != 0) {
    throw py::error_already_set();
  }
  return made;
}

// Python source run at module initialisation. Keys are stored under the table's own field names; a
// lookup such as rec["title"] misses the dict, and __missing__ resolves it to the stored "TITLE".
// dict.get does not call __missing__, so it needs the exact name. After writing, __setitem__ reads
// the record again, so the dict shows the value as the table returns it, not as it was assigned.
constexpr const char* kRecordClass = R"(
class Record(dict):
    """One record: a dict of field names to values, with .recno and .deleted. Assigning to a field
    writes it to the table at once, under the record's lock (kept when a lock block holds it)."""
    __slots__ = ("recno", "deleted", "_table")

    def __missing__(self, key):
        name = self._table._field_name(key)
        return dict.__getitem__(self, name)

    def __contains__(self, key):
        try:
            self._table._field_name(key)
            return True
        except (KeyError, TypeError):
            return False

    def __setitem__(self, key, value):
        name = self._table._field_name(key)
        self._table.update(self.recno, {name: value})
        dict.__setitem__(self, name, self._table[self.recno][name])

    def __repr__(self):
        return f"<sorvel.Record {self.recno} {dict.__repr__(self)}>"


def _iterate(cursor):
    # Records come from the cursor a batch at a time: one call into the module per batch.
    while True:
        batch = cursor._next_batch()
        if not batch:
            return
        yield from batch
)";

struct PyCursor {
  // Keeps the Python table alive, and with it the PyTable that the raw pointer below refers to;
  // the two must be set from the same object.
  py::object table_object;
  const PyTable* table;
  Cursor cursor;
  // False while the cursor stands on a record that has not been handed out yet, as it does after
  // begin or seek.
  bool started = false;

  // The most records converted in one call from the Python generator.
  static constexpr size_t kBatch = 64;

  // The next records, up to a batch; empty at the end.
  py::list next_batch() {
    py::list batch;
    for (size_t n = 0; n < kBatch; ++n) {
      // The cursor moves just before the next record is needed, not after one is handed out, so
      // between batches it rests on the last record returned. With 100 records the calls give 64,
      // then 36, then an empty list, which ends _iterate. At the end it is not advanced again, so
      // further calls stay empty.
      if (started && !cursor.at_end()) ++cursor;
      started = true;
      if (cursor.at_end()) break;
      batch.append(MakeRecord(table_object, *table, *cursor));
    }
    return batch;
  }
};

py::object& IterateFunction() {
  static py::object* function = new py::object();
  return *function;
}

// A Python generator over the cursor's records.
py::object Iterate(PyCursor cursor) { return IterateFunction()(py::cast(std::move(cursor))); }

// Like PyCursor, pairs a raw table pointer with the Python object that keeps it valid, and hands
// both on to the cursors and records it makes.
struct PyOrder {
  py::object table_object;
  const PyTable* table;
  Order order;
};

// A lock held while the with-block runs.
struct PyLock {
  // Shares ownership, so the table object outlives the lock even when Python drops its own
  // reference inside the block.
  TableRef table;
  std::optional<uint32_t> recno;  // none: the append lock
  // Empty until enter runs; making the Lock object takes no lock.
  std::optional<LockGuard> guard;

  PyLock& enter() {
    // Taking the lock may wait, and the thread that holds it may need the GIL before it can let
    // go, so the GIL is released meanwhile.
    py::gil_scoped_release release;
    guard.emplace(recno ? table->table->lock(*recno) : table->table->lock_append());
    return *this;
  }
  // Releases the lock at once instead of waiting for the object to be collected. It returns None
  // to Python, so an exception raised in the with-block carries on.
  void exit(const py::args&) { guard.reset(); }
};

// Turns the Python keyword arguments into engine options. The encoding names are compared exactly,
// so "CP850" raises ValueError.
OpenOptions Options(bool exclusive, bool read_only, const std::string& encoding, bool production_index,
                    double lock_timeout) {
  OpenOptions options;
  options.exclusive = exclusive;
  options.read_only = read_only;
  options.production_index = production_index;
  // Seconds to whole milliseconds, cut off towards zero: 0.25 becomes 250 and 0.0005 becomes 0.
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

// Accepts two shapes: a dict of tag name to key expression, which leaves the other tag settings at
// their defaults, or an iterable of Tag objects, which can carry a condition, descending and
// unique.
std::vector<TagInfo> TagsOf(const py::handle& tags) {
  std::vector<TagInfo> result;
  if (py::isinstance<py::dict>(tags)) {
    for (const auto& [name, key] : tags.cast<py::dict>()) {
      result.push_back({name.cast<std::string>(), key.cast<std::string>()});
    }
    return result;
  }
  // The cast throws for an item that is not a Tag.
  for (const py::handle& tag : tags) result.push_back(tag.cast<TagInfo>());
  return result;
}

// The keyword arguments of open and create.
auto OpenArguments() {
  // Everything after kw_only must be passed by name. The order here must match the parameters of
  // the open and create lambdas, because pybind11 pairs names with parameters by position.
  return std::make_tuple(py::kw_only(), py::arg("exclusive") = false, py::arg("read_only") = false,
                         py::arg("encoding") = "cp850", py::arg("production_index") = true,
                         py::arg("lock_timeout") = 10.0);
}

}  // namespace

PYBIND11_MODULE(sorvel, m) {
  m.doc() = "Reads and writes dBase tables (.dbf with .dbt/.fpt memos and .mdx indexes).";

  // Static so that the translator below, a lambda without captures, can reach it.
  static py::exception<Error> error_type(m, "Error");
  py::register_exception_translator([](std::exception_ptr raised) {
    try {
      // Exceptions other than Error leave this function uncaught, and pybind11 offers them to its
      // other translators.
      if (raised) std::rethrow_exception(raised);
    } catch (const Error& error) {
      // Builds the exception object itself, since code has to be set on the instance before it is
      // raised.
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

  // Iterating a Cursor passes the same Python object to the generator, so it goes on from where
  // the cursor stands. The found property is tested on the current position: after seek it tells
  // whether a record was reached, and it turns false once iteration has run to the end.
  py::class_<PyCursor>(m, "Cursor")
      .def("__iter__", [](const py::object& self) { return IterateFunction()(self); })
      .def("_next_batch", &PyCursor::next_batch)
      .def_property_readonly("found", [](const PyCursor& c) { return !c.cursor.at_end(); });

  // Each iteration calls begin again and so starts afresh, unlike iterating a Cursor.
  py::class_<PyOrder>(m, "Order")
      .def_property_readonly("tag", [](const PyOrder& o) { return o.order.tag(); })
      .def("__iter__", [](const PyOrder& o) { return Iterate(PyCursor{o.table_object, o.table, o.order.begin()}); })
      .def("seek", [](const PyOrder& o, const std::string& key, bool exact) {
        return PyCursor{o.table_object, o.table, o.order.seek(key, exact)};
      }, py::arg("key"), py::arg("exact") = false)
      .def("find", [](const PyOrder& o, const std::string& key, bool exact) {
        std::optional<Record> found = o.order.find(key, exact);
        // Wrapped in py::object because both returns of the lambda must have the same type.
        if (!found) return py::object(py::none());
        return MakeRecord(o.table_object, *o.table, *found);
      }, py::arg("key"), py::arg("exact") = false);

  // The reference policy makes "with ... as" yield this same Lock, which owns the guard, and not a
  // copy of it.
  py::class_<PyLock>(m, "Lock")
      .def("__enter__", &PyLock::enter, py::return_value_policy::reference)
      .def("__exit__", &PyLock::exit);

  // Held by shared_ptr so that Lock can share ownership. Methods that make records, cursors or
  // orders take self as a Python object, because the results keep a reference to it.
  py::class_<PyTable, TableRef>(m, "Table")
      .def_property_readonly("path", [](const PyTable& t) { return t.table->path(); })
      .def_property_readonly("fields", [](const PyTable& t) { return t.table->fields(); })
      .def_property_readonly("tags", [](const PyTable& t) { return t.table->tags(); })
      .def("__len__", [](const PyTable& t) { return t.table->size(); })
      .def("__getitem__", [](const py::object& self, uint32_t recno) {
        // The number is unsigned, so t[-1] fails in argument conversion and does not count from
        // the end.
        const PyTable& t = self.cast<const PyTable&>();
        return MakeRecord(self, t, t.table->read(recno));
      })
      .def("__iter__", [](const py::object& self) {
        const PyTable& t = self.cast<const PyTable&>();
        return Iterate(PyCursor{self, &t, t.table->begin()});
      })
      .def("order", [](const py::object& self, const std::string& tag) {
        const PyTable& t = self.cast<const PyTable&>();
        return PyOrder{self, &t, t.table->order(tag)};
      })
      .def("natural", [](const py::object& self) {
        const PyTable& t = self.cast<const PyTable&>();
        return PyOrder{self, &t, t.table->natural()};
      })
      .def("append", [](PyTable& t, const py::dict& values) {
        // Reading the dict needs the GIL, so all values are converted before it is released for
        // the write. A value of an unsupported type therefore raises before the table is touched.
        Assignments assignments = AssignmentsOf(values);
        py::gil_scoped_release release;
        return t.table->append(assignments);
      }, py::arg("values") = py::dict())
      .def("update", [](PyTable& t, uint32_t recno, const py::dict& values) {
        Assignments assignments = AssignmentsOf(values);
        py::gil_scoped_release release;
        t.table->update(recno, assignments);
      })
      .def("delete", [](PyTable& t, uint32_t recno) { t.table->remove(recno); }, Release())
      .def("recall", [](PyTable& t, uint32_t recno) { t.table->recall(recno); }, Release())
      .def("lock", [](const TableRef& t, std::optional<uint32_t> recno) {
        // Only describes the lock; __enter__ takes it, so t.lock(5) outside a with statement locks
        // nothing.
        return PyLock{t, recno, std::nullopt};
      }, py::arg("recno") = py::none(), "the record lock of recno, or the append lock")
      .def("memo_bytes", [](const PyTable& t, uint32_t recno, const std::string& field) {
        const Bytes bytes = t.table->memo_bytes(recno, field);
        return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      })
      .def("index", [](PyTable& t, const py::object& tags) {
        // Copied into C++ objects first, because Python objects must not be touched once the GIL
        // is released.
        std::vector<TagInfo> definitions = TagsOf(tags);
        py::gil_scoped_release release;
        t.table->build_index(definitions);
      })
      .def("open_index", [](PyTable& t, const std::string& path) { t.table->open_index(path); }, Release())
      .def("pack", [](PyTable& t) { t.table->pack(); }, Release())
      .def("close", [](PyTable& t) { t.table->close(); })
      .def("_field_name", [](const PyTable& t, const py::handle& key) { return t.names[t.number(key) - 1]; })
      .def("__enter__", [](const TableRef& t) { return t; })
      .def("__exit__", [](PyTable& t, const py::args&) { t.table->close(); })
      .def("__repr__", [](const PyTable& t) { return "<sorvel.Table " + t.table->path() + ">"; });

  // Defines Record and _iterate in the module's namespace. The two lines below then store them for
  // MakeRecord and Iterate, which must not run before that.
  py::exec(kRecordClass, m.attr("__dict__"));
  RecordType() = m.attr("Record");
  IterateFunction() = m.attr("_iterate");

  // Unpacks the shared keyword arguments into both definitions, so open and create take the same
  // options with the same defaults.
  std::apply([&](auto... options) {
  m.def("open", [](const std::string& path, bool exclusive, bool read_only, const std::string& encoding,
                   bool production_index, double lock_timeout) {
    const OpenOptions options = Options(exclusive, read_only, encoding, production_index, lock_timeout);
    // Other threads run while the file is opened. If that throws, unwinding takes the GIL back
    // before the exception is translated.
    py::gil_scoped_release release;
    auto table = std::make_shared<Table>(path, options);
    // The PyTable constructor makes Python strings, so the GIL is needed again here.
    py::gil_scoped_acquire acquire;
    return std::make_shared<PyTable>(std::move(table));
  }, py::arg("path"), options...);

  m.def("create", [](const std::string& path, const std::vector<std::tuple<std::string, std::string, int, int>>& fields,
                     bool exclusive, bool read_only, const std::string& encoding, bool production_index,
                     double lock_timeout) {
    std::vector<FieldInfo> definitions;
    for (const auto& [name, type, length, decimals] : fields) {
      // Each field is a tuple such as ("TITLE", "C", 30, 0). Only the length of the type is
      // checked here, so "Char" raises ValueError.
      if (type.size() != 1) throw py::value_error("a field type is one letter: " + type);
      definitions.push_back({name, type[0], length, decimals});
    }
    const OpenOptions options = Options(exclusive, read_only, encoding, production_index, lock_timeout);
    py::gil_scoped_release release;
    auto table = std::make_shared<Table>(Table::create(path, definitions, options));
    py::gil_scoped_acquire acquire;
    return std::make_shared<PyTable>(std::move(table));
  }, py::arg("path"), py::arg("fields"), options...);
  }, OpenArguments());
}

}  // namespace sorvel::python
