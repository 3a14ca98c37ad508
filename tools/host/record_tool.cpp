// Showing and setting the host's records by field name. The record is chosen by the file's
// size, or for a file not there yet by its name (CONFIG.* or TQDOOR.*).
#include "tools/host/record_tool.h"

#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "session/records.h"
#include "tools/common/options.h"

namespace fs = std::filesystem;

namespace {

constexpr int kUsageError = 2;
constexpr int kFileError = 1;

struct RecordKind {
  const char* name;  // as the host names the file
  size_t size;
  std::span<const FieldInfo> fields;
};

const RecordKind& NodeConfigKind() {
  static const RecordKind kind{"CONFIG", NodeConfigRecord::kSize, NodeConfigRecord::Fields()};
  return kind;
}
const RecordKind& DoorDropKind() {
  static const RecordKind kind{"TQDOOR", DoorDropRecord::kSize, DoorDropRecord::Fields()};
  return kind;
}

const RecordKind* KindBySize(uintmax_t size) {
  if (size == NodeConfigRecord::kSize) return &NodeConfigKind();
  if (size == DoorDropRecord::kSize) return &DoorDropKind();
  return nullptr;
}

const RecordKind* KindByName(const fs::path& path) {
  std::string name = path.filename().string();
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (name.starts_with("CONFIG.")) return &NodeConfigKind();
  if (name.starts_with("TQDOOR.")) return &DoorDropKind();
  return nullptr;
}

int Fail(int code, const std::string& message) {
  std::fprintf(stderr, "vorlix-host: %s\n", message.c_str());
  return code;
}

// ---- field access on raw bytes (the layout of session/records.h) ----
uint16_t StringCapacity(const FieldInfo& f) { return f.room - 1 > 255 ? 255 : f.room - 1; }

uint16_t ElementOffset(const FieldInfo& f, int index) {
  return static_cast<uint16_t>(f.offset + index * f.room);
}

// Code page 437 text for a terminal: control bytes as \xHH, the rest as UTF-8.
std::string ShowText(const uint8_t* p, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    if (p[i] < 0x20 || p[i] == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", p[i]);
      out += hex;
    } else if (p[i] < 0x80) {
      out += static_cast<char>(p[i]);
    } else {
      out += cp437::ToUtf8(p[i]);
    }
  }
  return out;
}

std::string ShowValue(const std::vector<uint8_t>& bytes, const FieldInfo& f, uint16_t offset) {
  const uint8_t* p = bytes.data() + offset;
  switch (f.kind) {
    case FieldKind::String: {
      int length = p[0] < StringCapacity(f) ? p[0] : StringCapacity(f);
      return ShowText(p + 1, length);
    }
    case FieldKind::Byte: return std::to_string(p[0]);
    case FieldKind::Bool: return p[0] != 0 ? "1" : "0";
    case FieldKind::Int32: {
      uint32_t v = 0;
      for (int i = 3; i >= 0; --i) v = v << 8 | p[i];
      return std::to_string(static_cast<int32_t>(v));
    }
    case FieldKind::Real: {
      uint64_t bits = 0;
      for (int i = 7; i >= 0; --i) bits = bits << 8 | p[i];
      double value;
      std::memcpy(&value, &bits, sizeof value);
      char text[64];
      auto result = std::to_chars(text, text + sizeof text, value);
      return std::string(text, result.ptr);
    }
  }
  return {};
}

std::optional<int64_t> ParseInteger(std::string_view text) {
  int base = 10;
  if (text.starts_with("$")) {
    text.remove_prefix(1);
    base = 16;
  } else if (text.starts_with("0x") || text.starts_with("0X")) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  int64_t value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
  return value;
}

// Writes one value; an error message when it does not fit the field.
std::optional<std::string> StoreValue(std::vector<uint8_t>& bytes, const FieldInfo& f,
                                      uint16_t offset, std::string_view text) {
  uint8_t* p = bytes.data() + offset;
  switch (f.kind) {
    case FieldKind::String: {
      // UTF-8 typed by the sysop: code page 437 glyphs become their bytes, the rest stays.
      std::string value = cp437::FromUtf8(text, 0);
      if (value.size() > StringCapacity(f))
        return "is " + std::to_string(value.size()) + " characters; it holds at most " +
               std::to_string(StringCapacity(f));
      p[0] = static_cast<uint8_t>(value.size());
      for (size_t i = 0; i < value.size(); ++i) p[1 + i] = static_cast<uint8_t>(value[i]);
      return std::nullopt;
    }
    case FieldKind::Byte:
    case FieldKind::Bool: {
      auto v = ParseInteger(text);
      int64_t high = f.kind == FieldKind::Bool ? 1 : 255;
      if (!v || *v < 0 || *v > high)
        return "needs a whole number from 0 to " + std::to_string(high) + ", not '" +
               std::string(text) + "'";
      p[0] = static_cast<uint8_t>(*v);
      return std::nullopt;
    }
    case FieldKind::Int32: {
      auto v = ParseInteger(text);
      if (!v || *v < INT32_MIN || *v > INT32_MAX)
        return "needs a 32-bit whole number, not '" + std::string(text) + "'";
      auto u = static_cast<uint32_t>(static_cast<int32_t>(*v));
      for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
      return std::nullopt;
    }
    case FieldKind::Real: {
      double value = 0;
      auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
      if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() ||
          !std::isfinite(value))
        return "needs a number, not '" + std::string(text) + "'";
      uint64_t bits;
      std::memcpy(&bits, &value, sizeof bits);
      for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(bits >> (8 * i));
      return std::nullopt;
    }
  }
  return "has an unknown kind";
}

