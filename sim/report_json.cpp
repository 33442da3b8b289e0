/*
 * Serialises a Report as one line of JSON, walking its fields in a fixed order and appending each
 * to a JsonWriter. The writer keeps just the text so far and a comma flag, so the calling code
 * must itself match each open with the right close and follow each key with one value. Optional
 * sections appear when their field is set or their flag is true.
 */
#include "sim/report_json.h"

#include "host/hex.h"

namespace tavrine::sim {
namespace {

// There is no stack of open containers: first_ alone places the commas. It is true at the start,
// after an opening bracket and after a key, and false after a value or a closing bracket. So
// open('{'), key("a"), number(1), key("b"), number(2), close('}') gives {"a": 1, "b": 2}.
class JsonWriter {
 public:
  // Moves the buffer out, so it can be called only on an rvalue: the caller writes
  // std::move(json).text() and is then done with the writer.
  std::string text() && { return std::move(out_); }

  void open(char bracket) {
    separate();
    out_ += bracket;
    first_ = true;
  }
  void close(char bracket) {
    out_ += bracket;
    // The closed container is itself an item of the one around it, so what follows needs a comma,
    // even when the container was empty and first_ was still true.
    first_ = false;
  }
  void key(const char* name) {
    separate();
    quoted(name);
    out_ += ": ";
    first_ = true;  // the value follows without a comma
  }
  void number(uint64_t value) {
    separate();
    out_ += std::to_string(value);
  }
  void boolean(bool value) {
    separate();
    out_ += value ? "true" : "false";
  }
  void string(std::string_view text) {
    separate();
    quoted(text);
  }

 private:
  void quoted(std::string_view text) {
    out_ += '"';
    // As unsigned char, bytes from 0x80 up stay positive and take the upper test, not the one for
    // control characters. Each byte outside printable ASCII is escaped as a code point of its own,
    // which keeps the output pure ASCII.
    for (unsigned char c : text) {
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += static_cast<char>(c);
      } else if (c < 0x20 || c >= 0x7F) {
        out_ += "\\u" + host::hex_digits(c, 4);
      } else {
        out_ += static_cast<char>(c);
      }
    }
    out_ += '"';
  }

  void separate() {
    if (!first_) out_ += ", ";
    first_ = false;
  }

  std::string out_;
  bool first_ = true;
};

// Adds its keys to the object that the caller has open, without brackets of its own, so the stop
// state lands at the top level and the entry state inside "kernel_entry" under the same key names.
void write_state(JsonWriter& json, const CpuState& state) {
  json.key("pc");
  json.number(state.pc);
  json.key("regs");
  json.open('{');
  for (size_t i = 0; i < state.regs.size(); ++i) {
    json.key(register_names[i]);
    json.number(state.regs[i]);
  }
  json.close('}');
  json.key("cp0");
  json.open('{');
  for (const auto& [name, value] :
       {std::pair{"status", state.cp0.status}, std::pair{"cause", state.cp0.cause},
        std::pair{"count", state.cp0.count}, std::pair{"compare", state.cp0.compare},
        std::pair{"watchlo", state.cp0.watchlo}, std::pair{"watchhi", state.cp0.watchhi}}) {
    json.key(name);
    json.number(value);
  }
  json.close('}');
}

// Two digits a byte, high nibble first: the bytes 0x0D 0x0A give "0d0a", and no bytes give an
// empty string.
std::string lower_hex(const std::vector<uint8_t>& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string text;
  text.reserve(bytes.size() * 2);
  for (uint8_t byte : bytes) {
    text += digits[byte >> 4];
    text += digits[byte & 15];
  }
  return text;
}

}  // namespace

std::string report_json(const Report& report) {
  JsonWriter json;
  json.open('{');
  json.key("outcome");
  json.string(outcome_name(report.outcome));
  write_state(json, report.state);
  json.key("kernel_entered");
  json.boolean(report.kernel_entered);
  if (report.at_kernel_entry) {
    json.key("kernel_entry");
    json.open('{');
    write_state(json, *report.at_kernel_entry);
    json.close('}');
  }
  if (report.fault) {
    json.key("fault");
    json.open('{');
    json.key("kind");
    json.string(fault_kind_name(report.fault->kind));
    json.key("description");
    json.string(report.fault->description);
    if (report.fault->address) {
      json.key("address");
      json.number(*report.fault->address);
    }
    json.close('}');
  }
  json.key("console_hex");
  json.string(lower_hex(report.console));
  json.key("uart_violations");
  json.open('[');
  for (const std::string& violation : report.uart_violations) json.string(violation);
  json.close(']');
  if (report.instructions) {
    json.key("instructions");
    json.number(*report.instructions);
  }
  // The flag decides, not the lists: a traced run that met no cache instruction still gets these
  // keys, with a zero count and empty arrays. The CP0 writes depend on the same flag.
  if (report.cache_traced) {
    json.key("cache_operations");
    json.number(report.cache_operations);
    json.key("cache_runs");
    json.open('[');
    for (const CacheRun& run : report.cache_runs) {
      json.open('{');
      json.key("first");
      json.number(run.first);
      json.key("last");
      json.number(run.last);
      json.key("lines");
      json.number(run.lines);
      json.key("ops");
      json.open('[');
      for (uint8_t op : run.ops) json.number(op);
      json.close(']');
      json.close('}');
    }
    json.close(']');
    json.key("syncs");
    json.open('[');
    for (uint64_t before : report.syncs) json.number(before);
    json.close(']');
    json.key("cp0_writes");
    json.open('[');
    for (const Cp0Write& write : report.cp0_writes) {
      json.open('{');
      json.key("pc");
      json.number(write.pc);
      json.key("reg");
      json.number(write.reg);
      json.key("sel");
      json.number(write.select);
      json.key("value");
      json.number(write.value);
      json.close('}');
    }
    json.close(']');
  }
  if (report.watched) {
    json.key("watch_count");
    json.number(report.watch_count);
    json.key("watch_hits");
    json.open('[');
    for (const WatchHit& hit : report.watch_hits) {
      json.open('{');
      json.key("kind");
      json.string(hit.kind == AccessKind::write ? "write" : "read");
      json.key("addr");
      json.number(hit.address);
      json.key("size");
      json.number(hit.size);
      json.key("pc");
      json.number(hit.pc);
      json.close('}');
    }
    json.close(']');
  }
  json.close('}');
  return std::move(json).text() + "\n";
}

}  // namespace tavrine::sim
