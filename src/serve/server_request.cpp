// Routing of one request: reload routes, plugin outputs in memory, then files below the root.
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <shared_mutex>
#include <utility>

#include "base/json.h"
#include "src/core/fsutil.h"
#include "src/core/log.h"
#include "src/serve/http_request.h"
#include "src/serve/http_response.h"
#include "src/serve/module_wrap.h"
#include "src/serve/server.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// A descriptor closed with its owner.
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A regular file opened once for the whole request: what is sent is what this descriptor holds,
// whatever happens to the name meanwhile.
struct OpenFile {
  OwnedFd fd;
  std::uint64_t size = 0;  // from fstat of the descriptor
};

struct Answer {
  Answer() = default;
  Answer(std::uint16_t s, std::string_view t, std::string b) : status(s), type(t), body(std::move(b)) {}
  Answer(std::string_view t, OpenFile f) : type(t), file(std::move(f)) {}
  std::uint16_t status = 200;
  std::string_view type = kTextPlain;
  std::string body;
  std::optional<OpenFile> file;  // when set, the body is the file's bytes, sent from the descriptor
};

Answer text_answer(std::uint16_t status) { return {status, kTextPlain, std::string(reason_phrase(status))}; }

Answer loader_error(std::string message) {
  log_loader_error(message);
  return {500, kTextPlain, std::move(message)};
}

// Both are absolute and canonical: no "." or ".." and no repeated or trailing slash, but "/".
bool lies_within(std::string_view path, std::string_view root) {
  if (root == "/") return true;
  return path.starts_with(root) && (path.size() == root.size() || path[root.size()] == '/');
}

// Paths below the root are built as strings: each request walks them, and a filesystem path would
// split its components again at every step.
void append_component(std::string& path, std::string_view part) {
  if (!path.ends_with('/')) path += '/';
  path += part;
}

void remove_last_component(std::string& path) {
  size_t slash = path.rfind('/');
  path.resize(slash == 0 || slash == std::string::npos ? 1 : slash);
}

std::string_view trim_ws(std::string_view s) {
  constexpr std::string_view ws = " \t\n\r\f\v";
  size_t a = s.find_first_not_of(ws);
  if (a == std::string_view::npos) return {};
  return s.substr(a, s.find_last_not_of(ws) - a + 1);
}

// Where the served file is, or the 403/404 answer.
struct Resolved {
  std::string path;
  std::optional<Answer> refusal;
};

// The real path of ROOT/rel with every link followed, like realpath(3) but starting from the
// already canonical root, so that only the components below it cost a look-up. A folder gets
// "index.html" appended. None when some component does not exist or cannot be read.
std::optional<std::string> resolve_below(const std::string& root, std::string_view rel) {
  std::vector<std::string> pending;  // components still to walk, the next one last
  auto push_components = [&](std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
      size_t slash = text.find('/', start);
      if (slash == std::string_view::npos) slash = text.size();
      if (slash > start) parts.emplace_back(text.substr(start, slash - start));
      start = slash + 1;
    }
    pending.insert(pending.end(), parts.rbegin(), parts.rend());
  };
  push_components(rel);
  const bool wants_folder = rel.ends_with('/');
  std::string current = root;
  std::string next;
  int links = 0;
  bool is_folder = true;
  bool index_added = false;
  for (;;) {
    while (!pending.empty()) {
      std::string part = std::move(pending.back());
      pending.pop_back();
      if (part == ".") continue;
      if (part == "..") {
        remove_last_component(current);
        is_folder = true;
        continue;
      }
      next = current;
      append_component(next, part);
      struct stat st{};
      if (!is_folder || ::lstat(next.c_str(), &st) != 0) return std::nullopt;
      if (S_ISLNK(st.st_mode)) {
        if (++links > 40) return std::nullopt;  // a cycle of links
        char target[4096];
        ssize_t n = ::readlink(next.c_str(), target, sizeof target);
        if (n <= 0 || static_cast<size_t>(n) >= sizeof target) return std::nullopt;
        std::string_view t(target, static_cast<size_t>(n));
        if (t.starts_with('/')) current = "/";
        push_components(t);
        continue;
      }
      std::swap(current, next);
      is_folder = S_ISDIR(st.st_mode);
    }
    if (!is_folder) return wants_folder && !index_added ? std::nullopt : std::optional<std::string>(current);
    if (index_added) return std::nullopt;  // "index.html" is itself a folder: nothing to read
    pending.emplace_back("index.html");
    index_added = true;
  }
}