// "Name" or "Name.k" for element k of an array field.
struct FieldRef {
  const FieldInfo* field = nullptr;
  uint16_t offset = 0;
};

std::optional<FieldRef> FindField(const RecordKind& kind, std::string_view name,
                                  std::string& error) {
  std::string_view base = name;
  std::optional<int64_t> index;
  if (auto dot = name.find('.'); dot != std::string_view::npos) {
    base = name.substr(0, dot);
    std::string_view digits = name.substr(dot + 1);
    int64_t k = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), k);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size()) {
      error = "bad element number in '" + std::string(name) + "'";
      return std::nullopt;
    }
    index = k;
  }
  for (const FieldInfo& f : kind.fields) {
    if (base != f.name) continue;
    if (f.count > 1 && !index) {
      error = std::string(f.name) + " is a list: name an element, " + f.name + ".0 to " + f.name +
              "." + std::to_string(f.count - 1);
      return std::nullopt;
    }
    if (f.count == 1 && index) {
      error = std::string(f.name) + " is not a list";
      return std::nullopt;
    }
    int k = index ? static_cast<int>(*index) : 0;
    if (index && (*index < 0 || *index >= f.count)) {
      error = std::string(f.name) + " has elements 0 to " + std::to_string(f.count - 1);
      return std::nullopt;
    }
    return FieldRef{&f, ElementOffset(f, k)};
  }
  error = "unknown field '" + std::string(base) + "' in a " + kind.name + " record";
  return std::nullopt;
}

bool ReadAll(const fs::path& path, std::vector<uint8_t>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The new contents go to a temporary file that is renamed over the old one.
bool WriteAll(const fs::path& path, const std::vector<uint8_t>& bytes) {
  fs::path temp = path;
  temp += ".tmp" + std::to_string(getpid());
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      fs::remove(temp, ignored);
      return false;
    }
  }
  std::error_code error;
  fs::rename(temp, path, error);
  if (error) fs::remove(temp, error);
  return !error;
}

}  // namespace

int RunShow(int argc, char** argv) {
  static const char kUsage[] =
      "usage: vorlix-host show FILE\n"
      "\n"
      "Prints every field of the host's record FILE, a CONFIG.<n> or a TQDOOR.<n>, as\n"
      "Field=Value lines (the record is told by the file's size).\n";
  if (std::optional<int> done = HelpOnly("show", kUsage, argc, argv)) return *done;
  if (argc - optind != 1) return Refuse("show", "expected one argument, the record's file");
  const fs::path path = argv[optind];
  std::vector<uint8_t> bytes;
  if (!ReadAll(path, bytes)) return Fail(kFileError, "cannot read " + path.string());
  const RecordKind* kind = KindBySize(bytes.size());
  if (kind == nullptr)
    return Fail(kUsageError, path.string() + " is " + std::to_string(bytes.size()) +
                                 " bytes: not a CONFIG (10000) or TQDOOR (1453) record");
  std::printf("# %s record, %zu bytes\n", kind->name, kind->size);
  for (const FieldInfo& f : kind->fields) {
    for (int k = 0; k < f.count; ++k) {
      std::string name = f.count > 1 ? std::string(f.name) + "." + std::to_string(k) : f.name;
      std::printf("%s=%s\n", name.c_str(), ShowValue(bytes, f, ElementOffset(f, k)).c_str());
    }
  }
  return 0;
}

int RunSet(int argc, char** argv) {
  static const char kUsage[] =
      "usage: vorlix-host set FILE Field=Value...\n"
      "\n"
      "Sets fields of the host's record FILE by name (Name.N for an element of an array field),\n"
      "as vorlix-host show prints them. A file not there yet is created as the record its name\n"
      "tells: CONFIG.<n> or TQDOOR.<n>. Nothing is written unless every assignment is good.\n";
  if (std::optional<int> done = HelpOnly("set", kUsage, argc, argv)) return *done;
  if (argc - optind < 2)
    return Refuse("set", "expected the record's file and at least one Field=Value");
  const int first = optind;
  const fs::path path = argv[first];
  std::vector<uint8_t> bytes;
  const RecordKind* kind = nullptr;
  std::error_code error;
  if (fs::exists(path, error)) {
    if (!ReadAll(path, bytes)) return Fail(kFileError, "cannot read " + path.string());
    kind = KindBySize(bytes.size());
    if (kind == nullptr)
      return Fail(kUsageError, path.string() + " is " + std::to_string(bytes.size()) +
                                   " bytes: not a CONFIG (10000) or TQDOOR (1453) record");
  } else {
    kind = KindByName(path);
    if (kind == nullptr)
      return Fail(kUsageError,
                  "cannot tell the record of a new file by its name: use CONFIG.<n> or TQDOOR.<n>");
    bytes.assign(kind->size, 0);
  }
  // Every assignment is checked before the file is touched.
  for (int i = first + 1; i < argc; ++i) {
    std::string_view assignment = argv[i];
    auto eq = assignment.find('=');
    if (eq == std::string_view::npos)
      return Fail(kUsageError, "expected Field=Value, not '" + std::string(assignment) + "'");
    std::string message;
    auto ref = FindField(*kind, assignment.substr(0, eq), message);
    if (!ref) return Fail(kUsageError, message);
    if (auto bad = StoreValue(bytes, *ref->field, ref->offset, assignment.substr(eq + 1)))
      return Fail(kUsageError, std::string(assignment.substr(0, eq)) + " " + *bad);
  }
  if (!WriteAll(path, bytes)) return Fail(kFileError, "cannot write " + path.string());
  return 0;
}
