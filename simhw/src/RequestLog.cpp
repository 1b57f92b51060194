// The request log: one line of JSON per open and request of every process
// of the root. A device request writes its line field by field (no
// document is built for it): the log is written on every request and read
// only by tests.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstring>

#include "LogWriter.h"
#include "SharedLog.h"
#include "Requests.h"
#include "Store.h"
#include "simhw/RequestLog.h"

namespace simhw {

using nlohmann::json;

namespace {

// Writes a line into a buffer the caller keeps (its thread's, from line to
// line), grown only when a line needs more: a request allocates nothing for
// its line, and each piece is one copy behind one bounds check (the line is
// written on every request).
class LineWriter {
 public:
  explicit LineWriter(std::string& buf) : buf_(buf), at_(buf.data()), end_(buf.data() + buf.size()) {}
  std::string_view line() const { return {buf_.data(), static_cast<size_t>(at_ - buf_.data())}; }

  void raw(std::string_view text) {
    room(text.size());
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void raw(char c) {
    room(1);
    *at_++ = c;
  }
  void number(uint64_t v) {
    room(24);
    if (v < 10) {  // most of a line's numbers (statuses, counts, flags)
      *at_++ = static_cast<char>('0' + v);
      return;
    }
    at_ = std::to_chars(at_, at_ + 24, v).ptr;
  }
  void signedNumber(int64_t v) {
    room(24);
    at_ = std::to_chars(at_, at_ + 24, v).ptr;
  }
  // A JSON string; bytes outside printable ASCII are escaped as code
  // points 0-255, so that any device name gives a valid line.
  void string(std::string_view text) {
    room(text.size() * 6 + 2);  // every byte escaped at worst
    char* at = at_;
    *at++ = '"';
    // Runs of bytes that need no escape (most of any name) are copied whole.
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
      // Eight bytes at a time while none needs an escape, then byte by
      // byte up to the one that does.
      for (uint64_t w; end - p >= 8 && (std::memcpy(&w, p, 8), !anyEscaped(w)); p += 8, at += 8) std::memcpy(at, p, 8);
      while (p < end && kPlain[static_cast<unsigned char>(*p)]) *at++ = *p++;
      if (p == end) break;
      const auto b = static_cast<unsigned char>(*p++);
      if (b == '"' || b == '\\') {
        *at++ = '\\';
        *at++ = static_cast<char>(b);
      } else {
        static const char kHex[] = "0123456789abcdef";
        const char escaped[6] = {'\\', 'u', '0', '0', kHex[b >> 4], kHex[b & 0xF]};
        std::memcpy(at, escaped, 6);
        at += 6;
      }
    }
    *at++ = '"';
    at_ = at;
  }
  // ,"name": for a name known when the program is built, as one copy.
  template <size_t N>
  void key(const char (&name)[N]) {
    constexpr size_t n = N - 1;
    room(n + 4);
    at_[0] = ',';
    at_[1] = '"';
    std::memcpy(at_ + 2, name, n);
    at_[n + 2] = '"';
    at_[n + 3] = ':';
    at_ += n + 4;
  }
  template <size_t N>
  void field(const char (&name)[N], uint64_t v) {
    key(name);
    number(v);
  }
  template <size_t N>
  void field(const char (&name)[N], std::string_view text) {
    key(name);
    string(text);
  }
  void value(const json& v) {
    switch (v.type()) {
      case json::value_t::string:
        string(*v.get_ptr<const json::string_t*>());
        return;
      case json::value_t::number_unsigned:
        number(*v.get_ptr<const json::number_unsigned_t*>());
        return;
      case json::value_t::number_integer:
        signedNumber(*v.get_ptr<const json::number_integer_t*>());
        return;
      case json::value_t::boolean:
        raw(*v.get_ptr<const json::boolean_t*>() ? "true" : "false");
        return;
      case json::value_t::object: {
        raw('{');
        bool first = true;
        for (const auto& [k, item] : *v.get_ptr<const json::object_t*>()) {
          if (!first) raw(',');
          first = false;
          string(k);
          raw(':');
          value(item);
        }
        raw('}');
        return;
      }
      case json::value_t::array: {
        raw('[');
        bool first = true;
        for (const json& item : *v.get_ptr<const json::array_t*>()) {
          if (!first) raw(',');
          first = false;
          value(item);
        }
        raw(']');
        return;
      }
      default:  // null, floating point, binary
        raw(v.dump(-1, ' ', false, json::error_handler_t::replace));
    }
  }

 private:
  // Bytes a JSON string holds as they are: printable ASCII but quote and
  // backslash.
  static constexpr std::array<bool, 256> kPlain = [] {
    std::array<bool, 256> plain{};
    for (int b = 0x20; b < 0x7F; ++b) plain[b] = b != '"' && b != '\\';
    return plain;
  }();
  // Whether any of the eight bytes of 'w' is not plain: below 0x20, 0x7F
  // or above, a quote or a backslash.
  static bool anyEscaped(uint64_t w) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
    const auto anyZero = [](uint64_t v) { return ((v - kOnes) & ~v & kHigh) != 0; };
    const bool anyBelowSpace = ((w - kOnes * 0x20) & ~w & kHigh) != 0;
    return anyBelowSpace || (w & kHigh) != 0 || anyZero(w ^ (kOnes * 0x7F)) || anyZero(w ^ (kOnes * '"')) ||
           anyZero(w ^ (kOnes * '\\'));
  }
  // Makes room for 'n' more bytes at at_.
  void room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) [[unlikely]]
      grow(n);
  }
  [[gnu::noinline]] void grow(size_t n) {
    const size_t len = static_cast<size_t>(at_ - buf_.data());
    buf_.resize(std::max(buf_.size() * 2, len + n));
    at_ = buf_.data() + len;
    end_ = buf_.data() + buf_.size();
  }

  std::string& buf_;
  char* at_;
  char* end_;
};