Resolved resolve_file(const fs::path& root, const std::string& path) {
  std::string_view rel = path;
  while (rel.starts_with('/')) rel.remove_prefix(1);
  // A NUL would cut the name short at the system call, so no file can be meant.
  if (rel.find('\0') != std::string_view::npos) return {{}, text_answer(404)};
  auto resolved = resolve_below(root.native(), rel.empty() ? std::string_view("index.html") : rel);
  if (!resolved) return {{}, text_answer(404)};
  if (!lies_within(*resolved, root.native())) return {{}, text_answer(403)};
  return {std::move(*resolved), std::nullopt};
}

// The file, when it is a regular file. A FIFO or a device below the root is never read: it could
// block the connection's thread for ever or never end.
std::expected<OpenFile, std::error_code> open_regular_file(const char* path) {
  auto fail = [](int e) { return std::unexpected(std::error_code(e, std::generic_category())); };
  OwnedFd fd(::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) return fail(errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return fail(S_ISDIR(st.st_mode) ? EISDIR : ENODEV);
  return OpenFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

// Everything the open file holds now, which may be more or less than its size at the open.
std::expected<std::string, std::error_code> read_open_file(const OpenFile& file) {
  std::string out(static_cast<size_t>(file.size), '\0');
  size_t have = 0;
  for (;;) {
    if (have == out.size()) out.resize(out.size() + 65536);  // the file may have grown
    ssize_t n = ::read(file.fd.get(), out.data() + have, out.size() - have);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(std::error_code(errno, std::generic_category()));
    if (n == 0) break;
    have += static_cast<size_t>(n);
    if (have == static_cast<size_t>(file.size)) break;  // the usual case: no second read
  }
  out.resize(have);
  return out;
}

std::expected<std::string, std::error_code> read_regular_file(const fs::path& path) {
  auto file = open_regular_file(path.c_str());
  if (!file) return std::unexpected(file.error());
  return read_open_file(*file);
}

std::expected<std::string, std::error_code> read_regular_text(const fs::path& path) {
  auto bytes = read_regular_file(path);
  if (bytes && !base::is_valid_utf8(*bytes)) return std::unexpected(std::make_error_code(std::errc::illegal_byte_sequence));
  return bytes;
}

std::optional<Answer> generated_answer(const DevState& dev, const std::string& path, bool reload) {
  std::string key = path.starts_with('/') ? path : "/" + path;
  std::string bytes;
  {
    std::shared_lock lock(dev.generated_lock);
    auto it = dev.generated.find(key);
    if (it == dev.generated.end()) return std::nullopt;
    bytes.assign(it->second.begin(), it->second.end());
  }
  std::string_view type = mime_for_path(path);
  if (reload && type.starts_with("text/html")) bytes = inject_reload_script(bytes);
  return Answer{200, type, std::move(bytes)};
}

std::optional<Answer> module_answer(const DevState& dev, const fs::path& file) {
  std::string ext = ascii_lower(file.extension().string());
  if (ext != ".json" && ext != ".css") return std::nullopt;
  auto text = read_regular_text(file);
  if (!text) return loader_error(fmt::format("{}: {}", file.string(), text.error().message()));
  if (ext == ".css") return Answer{200, kTextJavascript, wrap_css_module(file, *text, dev.root)};
  auto module = wrap_json_module(file, *text);
  if (!module) return loader_error(module.error());
  return Answer{200, kTextJavascript, std::move(*module)};
}

std::optional<Answer> plugin_answer(const DevState& dev, const fs::path& file) {
  std::string ext = file.extension().string();
  if (ext.size() < 2 || !base::is_valid_utf8(ext)) return std::nullopt;
  ext = ascii_lower(ext.substr(1));
  std::shared_lock lock(dev.plugins_lock);
  const PluginHost& host = dev.plugins;
  for (const auto& plugin : host.plugins) {
    bool claims = false;
    for (const auto& e : plugin->extensions()) claims = claims || equals_ignore_ascii_case(e, ext);
    if (!claims) continue;
    auto text = read_regular_text(file);
    if (!text) {
      lock.unlock();
      return loader_error(fmt::format("{}: {}", file.string(), text.error().message()));
    }
    auto module = plugin->transform(plugin_context(host, plugin), file.string(), *text);
    std::string name = plugin->name();
    lock.unlock();
    if (!module) return loader_error(std::string(trim_ws(module.error().display())));
    if (!*module) return loader_error(fmt::format("{}: plugin {} declined to load this file", file.string(), name));
    return Answer{200, kTextJavascript, std::move((*module)->code)};
  }
  return std::nullopt;
}

// The path without its "." components, which name no folder: an entry written "./index.html" is
// the page index.html.
fs::path without_dot_components(const fs::path& path) {
  fs::path out;
  for (const auto& part : path)
    if (part != "." && !part.empty()) out /= part;
  return out;
}

void transform_entry_page(const DevState& dev, const fs::path& file, std::string& body) {
  std::string entry;
  {
    std::shared_lock lock(dev.entry_lock);
    entry = dev.entry;
  }
  if (file != without_dot_components(fs::path(dev.root) / entry)) return;
  std::shared_lock lock(dev.plugins_lock);
  if (dev.plugins.plugins.empty()) return;
  auto page = run_transform_html_hook(dev.plugins, utf8_lossy(body));
  if (!page) {
    log_error_lines("Plugins", page.error().display());
    return;
  }
  body = std::move(*page);
}

Answer route(const ConnectionContext& ctx, std::string_view head, const std::string& path) {
  const bool reload = ctx.reload != nullptr;
  if (reload && path == kReloadScriptPath) return {200, kTextJavascript, std::string(reload_client_script())};
  if (ctx.dev)
    if (auto a = generated_answer(*ctx.dev, path, reload)) return std::move(*a);
  Resolved file = resolve_file(*ctx.root, path);
  if (file.refusal) return std::move(*file.refusal);
  if (ctx.dev) {
    fs::path resolved = file.path;
    if (equals_ignore_ascii_case(header_value(head, "sec-fetch-dest"), "script"))
      if (auto a = module_answer(*ctx.dev, resolved)) return std::move(*a);
    if (auto a = plugin_answer(*ctx.dev, resolved)) return std::move(*a);
  }
  auto opened = open_regular_file(file.path.c_str());
  if (!opened) return text_answer(404);
  std::string_view type = mime_for_path(file.path);
  // Pages that dev or the reload changes are answered from memory; every other file is sent from
  // its descriptor, so that a connection never holds more of it than one buffer.
  if (!type.starts_with("text/html") || (!ctx.dev && !reload)) return Answer(type, std::move(*opened));
  auto bytes = read_open_file(*opened);
  if (!bytes) return text_answer(404);
  Answer answer(200, type, std::move(*bytes));
  if (ctx.dev) transform_entry_page(*ctx.dev, fs::path(file.path), answer.body);
  if (reload) answer.body = inject_reload_script(answer.body);
  return answer;
}

// Closing with unread request bytes makes the kernel reset the connection, which can destroy the
// answer before the client has read it; such a client gets our side shut first and a short drain.
void close_after_answer(int fd) {
  char probe[512];
  ssize_t n = ::recv(fd, probe, sizeof probe, MSG_DONTWAIT);
  if (n > 0) {
    ::shutdown(fd, SHUT_WR);
    timeval tv{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::size_t total = static_cast<std::size_t>(n);
    char buf[4096];
    while (total < 64 * 1024 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0) total += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

}  // namespace

void answer_request(ConnectionContext ctx, std::string_view head) {
  const int fd = ctx.fd;
  if (ctx.bound_host) {
    std::string host = header_value(head, "host");
    if (!host.empty() && !is_allowed_host(host, *ctx.bound_host)) {
      (void)write_response(fd, 403, kTextPlain, "Forbidden: this server only answers requests for localhost", false);
      close_after_answer(fd);
      return;
    }
  }
  if (ctx.reload) {
    RequestLine gate = split_gate_line(head);
    if (gate.method != "GET" && gate.method != "HEAD") {
      write_http_error(fd, 405, "Method Not Allowed");
      drain_connection(fd);
      return;
    }
    std::string_view gate_path = strip_query(gate.target);
    if (gate.method == "GET" && base::is_valid_utf8(gate_path) && gate_path == kReloadEndpointPath) {
      handle_reload_upgrade(fd, head, gate.target, *ctx.reload);
      return;
    }
  }
  RequestLine line = parse_request_line(head);
  if (line.method != "GET" && line.method != "HEAD") {
    (void)write_response(fd, 405, kTextPlain, "Method Not Allowed", false);
    close_after_answer(fd);
    return;
  }
  const bool head_only = line.method == "HEAD";
  Answer answer;
  try {
    answer = route(ctx, head, request_path(line.target));
  } catch (const std::exception& e) {
    // A plugin or the memory allocator gave up: this request fails, the server goes on.
    log_error("Http", fmt::format("request failed: {}", e.what()));
    answer = text_answer(500);
  }
  if (!answer.file) {
    (void)write_response(fd, answer.status, answer.type, answer.body, head_only);
    close_after_answer(fd);
    return;
  }
  auto sent = write_file_response(fd, answer.type, {answer.file->fd.get(), answer.file->size}, head_only);
  answer.file.reset();
  if (sent) return close_after_answer(fd);
  if (sent.error() == std::errc::resource_unavailable_try_again) {
    // The peer took nothing before the send deadline: drop what is still queued for it instead of
    // letting the system keep trying to deliver it.
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  }
  ::close(fd);
}

}  // namespace engine