void writeHead(LineWriter& w, int pid, std::string_view device, const char* kind) {
  w.raw("{\"pid\":");
  w.number(static_cast<uint64_t>(pid));
  w.field("device", device);
  w.field("kind", kind);
}

// {"pid":..,"device":..,"kind":.. as this thread wrote it lately: a
// handle's opens and requests come in runs, and its escaped name is the
// longest piece of the line.
struct Head {
  int pid = 0;
  const char* kind = nullptr;  // compared by address first: callers pass literals
  std::string kindText;
  std::string device;
  std::string text;

  bool is(int p, std::string_view d, const char* k) const {
    return pid == p && device == d && (kind == k || kindText == k);
  }
};

thread_local bool tLinesGone = false;

// What a thread keeps for its lines: the line buffer and the last heads,
// found with one thread-local look-up per line.
struct ThreadLines {
  static constexpr size_t kHeads = 4;  // an open and the requests of a handle or two
  std::string buf = std::string(2048, '\0');
  std::array<Head, kHeads> heads;
  size_t next = 0;
  ~ThreadLines() { tLinesGone = true; }

  const std::string& head(int pid, std::string_view device, const char* kind) {
    for (const Head& h : heads)
      if (h.is(pid, device, kind)) return h.text;
    Head& h = heads[next++ % kHeads];
    LineWriter w(buf);
    writeHead(w, pid, device, kind);
    h.text.assign(w.line());
    h.pid = pid;
    h.kind = kind;
    h.kindText.assign(kind);
    h.device.assign(device);
    return h.text;
  }
};

// This thread's, or null once the thread's objects are gone (the main
// thread's, for a request from an exit handler).
ThreadLines* threadLines() {
  if (tLinesGone) return nullptr;
  thread_local ThreadLines lines;
  return &lines;
}

}  // namespace

std::atomic<bool> gRequestLogEnabled{true};

void setRequestLogEnabled(bool enabled) { gRequestLogEnabled.store(enabled); }

void logRequest(const RequestContext* ctx, std::string_view device, const char* kind, plat::Status status,
                const char* name, const std::string& fault) {
  if (!gRequestLogEnabled.load(std::memory_order_relaxed)) return;
  const int pid = store::processId();
  ThreadLines* lines = threadLines();
  const std::string* head = lines ? &lines->head(pid, device, kind) : nullptr;  // before w: it shares w's buffer
  std::string late;  // the line's buffer once the thread's are gone
  if (!lines) late.resize(2048);
  LineWriter w(lines ? lines->buf : late);
  if (head)
    w.raw(*head);
  else
    writeHead(w, pid, device, kind);
  w.field("status", status);
  if (ctx) {
    w.field("ioctl", ctx->ioctl);
    w.field("code", ctx->code);
    w.field("signature", ctx->signature);
    w.field("inSize", ctx->inSize);
    w.field("outSize", ctx->outSize);
    w.field("returned", ctx->returned);
    w.field("returnCode", ctx->isMiniport() && ctx->outSize >= 28 ? ctx->get<uint32_t>(20) : 0u);
    w.key("fields");
    w.raw('{');
    bool first = true;
    ctx->fields.forEach([&](std::string_view name, const json& value) {
      if (!first) w.raw(',');
      first = false;
      w.string(name);
      w.raw(':');
      w.value(value);
    });
    w.raw('}');
  }
  w.field("name", name ? name : "");
  if (!fault.empty()) w.field("fault", fault);
  w.raw("}\n");
  store::appendRequestLine(w.line());
}

// ---- reading the log ---------------------------------------------------------

std::vector<LoggedRequest> readRequestLog() {
  std::vector<LoggedRequest> out;
  const std::string text = SharedLog::read(store::requestLogFile());
  uint64_t seq = 0;
  // Lines end at '\n'; a line a writer left unfinished ends at its zeros.
  for (size_t at = 0; at < text.size();) {
    size_t stop = text.find_first_of(std::string_view("\n\0", 2), at);
    if (stop == std::string::npos) stop = text.size();
    const std::string_view line(text.data() + at, stop - at);
    at = stop + 1;
    if (line.empty()) continue;
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;
    LoggedRequest r;
    r.seq = ++seq;
    r.pid = j.value("pid", 0);
    r.device = j.value("device", "");
    r.kind = j.value("kind", "");
    r.ioctl = j.value("ioctl", 0u);
    r.signature = j.value("signature", "");
    r.code = j.value("code", 0u);
    r.name = j.value("name", "");
    r.inSize = j.value("inSize", 0u);
    r.outSize = j.value("outSize", 0u);
    r.returned = j.value("returned", 0u);
    r.status = j.value("status", 0u);
    r.returnCode = j.value("returnCode", 0u);
    r.fault = j.value("fault", "");
    r.fields = j.value("fields", json::object());
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<LoggedRequest> requestsWithCode(uint32_t code) {
  std::vector<LoggedRequest> out;
  for (auto& r : readRequestLog())
    if (r.kind == "control" && r.code == code) out.push_back(std::move(r));
  return out;
}

void clearRequestLog() { SharedLog::clear(store::requestLogFile()); }

}  // namespace simhw
